// The rules behind alarms reaching the user: kinds of alarm codes, per-device throttles,
// unread counts, the event feed's bound, folding and file, finding a started recording's file,
// and notification coalescing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestFolder.h"
#include "client/alarms/AlarmChime.h"
#include "client/alarms/AlarmKinds.h"
#include "client/alarms/AlarmSound.h"
#include "client/alarms/AlarmThrottle.h"
#include "client/alarms/EventFeedStore.h"
#include "client/alarms/NotificationCoalescer.h"
#include "client/alarms/RecordingLookup.h"
#include "client/alarms/UnreadBadges.h"

namespace vantor::client {
namespace {
using test::TestFolder;

TEST(AlarmKinds, CodesAndWordsRoundTrip) {
    const struct {
        int code;
        EventKind kind;
    } cases[] = {{33, EventKind::kMotion},    {32, EventKind::kInput}, {36, EventKind::kSound},
                 {37, EventKind::kPir},       {38, EventKind::kBell},  {39, EventKind::kOtherAlarm},
                 {40, EventKind::kOtherAlarm}};
    for (const auto& c : cases) {
        EXPECT_EQ(AlarmKinds::FromAlarmCode(c.code), c.kind) << c.code;
        EXPECT_TRUE(AlarmKinds::IsAlarm(c.kind));
    }
    EXPECT_FALSE(AlarmKinds::IsAlarm(EventKind::kConnectionLost));
    EXPECT_EQ(AlarmKinds::SoundIndex(EventKind::kBell), 1);
    EXPECT_EQ(AlarmKinds::SoundIndex(EventKind::kDiskFull), -1);
    for (int k = 0; k < kEventKindCount; ++k) {
        EventKind back{};
        ASSERT_TRUE(AlarmKinds::FromWord(AlarmKinds::Word(static_cast<EventKind>(k)), &back));
        EXPECT_EQ(static_cast<int>(back), k);
    }
    EventKind unused{};
    EXPECT_FALSE(AlarmKinds::FromWord("nonsense", &unused));
}

TEST(AlarmThrottle, OnePerDevicePerIntervalAndBoundedKeys) {
    AlarmThrottle t(3000);
    EXPECT_TRUE(t.Allow("A", 1000));
    EXPECT_FALSE(t.Allow("A", 1001));
    EXPECT_TRUE(t.Allow("B", 1001));  // another device has its own window
    EXPECT_FALSE(t.Allow("A", 3999));
    EXPECT_TRUE(t.Allow("A", 4000));
    EXPECT_TRUE(t.Allow("A", 100));  // the clock stepped back: not refused for ever
    // A flood of 10 000 alarms over 10 s from one device: four goes.
    AlarmThrottle flood(3000);
    int allowed = 0;
    for (int i = 0; i < 10000; ++i) {
        allowed += flood.Allow("F", i) ? 1 : 0;
    }
    EXPECT_EQ(allowed, 4);
    EXPECT_EQ(flood.refused(), 9996);
    for (int i = 0; i < 5000; ++i) {
        flood.Allow("id" + std::to_string(i), i);
    }
    EXPECT_LE(flood.keys(), AlarmThrottle::kMaxKeys);
}

TEST(UnreadBadges, CountsClearAndCap) {
    UnreadBadges b;
    b.Add("A");
    b.Add("A", 2);
    b.Add("B");
    b.Add("B", 0);
    b.Add("B", -5);
    EXPECT_EQ(b.Count("A"), 3);
    EXPECT_EQ(b.Count("B"), 1);
    EXPECT_EQ(b.Total(), 4);
    b.Clear("A");
    EXPECT_EQ(b.Count("A"), 0);
    EXPECT_EQ(b.Total(), 1);
    b.Add("C", 2000000000);
    b.Add("C", 2000000000);  // no overflow
    EXPECT_EQ(b.Count("C"), UnreadBadges::kMaxCount);
    EXPECT_EQ(b.Total(), UnreadBadges::kMaxCount);
    EXPECT_EQ(UnreadBadges::BadgeText(0), "");
    EXPECT_EQ(UnreadBadges::BadgeText(7), "7");
    EXPECT_EQ(UnreadBadges::BadgeText(UnreadBadges::kMaxCount), "999+");
}

DeviceEvent Alarm(int64_t t, const std::string& id, int code = 33) {
    DeviceEvent e;
    e.time_ms = t;
    e.kind = AlarmKinds::FromAlarmCode(code);
    e.alarm_code = code;
    e.device_id = id;
    e.device_name = "Cam " + id;
    return e;
}

TEST(EventFeedStore, NewestFirstFoldsRunsAndStaysBounded) {
    EventFeedStore feed("", 5);
    feed.Add(Alarm(1000, "A"));
    feed.Add(Alarm(1500, "A"));  // same run: folded
    feed.Add(Alarm(1600, "B"));
    feed.Add(Alarm(1700, "A"));  // A's newest is still the run of 1000
    ASSERT_EQ(feed.events().size(), 2u);
    EXPECT_EQ(feed.events()[0].device_id, "B");
    EXPECT_EQ(feed.events()[1].count, 3);
    feed.Add(Alarm(2000, "A"));  // a second after the run began: a new entry
    DeviceEvent lost = Alarm(2001, "A");
    lost.kind = EventKind::kConnectionLost;
    lost.alarm_code = 0;
    feed.Add(lost);
    feed.Add(lost);  // not alarms: never folded
    EXPECT_EQ(feed.events().size(), 5u);
    for (int i = 0; i < 20; ++i) {
        feed.Add(Alarm(10000 + i * 2000, "C"));
    }
    EXPECT_EQ(feed.events().size(), 5u);
    EXPECT_EQ(feed.events().front().time_ms, 10000 + 19 * 2000);
    EXPECT_EQ(feed.Matching("C", EventKind::kMotion).size(), 5u);
    EXPECT_TRUE(feed.Matching("A", std::nullopt).empty());
}

TEST(EventFeedStore, FloodOfOneDeviceAddsAnEntryASecond) {
    EventFeedStore feed("", 2000);
    for (int i = 0; i < 20000; ++i) {
        feed.Add(Alarm(i, "F"));  // 20 000 alarms in 20 s
    }
    EXPECT_EQ(feed.events().size(), 20u);
    EXPECT_EQ(feed.events().front().count, 1000);
}

TEST(EventFeedStore, SurvivesARestartWithPhotosAndOddNames) {
    TestFolder dir;
    const std::string path = dir.File("events.txt");
    {
        EventFeedStore feed(path);
        DeviceEvent e = Alarm(1700000000000, "VSIM1");
        e.device_name = "Living\troom\nback\\slash";
        feed.Add(e);
        EXPECT_TRUE(feed.AttachPhoto("VSIM1", 33, "/p/0033_a.jpg", 1700000000500));
        EXPECT_FALSE(feed.AttachPhoto("VSIM1", 33, "/p/other.jpg", 1700000000600));  // has one
        EXPECT_FALSE(feed.AttachPhoto("VSIM1", 37, "/p/pir.jpg", 1700000000600));    // no PIR
        feed.Add(Alarm(1700000009000, "BELL", 38));
    }
    // A kill mid-write leaves a cut line; garbage lines are skipped too.
    {
        FILE* f = fopen(path.c_str(), "a");
        fputs("not a line\n12\tmotion\t33\n99\tbogus\t1\t1\tX\t\t\n17000000", f);
        fclose(f);
    }
    EventFeedStore again(path);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.events().size(), 2u);
    EXPECT_EQ(again.events()[0].kind, EventKind::kBell);
    EXPECT_EQ(again.events()[1].device_name, "Living\troom\nback\\slash");
    EXPECT_EQ(again.events()[1].photo_path, "/p/0033_a.jpg");
    EventFeedStore missing(dir.File("none.txt"));
    EXPECT_TRUE(missing.Load());
    EXPECT_TRUE(missing.events().empty());
}

TEST(EventFeedStore, RecordingEventsKeepTheirFileAndOlderLinesStillRead) {
    TestFolder dir;
    const std::string path = dir.File("events.txt");
    // A line an earlier client wrote for a started recording: no file named.
    dir.Write("events.txt", "1699999990000\trec\t0\t1\tCAM1\tGate\t\n");
    {
        EventFeedStore feed(path);
        ASSERT_TRUE(feed.Load());
        DeviceEvent e;
        e.time_ms = 1700000000000;
        e.kind = EventKind::kRecordingStarted;
        e.device_id = "CAM1";
        e.device_name = "Gate";
        e.photo_path = "/rec/RecordFiles/20231114/CAM1/20231114_221320.avi";
        feed.Add(e);
        // Not an alarm: a photo of the same device and time finds no entry to go to.
        EXPECT_FALSE(feed.AttachPhoto("CAM1", 0, "/p/x.jpg", 1700000000100));
    }
    EventFeedStore again(path);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.events().size(), 2u);
    EXPECT_EQ(again.events()[0].kind, EventKind::kRecordingStarted);
    EXPECT_EQ(again.events()[0].photo_path, "/rec/RecordFiles/20231114/CAM1/20231114_221320.avi");
    EXPECT_EQ(again.events()[1].kind, EventKind::kRecordingStarted);
    EXPECT_EQ(again.events()[1].time_ms, 1699999990000);
    EXPECT_EQ(again.events()[1].device_name, "Gate");
    EXPECT_TRUE(again.events()[1].photo_path.empty());
}

