// One row of the layout's device grid: icon, name, state text and the row's buttons.
//
// Thread: user-interface thread. The device outlives the row (rows are removed first).
#pragma once

#include <QWidget>

class QLabel;

namespace vantor::client {

class CCDevInfo;
class CSkinButton;
struct AppContext;

class CDeviceRow : public QWidget {
  public:
    static constexpr int kHeight = 52;

    CDeviceRow(AppContext& app, CCDevInfo* device, QObject* layout, QWidget* parent);
    // Re-reads state, icon and thumbnail. visual: 0 normal, 1 mouse-over, 2 selected. A new
    // thumbnail is read from its file only with read_thumbnail; returns false when one is
    // left to read (the next refresh does it).
    bool Refresh(int visual, bool read_thumbnail = true);
    CCDevInfo* device() const { return device_; }
    // "device name, state text[, N new alarms]": the row's accessible name.
    QString AccessibleText() const;

  private:
    AppContext& app_;
    CCDevInfo* device_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* state_;
    QLabel* badge_;  // unread alarms (AlarmCenter), hidden at 0
    CSkinButton* thumbnail_;
    QString shown_thumbnail_;
    // What the labels show now: a refresh that changes nothing costs no style sheet, no icon
    // file read and no relayout (a fleet coming online refreshes every row many times).
    int shown_icon_ = -1;
    const char* shown_style_ = nullptr;  // the state label's style sheet as last set
};

}  // namespace vantor::client
