// A device object against a simulated camera that floods alarms: the user-interface thread's
// message backlog stays bounded and the photos of the flood are few, while ordinary alarms
// each keep their photo.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "DevsimControl.h"
#include "DevsimProcess.h"
#include "EventWait.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/devices/AlarmPhotoGate.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/PostCoalescer.h"

namespace vantor::client {
namespace {

using test::WaitFor;

int CountAlarmPhotos(const std::string& root) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        n += it->is_regular_file() && name.size() > 4 && name != "0000.jpg" &&
                     name.compare(name.size() - 4, 4, ".jpg") == 0
                 ? 1
                 : 0;
    }
    return n;
}

TEST(AlarmPhotoGate, BurstThenOnePerRefill) {
    struct Case {
        int64_t at_ms;
        bool taken;
    };
    const Case cases[] = {
        {0, true},    {1, true},     {2, true},                    // the burst
        {3, false},   {1999, false},                               // empty until the first refill
        {2000, true}, {2001, false},                               // one per refill
        {9000, true}, {9001, true},  {9002, true}, {9003, false},  // full again, never more
    };
    AlarmPhotoGate gate;
    for (const Case& c : cases) {
        EXPECT_EQ(gate.Take(c.at_ms), c.taken) << "at " << c.at_ms;
    }
    EXPECT_EQ(gate.refused(), 4);
    EXPECT_TRUE(AlarmPhotoGate::RoomOnDisk("/tmp", 1));
    EXPECT_FALSE(AlarmPhotoGate::RoomOnDisk("/tmp", UINT64_MAX));
    // A folder not made yet is asked of the file system it will be made on.
    EXPECT_TRUE(AlarmPhotoGate::RoomOnDisk("/tmp/vantor-no-such-folder/yet", 1));
    EXPECT_FALSE(AlarmPhotoGate::RoomOnDisk("/tmp/vantor-no-such-folder/yet", UINT64_MAX));
    EXPECT_FALSE(AlarmPhotoGate::RoomOnDisk("", 1));
}

TEST(PostCoalescer, RepeatsOfAWaitingMessageFoldOthersGoOutInOrder) {
    constexpr int kRepeats = PostCoalescer::kRepeatsQueued;
    test::MessageSink sink;
    PostCoalescer runs;
    for (int i = 0; i < 1000; ++i) {
        runs.Post(&sink, kMsgOnlineOrThumbnail, 7, 0, nullptr);
    }
    runs.Post(&sink, kMsgOffline, 7, 0, nullptr);
    runs.Post(&sink, kMsgOnlineOrThumbnail, 7, 0, nullptr);  // differs from the last: goes out
    runs.Post(&sink, kMsgOnlineOrThumbnail, 8, 0, nullptr);  // another wParam: goes out
    EXPECT_LE(PostedMessage::Queued(), kRepeats + 3);
    std::vector<std::pair<unsigned, uintptr_t>> got;
    for (const auto& p : sink.Drain()) {
        got.emplace_back(p.msg, p.wparam);
    }
    std::vector<std::pair<unsigned, uintptr_t>> want(kRepeats, {kMsgOnlineOrThumbnail, 7});
    want.insert(want.end(),
                {{kMsgOffline, 7}, {kMsgOnlineOrThumbnail, 7}, {kMsgOnlineOrThumbnail, 8}});
    EXPECT_EQ(got, want);
    EXPECT_EQ(runs.folded(), static_cast<uint64_t>(1000 - kRepeats));
    // Once handled, the same message goes out again, up to the bound.
    for (int i = 0; i < 10; ++i) {
        runs.Post(&sink, kMsgOnlineOrThumbnail, 8, 0, nullptr);
    }
    EXPECT_EQ(sink.Drain().size(), static_cast<size_t>(kRepeats));
}

TEST(HostileDevice, AlarmFloodKeepsTheBacklogAndThePhotosBounded) {
    constexpr int kFlood = 4000;
    const std::string id = test::ProcessDeviceId(5);
    const char* const kId = id.c_str();
    test::TestFolder folder;
    const std::string control = folder.File("devsim.sock");
    test::Devsim sim(std::vector<std::string>{
        "--device", std::string("id=") + kId + ",kind=camera,httpPort=-1,user=admin,password=pw",
        "--control", control});
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    test::TestFolder photos;
    CCDevInfo::SetAlarmRoot(photos.path());

    test::MessageSink sink;
    DeviceRegistry reg;
    reg.InitLibraries(false);
    auto dev = DeviceRegistry::MakeDevice(kKindCamera);
    CCDevInfo* cam = dev.get();
    std::strcpy(cam->identity.device_id, kId);
    std::strcpy(cam->identity.user, "admin");
    std::strcpy(cam->identity.password, "pw");
    cam->identity.connection_mode = kConnectP2p;
    cam->owner = &sink;
    reg.Append(std::move(dev));
    ASSERT_EQ(cam->Connect(), 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            sink.Drain();
            return cam->IsOnline();
        },
        std::chrono::seconds(30)));
    sink.Drain();
    const int photos_before = CountAlarmPhotos(photos.path());

    // The user-interface thread is busy while the flood runs: nothing is handled, so every
    // message the device object posts stays queued.
    const int64_t queued_before = PostedMessage::Queued();
    int64_t queued_max = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(test::DevsimCommand(
                  control, std::string("hostile ") + kId + " alarmflood " + std::to_string(kFlood))
                  .rfind("ok 1", 0),
              0u);
    const std::string done = "flood_sent=" + std::to_string(kFlood);
    bool finished = false;
    const auto deadline = start + std::chrono::seconds(30);
    int settled = 0;
    while (std::chrono::steady_clock::now() < deadline && settled < 20) {
        queued_max = std::max(queued_max, PostedMessage::Queued() - queued_before);
        if (!finished) {
            finished = test::DevsimCommand(control, std::string("stats ") + kId).find(done) !=
                       std::string::npos;
        } else {
            ++settled;  // alarms and their snapshot answers still on the way
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(finished);
    const int64_t flood_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
    EXPECT_EQ(cam->alarm_type.load(), 33);  // the flood's motion alarms did arrive
    EXPECT_LE(queued_max, 2 * PostCoalescer::kRepeatsQueued)
        << "messages queued by a flood of " << kFlood << " alarms";

    const int taken = CountAlarmPhotos(photos.path()) - photos_before;
    const int64_t bound = AlarmPhotoGate::kBurst + flood_ms / AlarmPhotoGate::kRefillMs + 1;
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, bound) << kFlood << " alarms in " << flood_ms << " ms";

    // The device is still usable and closes cleanly.
    sink.Drain();
    EXPECT_TRUE(cam->IsOnline());
    const auto stop_start = std::chrono::steady_clock::now();
    test::TestFolder list;
    reg.Shutdown(list.File("camera.xml"));
    EXPECT_LT(std::chrono::steady_clock::now() - stop_start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vantor::client