int64_t LocalMs(int year, int mon, int day, int h, int m, int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000 + 250;
}

TEST(RecordingLookup, FindsTheFileThePlayerNamedAtItsFirstKeyFrame) {
    TestFolder dir;
    namespace fs = std::filesystem;
    EXPECT_EQ(RecordingLookup::Expected(dir.path() + "/", "CAM1", LocalMs(2024, 3, 5, 9, 7, 30)),
              dir.path() + "/RecordFiles/20240305/CAM1/20240305_090730.avi");
    EXPECT_EQ(RecordingLookup::Expected("", "CAM1", 0), "");
    EXPECT_EQ(RecordingLookup::Expected(dir.path(), "", 0), "");
    EXPECT_EQ(RecordingLookup::Find(""), "");
    EXPECT_EQ(RecordingLookup::Find(dir.File("not-a-recording.avi")), "");

    const std::string day = dir.path() + "/RecordFiles/20240305/CAM1";
    const std::string other = dir.path() + "/RecordFiles/20240305/CAM2";
    fs::create_directories(day);
    fs::create_directories(other);
    auto touch = [](const std::string& p) { std::ofstream(p) << "RIFF"; };
    const std::string expected = day + "/20240305_090730.avi";
    EXPECT_EQ(RecordingLookup::Find(expected), "");  // nothing recorded yet
    // Files that are not this recording's: too early, too late, another device, no recording.
    touch(day + "/20240305_090700.avi");
    touch(day + "/20240305_091000.avi");
    touch(other + "/20240305_090731.avi");
    touch(day + "/20240305_090735.avi.part");
    fs::create_directories(day + "/20240305_090733.avi");  // a folder
    EXPECT_EQ(RecordingLookup::Find(expected), "");
    // The key frame came four seconds later, and the name was taken: the "_1" file.
    touch(day + "/20240305_090734_1.avi");
    touch(day + "/20240305_090736.avi");
    EXPECT_EQ(RecordingLookup::Find(expected), day + "/20240305_090734_1.avi");
    // Named a moment before the entry was made.
    touch(day + "/20240305_090729.avi");
    EXPECT_EQ(RecordingLookup::Find(expected), day + "/20240305_090729.avi");
    // The exact name wins.
    touch(expected);
    EXPECT_EQ(RecordingLookup::Find(expected), expected);
    // Gone (record-over, the user): nothing, and the caller shows the device live.
    fs::remove_all(dir.path() + "/RecordFiles");
    EXPECT_EQ(RecordingLookup::Find(expected), "");

    // Started just before midnight, first file named in the next day's folder.
    const std::string late =
        RecordingLookup::Expected(dir.path(), "CAM1", LocalMs(2024, 3, 5, 23, 59, 50));
    EXPECT_EQ(late, dir.path() + "/RecordFiles/20240305/CAM1/20240305_235950.avi");
    const std::string next = dir.path() + "/RecordFiles/20240306/CAM1";
    fs::create_directories(next);
    touch(next + "/20240306_000003.avi");
    EXPECT_EQ(RecordingLookup::Find(late), next + "/20240306_000003.avi");
}

