// A lost device comes back by itself: back-off rules, which events retry, the pane kept for
// the stream, and the user's stop ending the retries.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <memory>

#include "EventWait.h"
#include "FakeDeviceLibrary.h"
#include "MediaSessionFakes.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/ReconnectBackoff.h"

namespace vantor::client {
namespace {

using namespace std::chrono_literals;
using test::FakeDeviceLibrary;
using test::FakePane;
using test::Journal;
using test::MessageSink;
using test::TestFolder;
using test::WaitFor;

// Checks the pauses between reconnect attempts, first as plain arithmetic and then through devices
// that run on fake libraries. Each device test makes a device with Connected, feeds it event
// numbers through OnDeviceEvent as a library would, and pumps the Qt event loop until the retry
// shows. The fakes record their calls as text, and Take hands over the record and empties it, so a
// test calls it before the step it wants to measure. The retry itself runs from that event loop,
// so a test has to wait with WaitFor or Spin before it looks.
TEST(ReconnectBackoffRules, DoublesToTheCapSpreadsAndStartsOverAfterReset) {
    ReconnectBackoff b(7, 1000, 30000);
    // The nominal pause is 1000 ms doubled per attempt: the sixth would be 32000 and is held at
    // the cap of 30000.
    const int64_t nominal[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.NominalDelayMs(i), nominal[i]) << i;
    }
    bool spread = false;
    for (int i = 0; i < 40; ++i) {
        // Read before NextDelayMs, because that call moves on to the next attempt. The spread is
        // applied after the cap, so a nominal 30000 may give 22500 to 37500.
        const int64_t want = b.NominalDelayMs(b.attempts());
        const int64_t got = b.NextDelayMs();
        EXPECT_GE(got, want * 75 / 100) << i;
        EXPECT_LE(got, want * 125 / 100) << i;
        spread = spread || got != want;
    }
    EXPECT_TRUE(spread) << "every pause was exactly nominal: devices would retry in step";
    b.Reset();
    // 1250 is the first pause of 1000 plus a quarter. Without the reset the shortest possible
    // pause here would be 22500.
    EXPECT_LE(b.NextDelayMs(), 1250);
    // Two devices seeded differently do not retry in step.
    ReconnectBackoff x(1), y(2);
    int same = 0;
    for (int i = 0; i < 6; ++i) {
        // Single pauses may coincide by chance, so only six equal ones out of six count as
        // retrying in step.
        same += x.NextDelayMs() == y.NextDelayMs() ? 1 : 0;
    }
    EXPECT_LT(same, 6);
}

class AutoReconnect : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceLibraries::Override(&camera_, &nas_);
        Players::Override(&player_);
        CCDevInfo::SetAlarmRoot(photos_.path());
    }
    void TearDown() override {
        // The devices go while the fakes are still installed, so whatever they call on their way
        // out reaches the fakes.
        devices_.clear();
        Players::Override(nullptr);
        DeviceLibraries::Override(nullptr, nullptr);
    }

    // The fixture owns the device, so the returned pointer is valid until TearDown. The back-off
    // is set before Connect and is short (seed 1, first pause 20 ms, cap 80 ms) to keep the tests
    // quick.
    CCDevInfo* Connected(int kind) {
        devices_.push_back(DeviceRegistry::MakeDevice(kind));
        CCDevInfo* dev = devices_.back().get();
        dev->owner = &sink_;
        dev->identity.connection_mode = kConnectP2p;
        std::strncpy(dev->identity.device_id, "VSIM000001SIMAA",
                     sizeof dev->identity.device_id - 1);
        dev->SetReconnectBackoff(ReconnectBackoff(1, 20, 80));
        dev->Connect();
        return dev;
    }
    // Counts by prefix, so "cam:start" also matches "cam:start-battery", while "cam:start h="
    // matches the ordinary start alone.
    static int Count(const std::vector<std::string>& calls, const std::string& prefix) {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // Lets queued calls and timers run for a while (for "nothing happens" checks).
    static void Spin(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    FakeDeviceLibrary camera_{"cam"};
    FakeDeviceLibrary nas_{"nas"};
    Journal journal_;
    test::FakePlayer player_{&journal_};
    MessageSink sink_;
    TestFolder photos_;
    std::vector<std::unique_ptr<CCDevInfo>> devices_;
};

TEST_F(AutoReconnect, LostSessionComesBackAndTheStreamRestartsInItsPane) {
    CCDevInfo* dev = Connected(kKindCamera);
    FakePane pane(&journal_, 77);
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(dev));
    ASSERT_NE(dev->StartVideo(&pane, 0, 0), 0);
    // Drops the calls of the first connection, so the counts below belong to the reconnect.
    camera_.Take();

    CCDevInfo::OnDeviceEvent(11, static_cast<WINDOW_DATA*>(dev));
    std::vector<std::string> calls;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Each poll empties the record, so the calls are gathered across polls; otherwise a
            // stop seen in one poll would be lost before the start arrives in a later one.
            for (auto& c : camera_.Take()) {
                calls.push_back(c);
            }
            return Count(calls, "cam:start h=") == 1;
        },
        5s));
    EXPECT_EQ(Count(calls, "cam:stop h="), 1);
    EXPECT_EQ(Count(calls, "cam:create"), 1);
    EXPECT_EQ(dev->auto_reconnects(), 1);
    EXPECT_EQ(dev->pane, &pane) << "the pane must wait for the device to come back";
    // The device keeps its pane, but the pane is not bound to it again until the stream really
    // starts.
    EXPECT_EQ(pane.BoundDevice(), nullptr);

    // Back online: the stream starts in the same pane and the retries end.
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(dev));
    ASSERT_TRUE(
        WaitFor([&] { return pane.BoundDevice() == dev && !dev->AutoReconnectPending(); }, 5s));
    EXPECT_NE(dev->video_running.load(), 0);
    dev->Disconnect();  // the pane goes before the device
}

