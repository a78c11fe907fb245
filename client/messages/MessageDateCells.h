// The date cells of the message view's condition bar: seven days, three 7-day spans, seven
// months or seven years ending at an anchor that starts at today, one of them selected.
//
// Thread: user-interface thread (plain state, no locks).
#pragma once

#include <string>
#include <vector>

#include "MessageResult.h"

namespace vantor::client {

class MessageDateCells {
  public:
    enum class Granularity { kDay, kWeek, kMonth, kYear };
    static constexpr int kCellsPlain = 7;  // day, month and year
    static constexpr int kCellsWeek = 3;
    static constexpr int kWeekDays = 7;
    static constexpr int kFirstYear = 1970;

    explicit MessageDateCells(CalendarDate today);

    // Starts again at today, with the last cell (the one holding today) selected.
    void SetGranularity(Granularity g);
    Granularity granularity() const { return granularity_; }
    // Moves every cell one step (day, 7 days, month, year) earlier or later. false when the
    // step would begin before 1970 or end after today; the cells then stay.
    bool StepBack();
    bool StepForward();
    // false for an index outside the cells.
    bool Select(int index);
    int selected() const { return selected_; }
    int count() const;

    // "DD.MM.YYYY", "DD.MM.YYYY--DD.MM.YYYY", "MM.YYYY" or "YYYY".
    std::vector<std::string> Texts() const;
    DateRange Range(int index) const;
    DateRange SelectedRange() const { return Range(selected_); }

    // Whether the date exists in the Gregorian calendar.
    static bool IsValidDate(int year, int month, int day);

  private:
    CalendarDate Shift(CalendarDate d, int steps) const;

    CalendarDate today_;
    CalendarDate anchor_;  // the last cell holds it
    Granularity granularity_ = Granularity::kDay;
    int selected_ = kCellsPlain - 1;
};

}  // namespace vantor::client
