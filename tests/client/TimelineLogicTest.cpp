// The timeline's model: time to pixels and back, the zoom bounds, the per-day cache of record
// lists (each day asked once, answers checked), previous/next event, bar lengths, and the
// common clock of synchronised playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "client/timeline/RangeCache.h"
#include "client/timeline/RecordLengths.h"
#include "client/timeline/SyncClock.h"
#include "client/timeline/TimelineModel.h"

namespace vantor::client {
namespace {

constexpr int64_t kS = 1000;
constexpr int64_t kMin = 60 * kS;
constexpr int64_t kHour = 60 * kMin;
constexpr int64_t kDay = 24 * kHour;

// A fixed local zone without clock changes, so days are 24 h and midnights are known.
class FixedZone : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
const auto* const kZone = ::testing::AddGlobalTestEnvironment(new FixedZone);

// 2026-03-02 00:00:00 UTC.
constexpr int64_t kMonday = 1772409600LL * kS;

TEST(TimelineModel, MapsTimeToPixelsBothWaysAndZoomKeepsThePointerMoment) {
    TimelineModel m;
    m.SetWidth(1200);
    m.SetView(kMonday, kHour);
    EXPECT_DOUBLE_EQ(m.XOf(kMonday), 0.0);
    EXPECT_DOUBLE_EQ(m.XOf(kMonday + kHour), 1200.0);
    EXPECT_DOUBLE_EQ(m.XOf(kMonday + 30 * kMin), 600.0);
    EXPECT_EQ(m.TimeAt(300.0), kMonday + 15 * kMin);
    EXPECT_EQ(m.TimeAt(m.XOf(kMonday + 1234567)), kMonday + 1234567);

    const int64_t under = m.TimeAt(900.0);
    m.ZoomAt(TimelineModel::kZoomStep, 900.0);
    EXPECT_LT(m.span_ms(), kHour);
    EXPECT_NEAR(static_cast<double>(m.TimeAt(900.0)), static_cast<double>(under), 1.0);
    m.ZoomAt(1.0 / TimelineModel::kZoomStep, 900.0);
    EXPECT_NEAR(static_cast<double>(m.span_ms()), static_cast<double>(kHour), 2.0);

    // Dragging right shows earlier time; the content moved with the pointer.
    const int64_t at_100 = m.TimeAt(100.0);
    m.PanPixels(50.0);
    EXPECT_NEAR(static_cast<double>(m.TimeAt(150.0)), static_cast<double>(at_100), 1.0);
}

TEST(TimelineModel, ZoomAndPanStayInsideTheirBoundsWhateverTheInput) {
    TimelineModel m;
    m.SetWidth(800);
    m.SetView(kMonday, kHour);
    for (int i = 0; i < 100; ++i) {
        m.ZoomAt(TimelineModel::kZoomStep, 400.0);
    }
    EXPECT_EQ(m.span_ms(), TimelineModel::kMinSpanMs);
    for (int i = 0; i < 100; ++i) {
        m.ZoomAt(1.0 / TimelineModel::kZoomStep, 0.0);
    }
    EXPECT_EQ(m.span_ms(), TimelineModel::kMaxSpanMs);

    struct Case {
        const char* what;
        double factor;
        double x;
    };
    const std::vector<Case> odd = {{"zero factor", 0.0, 10.0},
                                   {"negative factor", -2.0, 10.0},
                                   {"huge factor", 1e300, 10.0},
                                   {"NaN factor", std::nan(""), 10.0},
                                   {"pointer far away", 2.0, 1e12}};
    for (const Case& c : odd) {
        m.ZoomAt(c.factor, c.x);
        EXPECT_GE(m.span_ms(), TimelineModel::kMinSpanMs) << c.what;
        EXPECT_LE(m.span_ms(), TimelineModel::kMaxSpanMs) << c.what;
        EXPECT_GE(m.start_ms(), TimelineModel::kEarliestMs) << c.what;
        EXPECT_LE(m.end_ms(), TimelineModel::kLatestMs) << c.what;
    }
    m.PanMs(INT64_MIN);
    EXPECT_EQ(m.start_ms(), TimelineModel::kEarliestMs);
    m.PanMs(INT64_MAX);
    EXPECT_EQ(m.end_ms(), TimelineModel::kLatestMs);
    m.PanPixels(std::nan(""));
    EXPECT_EQ(m.end_ms(), TimelineModel::kLatestMs);
    m.SetWidth(-5);
    EXPECT_EQ(m.width(), 1);

    // Ticks at least 80 px apart at every zoom: a minute's view and a week's view.
    m.SetWidth(1000);
    m.SetView(kMonday, TimelineModel::kMinSpanMs);
    EXPECT_EQ(m.TickStepMs(80), 10 * kS);
    m.SetView(kMonday, TimelineModel::kMaxSpanMs);
    EXPECT_GE(m.XOf(kMonday + m.TickStepMs(80)), 80.0);
}

// Records every ask; answers when the test says.
class RecordingSource : public TimelineSource {
  public:
    void Ask(int row, int64_t day_start_ms) override { asked.emplace_back(row, day_start_ms); }
    std::vector<std::pair<int, int64_t>> asked;
};

TimelineItem Bar(int64_t start, int64_t length, const char* name = "r") {
    TimelineItem i;
    i.kind = TimelineKind::kRecording;
    i.start_ms = start;
    i.length_ms = length;
    i.name = name;
    return i;
}

TimelineItem Mark(TimelineKind kind, int64_t at) {
    TimelineItem i;
    i.kind = kind;
    i.start_ms = at;
    return i;
}

TEST(RangeCache, AsksEachDayOfEachRowOnceHoweverTheViewMoves) {
    RecordingSource source;
    RangeCache cache(source);
    cache.SetRows(3);
    // A view across midnight touches two days of each row.
    EXPECT_EQ(cache.Ensure(kMonday - kHour, kMonday + kHour), 6);
    EXPECT_EQ(cache.State(1, kMonday - kDay), RangeCache::DayState::kPending);
    // Pending days are not asked again, nor answered ones, while panning and zooming about.
    for (int i = 0; i < 50; ++i) {
        cache.Ensure(kMonday - kHour + i * kMin, kMonday + i * kMin);
    }
    for (int r = 0; r < 3; ++r) {
        cache.Deliver(r, kMonday, {Bar(kMonday + kHour, 10 * kMin)});
    }
    EXPECT_EQ(cache.Ensure(kMonday, kMonday + kDay), 0);
    // A week's view asks the five days not seen yet, per row.
    EXPECT_EQ(cache.Ensure(kMonday - kDay, kMonday + 6 * kDay), 15);
    std::set<std::pair<int, int64_t>> unique(source.asked.begin(), source.asked.end());
    EXPECT_EQ(unique.size(), source.asked.size()) << "a day was asked twice";
    EXPECT_EQ(cache.asks(), 21u);

    // A failed ask is asked again by the next Ensure, once.
    cache.Failed(2, kMonday + 3 * kDay);
    EXPECT_EQ(cache.Ensure(kMonday + 3 * kDay, kMonday + 3 * kDay + kHour), 1);
    EXPECT_EQ(source.asked.back(), std::make_pair(2, kMonday + 3 * kDay));
    // An answered day forgotten (its device was offline then) is asked again, once.
    cache.Forget(0, kMonday);
    EXPECT_EQ(cache.State(0, kMonday), RangeCache::DayState::kUnknown);
    EXPECT_EQ(cache.Ensure(kMonday, kMonday + kHour), 1);
    EXPECT_EQ(cache.Ensure(kMonday, kMonday + kHour), 0);
    // Empty and reversed ranges ask nothing.
    EXPECT_EQ(cache.Ensure(kMonday + 20 * kDay, kMonday + 20 * kDay), 0);
    EXPECT_EQ(cache.Ensure(kMonday + 20 * kDay, kMonday), 0);
}

TEST(RangeCache, KeepsOnlyWhatWasAskedAndWhatLiesInItsDay) {
    RecordingSource source;
    RangeCache cache(source);
    cache.SetRows(2);
    cache.Ensure(kMonday, kMonday + kHour);
    // Not asked: another day, a row that does not exist.
    cache.Deliver(0, kMonday + kDay, {Bar(kMonday + kDay + kHour, kMin)});
    cache.Deliver(7, kMonday, {Bar(kMonday + kHour, kMin)});
    cache.Deliver(-1, kMonday, {Bar(kMonday + kHour, kMin)});
    EXPECT_EQ(cache.State(0, kMonday + kDay), RangeCache::DayState::kUnknown);
    // A device answering items of other days, an absurd length, out of order.
    cache.Deliver(
        0, kMonday,
        {Bar(kMonday + 5 * kHour, 1000 * kDay, "long"), Bar(kMonday - kMin, kMin, "before"),
         Bar(kMonday + kDay, kMin, "after"), Bar(kMonday + 2 * kHour, kMin, "early")});
    const auto all = cache.ItemsIn(0, kMonday, kMonday + 3 * kDay);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name, "early");
    EXPECT_EQ(all[1]->name, "long");
    EXPECT_EQ(all[1]->length_ms, RangeCache::kMaxLengthMs);
    // A second answer for the same day does not replace the first.
    cache.Deliver(0, kMonday, {});
    EXPECT_EQ(cache.ItemsIn(0, kMonday, kMonday + kDay).size(), 2u);

