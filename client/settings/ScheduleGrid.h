// The week schedule of the storage and alarm pages: seven day rows of 24 hour cells. A cell is
// checked when its whole hour is on and shown partly checked when only some quarter hours are;
// toggling a cell (click or Space) sets or clears its four quarter hours and leaves the other
// hours' quarter hours exactly as the device sent them.
//
// Thread: user-interface thread. Ownership: a Qt child of its page.
#pragma once

#include <QStringList>
#include <QTableWidget>

#include "ScheduleWords.h"

namespace vantor::client {

class ScheduleGrid : public QTableWidget {
  public:
    // day_names: seven captions from Sunday.
    ScheduleGrid(const QStringList& day_names, QWidget* parent);

    void SetSchedule(const ScheduleWords& words);
    const ScheduleWords& schedule() const { return words_; }
    // A cell was toggled by the user since the last SetSchedule.
    bool touched() const { return touched_; }
    void Untouch() { touched_ = false; }
    // Every hour of every day on or off, as the user's own change.
    void SetAll(bool on);

  private:
    void Refresh();
    void OnItemChanged(QTableWidgetItem* item);

    ScheduleWords words_;
    bool loading_ = false;
    bool touched_ = false;
};

}  // namespace vantor::client
