/*
 * Works out the calendar span behind each cell by counting back from one anchor date, and formats
 * those spans as labels. SetGranularity puts the anchor on today, StepBack and StepForward move it
 * by one unit through Shift, and Range derives a cell's first and last day from it on demand. No
 * span is stored, so a moved anchor shifts all cells at once while the selected index stays put.
 * The helpers at the top pass dates through std::chrono types, which handle month lengths and leap
 * years.
 */
#include "MessageDateCells.h"

#include <chrono>
#include <cstdio>

namespace vantor::client {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::months;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;
using std::chrono::years;

// Converts without checking: 31 February gives a value whose ok() is false, which IsValidDate
// relies on.
year_month_day ToYmd(CalendarDate d) {
    return year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                          day{static_cast<unsigned>(d.day)}};
}

CalendarDate FromYmd(year_month_day ymd) {
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

CalendarDate AddDays(CalendarDate d, int n) {
    // Going through sys_days, a plain day count, carries over month ends: 28 February 2024 plus 2
    // is 1 March 2024.
    return FromYmd(year_month_day{sys_days{ToYmd(d)} + days{n}});
}

CalendarDate LastOfMonth(int y, int m) {
    const year_month_day_last last{year{y},
                                   std::chrono::month_day_last{month{static_cast<unsigned>(m)}}};
    return FromYmd(year_month_day{last});
}

// Months and years move the first of the month: the 31st has no partner in most months.
CalendarDate AddMonths(CalendarDate d, int n) {
    const year_month_day first{year{d.year}, month{static_cast<unsigned>(d.month)}, day{1}};
    // The sum carries over years both ways, and the result is on day 1: any day of January 2024
    // minus 1 month gives 1 December 2023.
    return FromYmd(first + months{n});
}

std::string DayText(CalendarDate d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%4d", d.day, d.month, d.year);
    return buf;
}

}  // namespace

MessageDateCells::MessageDateCells(CalendarDate today) : today_(today), anchor_(today) {}

bool MessageDateCells::IsValidDate(int y, int m, int d) {
    // The bounds come first because the chrono month and day types hold only small unsigned
    // values, so a large int would not survive ToYmd. What is left for ok() is the month's length,
    // such as 30 February.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) {
        return false;
    }
    return ToYmd({y, m, d}).ok();
}

int MessageDateCells::count() const {
    return granularity_ == Granularity::kWeek ? kCellsWeek : kCellsPlain;
}

void MessageDateCells::SetGranularity(Granularity g) {
    granularity_ = g;
    // Month and year steps leave the anchor on the first of a month; going back to today keeps
    // that day from carrying over into day or week cells.
    anchor_ = today_;
    // count() reads granularity_, so this has to follow the assignment above: index 2 for weeks, 6
    // otherwise.
    selected_ = count() - 1;
}

CalendarDate MessageDateCells::Shift(CalendarDate d, int steps) const {
    switch (granularity_) {
        case Granularity::kDay:
            return AddDays(d, steps);
        case Granularity::kWeek:
            return AddDays(d, steps * kWeekDays);
        case Granularity::kMonth:
            return AddMonths(d, steps);
        case Granularity::kYear:
            return AddMonths(d, steps * 12);
    }
    return d;
}

// The index is not checked here. Select keeps selected_ within the cells, which is what
// SelectedRange depends on.
DateRange MessageDateCells::Range(int index) const {
    const int back = count() - 1 - index;  // steps before the anchor
    switch (granularity_) {
        case Granularity::kDay: {
            const CalendarDate d = AddDays(anchor_, -back);
            return {d, d};
        }
        case Granularity::kWeek: {
            // Spans end on the anchor's weekday and are not aligned to calendar weeks. With the
            // anchor at 20 March 2024, cell 2 is 14 to 20 March, cell 1 is 7 to 13 March and cell
            // 0 is 29 February to 6 March.
            const CalendarDate last = AddDays(anchor_, -back * kWeekDays);
            return {AddDays(last, -(kWeekDays - 1)), last};
        }
        case Granularity::kMonth: {
            const CalendarDate m = AddMonths(anchor_, -back);
            return {{m.year, m.month, 1}, LastOfMonth(m.year, m.month)};
        }
        case Granularity::kYear: {
            const int y = anchor_.year - back;
            return {{y, 1, 1}, {y, 12, 31}};
        }
    }
    return {};
}

bool MessageDateCells::StepBack() {
    const CalendarDate next = Shift(anchor_, -1);
    const CalendarDate saved = anchor_;
    // Range works from anchor_, so the step is tried in place and undone if the earliest cell
    // would start too soon. With year cells and an anchor in 1976, cell 0 is 1970, so one more
    // step is refused.
    anchor_ = next;
    if (Range(0).first.year < kFirstYear) {
        anchor_ = saved;
        return false;
    }
    return true;
}

bool MessageDateCells::StepForward() {
    const CalendarDate next = Shift(anchor_, 1);
    // Never past the current day, month or year.
    bool beyond = false;
    switch (granularity_) {
        case Granularity::kDay:
        case Granularity::kWeek:
            beyond = next.Key() > today_.Key();
            break;
        case Granularity::kMonth:
            // Year and month are joined into one number so that the day plays no part: with today
            // in March 2024, a step to March compares 202403 with 202403 and passes, a step to
            // April gives 202404 and is refused.
            beyond = next.year * 100 + next.month > today_.year * 100 + today_.month;
            break;
        case Granularity::kYear:
            beyond = next.year > today_.year;
            break;
    }
    if (beyond) {
        return false;
    }
    anchor_ = next;
    return true;
}

bool MessageDateCells::Select(int index) {
    if (index < 0 || index >= count()) {
        return false;
    }
    selected_ = index;
    return true;
}

std::vector<std::string> MessageDateCells::Texts() const {
    std::vector<std::string> out;
    for (int k = 0; k < count(); ++k) {
        // Labels come from the same Range that callers query, so text and span cannot drift apart.
        // Cell 0, the earliest, comes first.
        const DateRange r = Range(k);
        char buf[48];
        switch (granularity_) {
            case Granularity::kDay:
                out.push_back(DayText(r.first));
                break;
            case Granularity::kWeek:
                out.push_back(DayText(r.first) + "--" + DayText(r.last));
                break;
            case Granularity::kMonth:
                std::snprintf(buf, sizeof buf, "%02d.%4d", r.first.month, r.first.year);
                out.emplace_back(buf);
                break;
            case Granularity::kYear:
                std::snprintf(buf, sizeof buf, "%4d", r.first.year);
                out.emplace_back(buf);
                break;
        }
    }
    return out;
}

}  // namespace vantor::client
