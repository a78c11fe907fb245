// The timeline's record lists from devices: one search per device at a time (a device answers
// one search's callbacks), each day asked once, answers checked and turned into bars, and the
// days of a device that was offline asked again once it is online.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "TestFolder.h"
#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"
#include "client/messages/RecordSearchCollector.h"
#include "client/messages/RecordSearchLibrary.h"
#include "client/timeline/DeviceTimelineSource.h"
#include "client/timeline/RangeCache.h"

namespace vantor::client {
namespace {

struct Sent {
    CCDevInfo* dev;
    DateRange range;
    void* token;
};

// Takes the searches instead of the libraries; the test answers them as a camera would.
class FakeSearch : public RecordSearchLibrary {
  public:
    std::vector<int> Sources(CCDevInfo&) override { return {0}; }
    bool Send(CCDevInfo& dev, int, const DateRange& range, void* token) override {
        sent.push_back({&dev, range, token});
        return true;
    }
    bool Reachable(CCDevInfo& dev) override { return &dev != offline; }
    std::vector<Sent> sent;
    CCDevInfo* offline = nullptr;
};

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Answer(const Sent& s, const std::vector<std::pair<int64_t, int32_t>>& recordings) {
    if (recordings.empty()) {
        DarvelRecordListEntry none{};
        RecordSearchCollector::DeliverCamera(&none, s.token);
        return;
    }
    int index = 1;
    for (auto [time_s, size] : recordings) {
        DarvelRecordListEntry e{};
        e.total = static_cast<int32_t>(recordings.size());
        e.index = index++;
        std::snprintf(e.name, sizeof e.name, "rec%lld.h264", static_cast<long long>(time_s));
        e.time = static_cast<int32_t>(time_s);
        e.size = size;
        RecordSearchCollector::DeliverCamera(&e, s.token);
    }
}

int64_t LocalNoon(const DateRange& r) {
    std::tm tm{};
    tm.tm_year = r.first.year - 1900;
    tm.tm_mon = r.first.month - 1;
    tm.tm_mday = r.first.day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

class TimelineSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        RecordSearchLibrary::Override(&search_);
        app_.data_folder = folder_.path();
    }
    void TearDown() override { RecordSearchLibrary::Override(nullptr); }

    test::TestFolder folder_;
    AppContext app_;
    FakeSearch search_;
    QObject context_;
    CCDevInfo yard_{kKindCamera};
    CCDevInfo gate_{kKindCamera};
};

TEST_F(TimelineSearch, OneSearchPerDeviceAtATimeEachDayOnceAnswersChecked) {
    DeviceTimelineSource source(app_, &context_);
    RangeCache cache(source);
    cache.SetRows(2);
    source.SetDevices({&yard_, &gate_}, &cache);
    int answers = 0;
    source.on_data = [&] { ++answers; };
    const int64_t day = RangeCache::DayStart(1772452800LL * 1000);  // 2026-03-02
    const int64_t next = RangeCache::NextDay(day);
    ASSERT_EQ(cache.Ensure(day + 3600 * 1000, next + 3600 * 1000), 4);  // two days, two rows

    // One search per device, for the first day; the second waits for the first's answer.
    ASSERT_TRUE(WaitFor([&] { return search_.sent.size() == 2; }, 2000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_EQ(search_.sent.size(), 2u);
    EXPECT_NE(search_.sent[0].dev, search_.sent[1].dev);
    const int64_t noon = LocalNoon(search_.sent[0].range);
    EXPECT_EQ(noon * 1000, day + 12 * 3600 * 1000);

    // The yard camera answers: one recording at noon, one listed with a negative size, one
    // from another day (dropped).
    const Sent yard = search_.sent[0].dev == &yard_ ? search_.sent[0] : search_.sent[1];
    Answer(yard, {{noon, 2 * 1024 * 1024}, {noon + 7200, -5}, {noon + 2 * 86400, 1000}});
    ASSERT_TRUE(
        WaitFor([&] { return cache.State(0, day) == RangeCache::DayState::kAnswered; }, 2000));
    const auto bars = cache.ItemsIn(0, day, next);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->start_ms, noon * 1000);
    EXPECT_EQ(bars[0]->name, "rec" + std::to_string(noon) + ".h264");
    EXPECT_EQ(bars[0]->length_ms, 8000);  // 2 MiB at 2 Mbit/s
    EXPECT_EQ(bars[1]->size_bytes, 0u);
    EXPECT_EQ(bars[1]->length_ms, 1000);  // no size: the shortest bar
    // Its second day is asked now, and only its: the gate camera has not answered yet.
    ASSERT_TRUE(WaitFor([&] { return search_.sent.size() == 3; }, 2000));
    EXPECT_EQ(search_.sent[2].dev, &yard_);
    EXPECT_EQ(LocalNoon(search_.sent[2].range) * 1000, next + 12 * 3600 * 1000);
    EXPECT_EQ(cache.State(1, day), RangeCache::DayState::kPending);
    EXPECT_EQ(answers, 1);

    // Nothing is asked twice however the view moves.
    EXPECT_EQ(cache.Ensure(day, next + 86400 * 1000 - 1), 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(search_.sent.size(), 3u);
}

TEST_F(TimelineSearch, AnOfflineDevicesDaysAreAskedAgainOnceItIsOnline) {
    search_.offline = &gate_;
    DeviceTimelineSource source(app_, &context_);
    RangeCache cache(source);
    cache.SetRows(2);
    source.SetDevices({&yard_, &gate_}, &cache);
    bool stale = false;
    source.on_stale = [&] {
        stale = true;
        cache.Ensure(RangeCache::DayStart(1772452800LL * 1000),
                     RangeCache::DayStart(1772452800LL * 1000) + 1);
    };
    const int64_t day = RangeCache::DayStart(1772452800LL * 1000);
    cache.Ensure(day, day + 1);
    // The offline one is answered at once (from the local folders only), without a search.
    ASSERT_TRUE(
        WaitFor([&] { return cache.State(1, day) == RangeCache::DayState::kAnswered; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return search_.sent.size() == 1; }, 2000));
    EXPECT_EQ(search_.sent[0].dev, &yard_);
    // Online: the day is forgotten, the view asks again and the search goes to the device.
    search_.offline = nullptr;
    ASSERT_TRUE(WaitFor([&] { return stale; }, DeviceTimelineSource::kOnlineCheckMs + 2000));
    ASSERT_TRUE(WaitFor([&] { return search_.sent.size() == 2; }, 2000));
    EXPECT_EQ(search_.sent[1].dev, &gate_);
}

}  // namespace
}  // namespace vantor::client