    // Too many items are cut at the bound.
    cache.Ensure(kMonday + kDay, kMonday + kDay + kHour);
    std::vector<TimelineItem> flood(RangeCache::kMaxItemsPerDay + 50,
                                    Mark(TimelineKind::kAlarm, kMonday + kDay + kHour));
    cache.Deliver(1, kMonday + kDay, std::move(flood));
    EXPECT_EQ(cache.ItemsIn(1, kMonday + kDay, kMonday + 2 * kDay).size(),
              RangeCache::kMaxItemsPerDay);
}

TEST(RangeCache, ItemsInFindsBarsReachingInFromTheDayBeforeAndMarksAtTheEdges) {
    RecordingSource source;
    RangeCache cache(source);
    cache.SetRows(1);
    cache.Ensure(kMonday - kHour, kMonday + kDay);
    cache.Deliver(
        0, kMonday - kDay,
        {Bar(kMonday - 30 * kMin, kHour, "across midnight"), Bar(kMonday - 3 * kHour, kMin)});
    cache.Deliver(
        0, kMonday,
        {Mark(TimelineKind::kPhoto, kMonday + kHour), Bar(kMonday + 2 * kHour, kMin, "in")});
    struct Case {
        int64_t from, to;
        size_t count;
    };
    const std::vector<Case> cases = {
        {kMonday, kMonday + 10 * kMin, 1},          // the bar from before midnight
        {kMonday + kHour, kMonday + kHour + 1, 1},  // the photo at the range's first moment
        {kMonday + 31 * kMin, kMonday + kHour, 0},  // between: the photo is at `to`, not in
        {kMonday - 4 * kHour, kMonday + 3 * kHour, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.ItemsIn(0, c.from, c.to).size(), c.count) << (c.from - kMonday) / kMin;
    }
}

TEST(RangeCache, NextAndPreviousEventAcrossRowsAndDays) {
    RecordingSource source;
    RangeCache cache(source);
    cache.SetRows(3);
    cache.Ensure(kMonday, kMonday + 3 * kDay);
    cache.Deliver(0, kMonday, {Bar(kMonday + kHour, kMin), Bar(kMonday + 5 * kHour, kMin)});
    cache.Deliver(1, kMonday, {Mark(TimelineKind::kAlarm, kMonday + 3 * kHour)});
    cache.Deliver(2, kMonday + 2 * kDay, {Mark(TimelineKind::kPhoto, kMonday + 2 * kDay + kHour)});
    // Row 1's day 2 and all of row 2's earlier days answered empty.
    cache.Deliver(1, kMonday + kDay, {});
    cache.Deliver(2, kMonday, {});
    const std::vector<int64_t> order = {kMonday + kHour, kMonday + 3 * kHour, kMonday + 5 * kHour,
                                        kMonday + 2 * kDay + kHour};
    int64_t t = kMonday;
    for (int64_t want : order) {
        const auto next = cache.NextEvent(t);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, want);
        t = *next;
    }
    EXPECT_FALSE(cache.NextEvent(t));
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        const auto previous = cache.PreviousEvent(t);
        ASSERT_TRUE(previous);
        EXPECT_EQ(*previous, *it);
        t = *previous;
    }
    EXPECT_FALSE(cache.PreviousEvent(t));
}

