// The timeline's items per row and local day, asked from a TimelineSource for the days the
// view shows and kept: a day is asked once, so panning back and forth and zooming ask nothing
// new. Answers are checked before they are kept: an answer for a row or day not asked, an item
// starting outside its day, or more than kMaxItemsPerDay items, is dropped or cut, so a device
// that answers nonsense cannot make the timeline draw it or grow without bound.
//
// Thread: user-interface thread (no locking). Ownership: the source is not owned and must
// outlive the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "TimelineItem.h"
#include "TimelineSource.h"

namespace vantor::client {

class RangeCache {
  public:
    static constexpr size_t kMaxItemsPerDay = 20000;
    // A bar longer than this is cut: one earlier day is all a drawing looks back.
    static constexpr int64_t kMaxLengthMs = 24LL * 3600 * 1000;
    // Days one Ensure asks per row at most (a week's view touches eight).
    static constexpr int kMaxDaysPerEnsure = 10;

    explicit RangeCache(TimelineSource& source);

    // A new set of rows; forgets everything.
    void SetRows(int rows);
    int rows() const { return static_cast<int>(rows_.size()); }

    // Asks every row for the days overlapping [from_ms, to_ms) not asked before; the number
    // of asks sent.
    int Ensure(int64_t from_ms, int64_t to_ms);
    // The answer to an ask: the row's items of that day, in any order.
    void Deliver(int row, int64_t day_start_ms, std::vector<TimelineItem> items);
    // The ask could not be answered: the next Ensure covering the day asks again.
    void Failed(int row, int64_t day_start_ms);
    // An answered day is out of date (its device was offline when asked): forgotten, so the
    // next Ensure covering it asks again.
    void Forget(int row, int64_t day_start_ms);

    enum class DayState { kUnknown, kPending, kAnswered };
    DayState State(int row, int64_t day_start_ms) const;

    // Items of row overlapping [from_ms, to_ms), by start.
    std::vector<const TimelineItem*> ItemsIn(int row, int64_t from_ms, int64_t to_ms) const;
    // The start of the nearest item (any row, any kind) strictly after / before a moment,
    // among the answered days; nothing when there is none.
    std::optional<int64_t> NextEvent(int64_t after_ms) const;
    std::optional<int64_t> PreviousEvent(int64_t before_ms) const;

    size_t asks() const { return asks_; }

    // Local midnight at or before ms, and the next local midnight after a midnight.
    static int64_t DayStart(int64_t ms);
    static int64_t NextDay(int64_t day_start_ms);

  private:
    struct Day {
        bool answered = false;
        std::vector<TimelineItem> items;  // by start
    };
    using Row = std::map<int64_t, Day>;  // by day start

    TimelineSource& source_;
    std::vector<Row> rows_;
    size_t asks_ = 0;
};

}  // namespace vantor::client
