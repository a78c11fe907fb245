/*
 * Keeps the items in one map per row, keyed by local midnight, where the presence of a key means
 * the day has been asked. Ensure adds the key and asks the source, Deliver checks, sorts and
 * stores the answer, and Failed or Forget removes the key so that the day can be asked again. The
 * lookups depend on the order Deliver establishes, because they find items by binary search.
 * ItemsIn hands out pointers into this storage, which last only until their day is removed or
 * SetRows runs.
 */
#include "RangeCache.h"

#include <algorithm>
#include <ctime>

namespace vantor::client {

namespace {

// mktime also normalises the date, so NextDay may pass the 32nd of a month and get the 1st of the
// next. A tm_isdst of -1 makes it find the offset valid at that midnight.
int64_t LocalMidnight(std::tm tm) {
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm)) * 1000;
}

}  // namespace

RangeCache::RangeCache(TimelineSource& source) : source_(source) {}

int64_t RangeCache::DayStart(int64_t ms) {
    // Rounds down for times before 1970 too: -1 ms becomes second -1, where plain division would
    // give 0 and could land on the following day.
    const std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalMidnight(tm);
}

int64_t RangeCache::NextDay(int64_t day_start_ms) {
    // Noon of the same day plus a day lands on the next date whatever the clock change.
    const std::time_t t = static_cast<std::time_t>(day_start_ms / 1000 + 12 * 3600);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += 1;
    return LocalMidnight(tm);
}

void RangeCache::SetRows(int rows) {
    rows_.assign(static_cast<size_t>(std::max(0, rows)), Row{});
}

int RangeCache::Ensure(int64_t from_ms, int64_t to_ms) {
    int sent = 0;
    if (to_ms <= from_ms) {
        return 0;
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
        int days = 0;
        // The limit counts days already known as well as new ones, so a twelve-day range reaches
        // its first ten days only. A range ending exactly at midnight does not touch the day that
        // begins there.
        for (int64_t d = DayStart(from_ms); d < to_ms && days < kMaxDaysPerEnsure;
             d = NextDay(d), ++days) {
            // The entry is both the pending mark and the guard against asking twice. It exists
            // before Ask runs, so an answer can find its day however soon it comes.
            auto [it, inserted] = rows_[r].try_emplace(d);
            if (!inserted) {
                continue;
            }
            ++asks_;
            ++sent;
            source_.Ask(static_cast<int>(r), d);
        }
    }
    return sent;
}

void RangeCache::Deliver(int row, int64_t day_start_ms, std::vector<TimelineItem> items) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return;
    }
    auto it = rows_[static_cast<size_t>(row)].find(day_start_ms);
    // Only a pending day takes an answer; a second one for the same day is dropped, which also
    // keeps pointers from ItemsIn valid.
    if (it == rows_[static_cast<size_t>(row)].end() || it->second.answered) {
        return;
    }
    // The end comes from the calendar, not from adding 24 hours, so the last hour of a 25-hour day
    // is kept.
    const int64_t day_end = NextDay(day_start_ms);
    std::erase_if(items, [&](const TimelineItem& i) {
        return i.start_ms < day_start_ms || i.start_ms >= day_end;
    });
    for (TimelineItem& i : items) {
        i.length_ms = std::clamp<int64_t>(i.length_ms, 0, kMaxLengthMs);
    }
    std::stable_sort(items.begin(), items.end(), [](const TimelineItem& a, const TimelineItem& b) {
        return a.start_ms < b.start_ms;
    });
    // Cut after sorting, so the earliest items of the day are the ones that stay.
    if (items.size() > kMaxItemsPerDay) {
        items.resize(kMaxItemsPerDay);
    }
    it->second.answered = true;
    it->second.items = std::move(items);
}

void RangeCache::Failed(int row, int64_t day_start_ms) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return;
    }
    Row& r = rows_[static_cast<size_t>(row)];
    auto it = r.find(day_start_ms);
    // A late failure must not discard an answer already stored; Forget, in contrast, removes the
    // day whatever its state.
    if (it != r.end() && !it->second.answered) {
        r.erase(it);
    }
}

void RangeCache::Forget(int row, int64_t day_start_ms) {
    if (row >= 0 && static_cast<size_t>(row) < rows_.size()) {
        rows_[static_cast<size_t>(row)].erase(day_start_ms);
    }
}

RangeCache::DayState RangeCache::State(int row, int64_t day_start_ms) const {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return DayState::kUnknown;
    }
    const Row& r = rows_[static_cast<size_t>(row)];
    auto it = r.find(day_start_ms);
    if (it == r.end()) {
        return DayState::kUnknown;
    }
    return it->second.answered ? DayState::kAnswered : DayState::kPending;
}

std::vector<const TimelineItem*> RangeCache::ItemsIn(int row, int64_t from_ms,
                                                     int64_t to_ms) const {
    std::vector<const TimelineItem*> out;
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || to_ms <= from_ms) {
        return out;
    }
    const Row& r = rows_[static_cast<size_t>(row)];
    // Bars are at most a day long, so the day before the range is the earliest that reaches in.
    auto it = r.lower_bound(DayStart(DayStart(from_ms) - 1));
    for (; it != r.end() && it->first < to_ms; ++it) {
        const std::vector<TimelineItem>& items = it->second.items;
        // Within a day items are by start; the ones starting before from_ms - kMaxLengthMs
        // cannot reach it.
        auto first =
            std::lower_bound(items.begin(), items.end(), from_ms - kMaxLengthMs,
                             [](const TimelineItem& i, int64_t t) { return i.start_ms < t; });
        for (; first != items.end() && first->start_ms < to_ms; ++first) {
            // The second test admits an item that starts exactly at from_ms even if its end is not
            // past it, as with a mark of no length.
            if (first->end_ms() > from_ms || first->start_ms >= from_ms) {
                out.push_back(&*first);
            }
        }
    }
    return out;
}

std::optional<int64_t> RangeCache::NextEvent(int64_t after_ms) const {
    std::optional<int64_t> best;
    for (const Row& r : rows_) {
        // Days and their items are both in time order, so the first hit is the row's nearest and
        // ends its search. Pending days hold no items and are passed over.
        for (auto it = r.lower_bound(DayStart(after_ms)); it != r.end(); ++it) {
            const std::vector<TimelineItem>& items = it->second.items;
            auto first =
                std::upper_bound(items.begin(), items.end(), after_ms,
                                 [](int64_t t, const TimelineItem& i) { return t < i.start_ms; });
            if (first != items.end()) {
                if (!best || first->start_ms < *best) {
                    best = first->start_ms;
                }
                break;
            }
        }
    }
    return best;
}

std::optional<int64_t> RangeCache::PreviousEvent(int64_t before_ms) const {
    std::optional<int64_t> best;
    for (const Row& r : rows_) {
        // Points just past the day holding before_ms, so the first step back lands on that day if
        // it is present, otherwise on the nearest earlier one.
        auto it = r.upper_bound(DayStart(before_ms));
        while (it != r.begin()) {
            --it;
            const std::vector<TimelineItem>& items = it->second.items;
            auto first =
                std::lower_bound(items.begin(), items.end(), before_ms,
                                 [](const TimelineItem& i, int64_t t) { return i.start_ms < t; });
            // lower_bound finds the first item at or after before_ms, so the one in front of it is
            // the latest that starts strictly earlier.
            if (first != items.begin()) {
                const int64_t t = std::prev(first)->start_ms;
                if (!best || t > *best) {
                    best = t;
                }
                break;
            }
        }
    }
    return best;
}

}  // namespace vantor::client
