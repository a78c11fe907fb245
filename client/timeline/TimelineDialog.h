// The timeline window: a list of the devices to show (checked ones get a row, up to
// kMaxRows), the timeline view and its buttons (zoom in and out, now, previous and next
// event). Opening a bar plays that recording (from the device, or the local file) through the
// message view's play hand-off; opening a mark shows its picture with the system's viewer.
// "Play together" plays the first four shown devices side by side from the cursor
// (SyncPlaybackDialog, beside the timeline); while it is open, moving the cursor seeks it.
//
// Thread: user-interface thread. Modal, created for one run. Ownership: devices belong to the
// registry and outlive the dialog; the dialog owns the cache and the source, whose late
// answers die with it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "DeviceTimelineSource.h"
#include "RangeCache.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vantor::client {

class CCDevInfo;
class DeviceRegistry;
class SyncPlaybackDialog;
class TimelineView;
struct AppContext;
struct TimelineItem;

class TimelineDialog : public QDialog {
  public:
    static constexpr int kMaxRows = 16;

    // first: a device to show first (checked and on top); null shows the first devices.
    TimelineDialog(AppContext& app, DeviceRegistry& registry, QWidget* parent,
                   CCDevInfo* first = nullptr);
    ~TimelineDialog() override;

    TimelineView* view() const { return view_; }
    // Opens synchronised playback of the first kMaxTogether shown devices from the cursor.
    void PlayTogether();
    static constexpr int kMaxTogether = 4;

  private:
    void RowsChanged();
    void Open(int row, const TimelineItem& item);
    void ShowRange();

    AppContext& app_;
    DeviceTimelineSource source_;
    RangeCache cache_;
    std::vector<CCDevInfo*> devices_;  // the list's order
    QListWidget* list_ = nullptr;
    TimelineView* view_ = nullptr;
    QLabel* range_ = nullptr;
    QPointer<SyncPlaybackDialog> sync_;  // open while it plays; the timeline's cursor seeks it
};

}  // namespace vantor::client