TEST_F(AutoReconnect, OnlyLossesRetryAndTheUsersStopEndsThem) {
    struct Case {
        int event;
        bool retries;
    };
    const Case cases[] = {{9, true},  {10, true},  {11, true}, {101, true},
                          {1, false}, {14, false}, {5, false}};
    for (const Case& c : cases) {
        CCDevInfo* dev = Connected(kKindCamera);
        camera_.Take();
        CCDevInfo::OnDeviceEvent(c.event, static_cast<WINDOW_DATA*>(dev));
        if (c.retries) {
            EXPECT_TRUE(WaitFor([&] { return dev->auto_reconnects() >= 1; }, 5s)) << c.event;
        } else {
            // The first pause is at most 25 ms (20 plus a quarter), so a retry wrongly scheduled
            // would have happened well within this time.
            Spin(300ms);
            EXPECT_EQ(dev->auto_reconnects(), 0) << c.event;
            EXPECT_FALSE(dev->AutoReconnectPending()) << c.event;
        }
        dev->Disconnect();
    }
    // A loss reported, then the user disconnects before the pause ends: nothing reconnects.
    CCDevInfo* dev = Connected(kKindCamera);
    // With first pause and cap both 200, the pause lies between 150 and 250 ms: long enough to
    // disconnect inside it, and over before the 400 ms wait below ends.
    dev->SetReconnectBackoff(ReconnectBackoff(1, 200, 200));
    CCDevInfo::OnDeviceEvent(11, static_cast<WINDOW_DATA*>(dev));
    ASSERT_TRUE(WaitFor([&] { return dev->AutoReconnectPending(); }, 5s));
    dev->Disconnect();
    camera_.Take();
    Spin(400ms);
    EXPECT_EQ(Count(camera_.Take(), "cam:create"), 0);
    EXPECT_EQ(dev->auto_reconnects(), 0);
}

TEST_F(AutoReconnect, KeepsTryingWithGrowingPausesWhileTheDeviceStaysAway) {
    CCDevInfo* dev = Connected(kKindCamera);
    // Every attempt fails the way an absent device does.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The next loss is reported only once the previous attempt has been counted, since two
        // reports within one pause lead to a single attempt.
        CCDevInfo::OnDeviceEvent(9, static_cast<WINDOW_DATA*>(dev));
        ASSERT_TRUE(WaitFor([&] { return dev->auto_reconnects() == attempt; }, 5s)) << attempt;
    }
    // A second loss report for the same attempt does not cut the pause short.
    dev->SetReconnectBackoff(ReconnectBackoff(1, 300, 300));
    CCDevInfo::OnDeviceEvent(9, static_cast<WINDOW_DATA*>(dev));
    CCDevInfo::OnDeviceEvent(11, static_cast<WINDOW_DATA*>(dev));
    // A pause of nominal 300 ms lasts at least 225, so after 100 ms neither report may have caused
    // an attempt.
    Spin(100ms);
    EXPECT_EQ(dev->auto_reconnects(), 3);
    EXPECT_TRUE(WaitFor([&] { return dev->auto_reconnects() == 4; }, 5s));
}

TEST_F(AutoReconnect, DoorBellOfAnUnknownBatteryFamilyConnectsTheOrdinaryWay) {
    CCDevInfo* bell = Connected(kKindDoorBell);
    EXPECT_EQ(Count(camera_.Take(), "cam:start-battery"), 1);
    CCDevInfo::OnDeviceEvent(13, static_cast<WINDOW_DATA*>(bell));
    EXPECT_EQ(bell->state(), kStateOffline);
    std::vector<std::string> calls;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (auto& c : camera_.Take()) {
                calls.push_back(c);
            }
            // The short prefix lets the wait end on either kind of start; the counts below then
            // tell which one was used.
            return bell->auto_reconnects() == 1 && Count(calls, "cam:start") >= 1;
        },
        5s));
    EXPECT_EQ(Count(calls, "cam:start-battery"), 0);
    EXPECT_EQ(Count(calls, "cam:start h="), 1);
}

TEST_F(AutoReconnect, RecorderChannelsComeBackOneByOneThroughTheNasLibrary) {
    auto* wvr = static_cast<CWvrInfo*>(Connected(kKindRecorder));
    CNasInfo* ch2 = wvr->Channel(2);
    ASSERT_NE(ch2, nullptr);
    // Each channel has its own back-off; the short one set in Connected went to the recorder
    // object.
    ch2->SetReconnectBackoff(ReconnectBackoff(1, 20, 80));
    nas_.Take();
    camera_.Take();
    CCDevInfo::OnDeviceEvent(11, static_cast<WINDOW_DATA*>(ch2));
    ASSERT_TRUE(WaitFor([&] { return ch2->auto_reconnects() == 1; }, 5s));
    const auto calls = nas_.Take();
    EXPECT_EQ(Count(calls, "nas:create"), 1);
    EXPECT_EQ(Count(calls, "nas:stop"), 1);
    // Recorder channels must not touch the camera library, which is why its record was emptied
    // above as well.
    EXPECT_TRUE(camera_.Take().empty());
    for (int k : {0, 1, 3}) {
        EXPECT_EQ(wvr->Channel(k)->auto_reconnects(), 0) << k;
    }
}

}  // namespace
}  // namespace vantor::client