TEST(EventFeedStore, FileIsCompactedAndKeepsTheNewest) {
    TestFolder dir;
    const std::string path = dir.File("events.txt");
    {
        EventFeedStore feed(path, 10);
        for (int i = 0; i < 95; ++i) {
            feed.Add(Alarm(i * 5000, "D" + std::to_string(i % 3)));
        }
    }
    const std::string content = dir.Read("events.txt");
    EXPECT_LE(std::count(content.begin(), content.end(), '\n'), 2 * 10 + 1);
    EventFeedStore again(path, 10);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.events().size(), 10u);
    EXPECT_EQ(again.events().front().time_ms, 94 * 5000);
    EXPECT_EQ(again.events().back().time_ms, 85 * 5000);
}

TEST(NotificationCoalescer, BurstUpdatesOneNotificationBounded) {
    NotificationCoalescer c;
    auto s = c.Offer("A", 0);
    EXPECT_TRUE(s.now);
    EXPECT_EQ(s.replaces_id, 0u);
    c.SetServerId("A", 7);
    int sent = 1;
    // Ten alarms a second for five seconds.
    for (int64_t t = 100; t <= 5000; t += 100) {
        s = c.Offer("A", t);
        if (s.now) {
            ++sent;
            EXPECT_EQ(s.replaces_id, 7u);
        }
        for (const auto& [key, due] : c.Due(t)) {
            ++sent;
            EXPECT_EQ(key, "A");
            EXPECT_EQ(due.replaces_id, 7u);
        }
    }
    EXPECT_LE(sent, 3);
    EXPECT_GE(c.NextDueIn(5000), 0);
    auto last = c.Due(9000);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].second.count, 51);  // the update carries the whole burst
    EXPECT_EQ(c.NextDueIn(9000), -1);
    // Another device is not held by A's pause.
    EXPECT_TRUE(c.Offer("B", 9001).now);
    // After a quiet minute, a new burst: a new notification.
    s = c.Offer("A", 9000 + NotificationCoalescer::kBurstGapMs + 1);
    EXPECT_TRUE(s.now);
    EXPECT_EQ(s.replaces_id, 0u);
    EXPECT_EQ(s.count, 1);
}

