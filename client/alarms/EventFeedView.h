// The event feed: one live list of every device's events, newest first (alarms, bell presses,
// connection lost / back, dropped photos), each row with its thumbnail, device, kind and
// time, and an accessible name that says the same. Filters by device and kind. Enter or a
// double-click opens the row's photo with the desktop's viewer, a started recording in the
// playback dialog, or else (also for a recording since deleted) shows the device live.
// Shows at most kMaxRows rows (the store holds more). With one device chosen, a switch turns
// that device's desktop notifications off or on.
//
// Thread: user-interface thread. Ownership: a Qt child of the main window, made once and
// shown again; the alarm center outlives it.
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace vantor::client {

class AlarmCenter;
struct AppContext;

class EventFeedView : public QDialog {
  public:
    static constexpr int kMaxRows = 500;

    EventFeedView(AppContext& app, AlarmCenter& alarms, QWidget* parent);

    // Re-reads the store when it changed, at most every kRefreshMs (a flood of alarms with the
    // feed open does not rebuild the list for each of them).
    static constexpr int kRefreshMs = 300;
    void Refresh();
    void RefreshNow();
    QListWidget* list() const { return list_; }

  private:
    void FillDevices();
    void UpdateDeviceSwitch();
    void Open(QListWidgetItem* item);

    AppContext& app_;
    AlarmCenter& alarms_;
    QComboBox* device_filter_;
    QComboBox* kind_filter_;
    QCheckBox* device_notify_;
    QListWidget* list_;
    uint64_t shown_revision_ = ~0ull;
    QTimer refresh_timer_;
    QHash<QString, QIcon> thumbnails_;  // by photo path; dropped whole past kMaxRows * 2
};

}  // namespace vantor::client