TEST(RecordLengths, SizeAtTheRateCutAtTheNextRecordingOfTheSameChannel) {
    std::vector<TimelineItem> items = {Bar(kMonday + 10 * kMin, 0), Bar(kMonday, 0),
                                       Bar(kMonday + 20 * kMin, 0), Bar(kMonday + 5 * kMin, 0),
                                       Mark(TimelineKind::kAlarm, kMonday)};
    items[0].size_bytes = 100 * 1000;   // 100 s at 1000 B/s
    items[1].size_bytes = 4000 * 1000;  // 4000 s, but the next starts after 600 s
    items[2].size_bytes = 0xFFFFFFFF;   // capped at an hour
    items[3].size_bytes = 10 * 1000;
    items[3].channel = 1;  // another channel: does not cut channel 0's first
    RecordLengths::Estimate(&items, 1000);
    EXPECT_EQ(items[0].length_ms, 100 * kS);
    EXPECT_EQ(items[1].length_ms, 10 * kMin);
    EXPECT_EQ(items[2].length_ms, RecordLengths::kMaxMs);
    EXPECT_EQ(items[3].length_ms, 10 * kS);
    EXPECT_EQ(items[4].length_ms, 0);
    items[0].size_bytes = 0;
    RecordLengths::Estimate(&items, 0);
    EXPECT_EQ(items[0].length_ms, RecordLengths::kMinMs);
}