TEST(NotificationCoalescer, ClosedNotificationIsNotReplaced) {
    NotificationCoalescer c;
    c.Offer("A", 0);
    c.SetServerId("A", 3);
    EXPECT_EQ(c.KeyOf(3), "A");
    EXPECT_EQ(c.KeyOf(0), "");
    c.Closed(3);
    EXPECT_EQ(c.KeyOf(3), "");
    const auto s = c.Offer("A", 500);  // inside the pause, but the old one is gone
    EXPECT_TRUE(s.now);
    EXPECT_EQ(s.replaces_id, 0u);
}

TEST(AlarmChime, TwoAudibleDistinctShortChimesWithoutClicks) {
    const auto alarm = AlarmChime::Samples(AlarmChime::kAlarm);
    const auto bell = AlarmChime::Samples(AlarmChime::kBell);
    EXPECT_TRUE(AlarmChime::Samples(7).empty());
    for (const auto* s : {&alarm, &bell}) {
        ASSERT_FALSE(s->empty());
        // Under the sound output's queue bound, so a chime is never cut by it.
        EXPECT_LE(s->size() * 1000 / AlarmChime::kRate, 700u);
        int peak = 0;
        for (int16_t v : *s) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        EXPECT_GT(peak, 8000);                  // audible
        EXPECT_LT(std::abs(s->front()), 2000);  // starts and ends quietly: no click
        EXPECT_LT(std::abs(s->back()), 2000);
    }
    EXPECT_NE(alarm.size(), bell.size());
    EXPECT_EQ(AlarmChime::ALaw(AlarmChime::kBell).size(), bell.size());
}

TEST(AlarmSound, ChimesReachTheOutputOffTheCallersThreadAndStopCleanly) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card on a build machine
    {
        AlarmSound sound;
        sound.Play(AlarmChime::kAlarm);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sound.played() < 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(sound.played(), 1u);
        // A burst while one plays: each Play returns at once, the newest waiting one wins.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            sound.Play(i % 2);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    }                 // destroyed with chimes pending: the worker ends
    AlarmSound idle;  // made and destroyed without a chime
}

}  // namespace
}  // namespace vantor::client