TEST(SyncClock, RunsPausesStepsAndChangesSpeedWithoutJumping) {
    SyncClock c;
    c.Start(kMonday, 1000);
    EXPECT_EQ(c.Now(1500), kMonday + 500);
    c.SetSpeed(4.0, 1500);
    EXPECT_EQ(c.Now(1500), kMonday + 500);
    EXPECT_EQ(c.Now(2000), kMonday + 2500);
    c.Pause(2000);
    EXPECT_EQ(c.Now(9000), kMonday + 2500);
    c.Step(40, 9000);
    EXPECT_EQ(c.Now(9500), kMonday + 2540);
    c.Resume(10000);
    EXPECT_EQ(c.Now(10250), kMonday + 3540);
    c.SetSpeed(100.0, 10250);
    EXPECT_EQ(c.speed(), SyncClock::kMaxSpeed);
    c.SetSpeed(0.0, 10250);
    EXPECT_EQ(c.speed(), SyncClock::kMinSpeed);
}

TEST(SyncClock, PacesEachStreamByItsStampsAndCatchesUpAtKeyFrames) {
    SyncClock c;
    c.Start(kMonday, 0);
    // Two streams whose stamps start at unrelated numbers, anchored to the same moment.
    c.Anchor(0, 5000, kMonday);
    c.Anchor(1, 900000, kMonday - 2000);  // its recording started two seconds earlier
    int64_t wait = 0;
    EXPECT_EQ(c.Decide(0, 5040, false, 0, &wait), SyncClock::Action::kWait);
    EXPECT_EQ(wait, 40);
    EXPECT_EQ(c.Decide(1, 902040, false, 0, &wait), SyncClock::Action::kWait);
    EXPECT_EQ(wait, 40);
    EXPECT_EQ(c.Decide(0, 5040, false, 45, &wait), SyncClock::Action::kPresent);
    c.Presented(0, 5040, 45);
    EXPECT_EQ(c.skew(0).last_ms, -5);

    // Stream 1 falls 300 ms behind: its late frames are dropped, a late key frame too; an
    // inter frame on time after them is dropped as well (its key frame is gone); the next key
    // frame on time is shown.
    EXPECT_EQ(c.Decide(1, 902040, false, 340, &wait), SyncClock::Action::kDrop);
    EXPECT_EQ(c.Decide(1, 902080, true, 340, &wait), SyncClock::Action::kDrop);
    EXPECT_EQ(c.Decide(1, 902300, false, 340, &wait), SyncClock::Action::kDrop);
    EXPECT_EQ(c.Decide(1, 902320, true, 340, &wait), SyncClock::Action::kPresent);
    c.Presented(1, 902320, 340);
    EXPECT_EQ(c.Decide(1, 902340, false, 362, &wait), SyncClock::Action::kPresent);
    EXPECT_EQ(c.skew(1).dropped, 3);
    c.Unanchor(1);
    EXPECT_FALSE(c.anchored(1));
    c.Anchor(1, 900000, kMonday - 2000);
    EXPECT_EQ(c.skew(1).last_ms, -20);
    EXPECT_EQ(c.WorstMs(), 20);

    // Paused, an early frame waits a short poll; a not anchored stream is shown as it comes.
    c.Pause(400);
    EXPECT_EQ(c.Decide(0, 6000, false, 400, &wait), SyncClock::Action::kWait);
    EXPECT_EQ(wait, SyncClock::kPausedPollMs);
    EXPECT_EQ(c.Decide(2, 1, false, 400, &wait), SyncClock::Action::kPresent);
    EXPECT_EQ(c.Decide(9, 1, false, 400, &wait), SyncClock::Action::kPresent);
    c.Presented(9, 1, 400);  // out of range: ignored

    EXPECT_EQ(c.Report(), "sync skew ms: 0=-5/5/1/0 1=-20/20/1/3 2=- 3=- worst=20");
    // A seek forgets the anchors and the skews.
    c.Seek(kMonday + kHour, 500);
    EXPECT_FALSE(c.anchored(0));
    EXPECT_EQ(c.WorstMs(), -1);
    EXPECT_TRUE(c.paused());
}

}  // namespace
}  // namespace vantor::client
