// A device object against a simulated camera on loopback, through the real camera library.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <string>

#include "DevsimControl.h"
#include "DevsimProcess.h"
#include "EventWait.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"

namespace vantor::client {
namespace {

using test::WaitFor;

const std::string kCamera = test::ProcessDeviceId(1);
const std::string kCamera2 = test::ProcessDeviceId(2);
const std::string kRecorder = test::ProcessDeviceId(3);

TEST(DeviceDevsim, CameraComesOnlineAndFillsTheStore) {
    test::Devsim sim("id=" + kCamera + ",kind=camera,httpPort=-1,user=admin,password=pw");
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    test::TestFolder photos;
    CCDevInfo::SetAlarmRoot(photos.path());

    test::MessageSink sink;
    DeviceRegistry reg;
    reg.InitLibraries(false);
    auto dev = DeviceRegistry::MakeDevice(kKindCamera);
    CCDevInfo* cam = dev.get();
    std::strcpy(cam->identity.device_id, kCamera.c_str());
    std::strcpy(cam->identity.user, "admin");
    std::strcpy(cam->identity.password, "pw");
    cam->identity.connection_mode = kConnectP2p;
    cam->owner = &sink;
    reg.Append(std::move(dev));

    std::vector<test::Posted> got;
    auto collect = [&] {
        for (const auto& p : sink.Drain()) {
            got.push_back(p);
        }
    };
    EXPECT_EQ(cam->Connect(), 1);
    ASSERT_TRUE(WaitFor([&] { return cam->IsOnline(); }, std::chrono::seconds(30)));
    collect();

    const auto has = [&](unsigned msg) {
        collect();
        for (const auto& p : got) {
            if (p.msg == msg) {
                return true;
            }
        }
        return false;
    };
    // The storage answer asked for at login comes first: that request sets the pending message
    // on the library thread, so it would race a request made before it.
    ASSERT_TRUE(WaitFor([&] { return has(1235u); }, std::chrono::seconds(20)));
    cam->RequestParam(8214);
    EXPECT_EQ(cam->pending_message, 1231);
    ASSERT_TRUE(WaitFor([&] { return has(1231u); }, std::chrono::seconds(20)));
    for (const auto& p : got) {
        if (p.msg == 1231u) {
            EXPECT_EQ(p.lparam, 84);
            EXPECT_EQ(p.wparam,
                      reinterpret_cast<uintptr_t>(cam->store.Slot(*ParamStore::CameraSlot(8214))));
        }
    }
    EXPECT_TRUE(has(kMsgConnecting));
    EXPECT_TRUE(has(kMsgOnlineOrThumbnail));
    test::TestFolder list;
    reg.Shutdown(list.File("camera.xml"));
}

// Devices that drop, or leave and come back, are back online without anyone pressing
// refresh: a camera through the camera library and the four channels of a recorder.
TEST(DeviceDevsim, DroppedAndVanishedDevicesComeBackByThemselves) {
    test::TestFolder folder;
    const std::string control = folder.File("devsim.sock");
    test::Devsim sim(std::vector<std::string>{
        "--device", "id=" + kCamera2 + ",kind=camera,httpPort=-1,user=admin,password=pw",
        "--device", "id=" + kRecorder + ",kind=wvr,httpPort=-1,user=admin,password=pw", "--control",
        control});
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    CCDevInfo::SetAlarmRoot(folder.path());
    test::MessageSink sink;
    DeviceRegistry reg;
    reg.InitLibraries(false);
    auto make = [&](int kind, const char* id) {
        auto dev = DeviceRegistry::MakeDevice(kind);
        CCDevInfo* d = dev.get();
        std::strcpy(d->identity.device_id, id);
        std::strcpy(d->identity.user, "admin");
        std::strcpy(d->identity.password, "pw");
        d->identity.connection_mode = kConnectP2p;
        d->owner = &sink;
        reg.Append(std::move(dev));
        return d;
    };
    CCDevInfo* cam = make(kKindCamera, kCamera2.c_str());
    auto* wvr = static_cast<CWvrInfo*>(make(kKindRecorder, kRecorder.c_str()));
    std::vector<CCDevInfo*> watched{cam};
    for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
        watched.push_back(wvr->Channel(k));
    }
    for (CCDevInfo* d : watched) {
        d->SetReconnectBackoff(ReconnectBackoff(3, 300, 2000));
    }
    cam->Connect();
    wvr->Connect();
    auto all_online = [&] {
        sink.Drain();
        for (CCDevInfo* d : watched) {
            if (!d->IsOnline()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(WaitFor(all_online, std::chrono::seconds(40)));

    // Every session cut at once.
    ASSERT_EQ(test::DevsimCommand(control, "drop *").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return !cam->IsOnline(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitFor(all_online, std::chrono::seconds(60)))
        << "camera " << cam->state() << " channel 0 " << wvr->Channel(0)->state();
    EXPECT_GE(cam->auto_reconnects(), 1);

    // The camera leaves for a while: it is tried again until it is back.
    ASSERT_EQ(test::DevsimCommand(control, "offline " + kCamera2).rfind("ok", 0), 0u);
    ASSERT_EQ(test::DevsimCommand(control, "drop " + kCamera2).rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return !cam->IsOnline(); }, std::chrono::seconds(20)));
    const int before = cam->auto_reconnects();
    ASSERT_TRUE(
        WaitFor([&] { return cam->auto_reconnects() >= before + 2; }, std::chrono::seconds(30)))
        << "retries while the camera is away";
    EXPECT_FALSE(cam->IsOnline());
    ASSERT_EQ(test::DevsimCommand(control, "online " + kCamera2).rfind("ok", 0), 0u);
    EXPECT_TRUE(WaitFor(all_online, std::chrono::seconds(60))) << "camera " << cam->state();

    // A login checks the account twice: again after 15 s once the device has answered at all.
    // When the answer to that second check arrives damaged, the camera, live all along, must
    // not be left "account refused" (which only the user could clear): it is started again.
    cam->Disconnect();
    sink.Drain();
    ASSERT_EQ(cam->Connect(), 1);
    bool stored = false;  // the answer to the login's storage request (message 1235)
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& p : sink.Drain()) {
                stored = stored || p.msg == 1235u;
            }
            return stored && cam->IsOnline();
        },
        std::chrono::seconds(30)));
    const int restarts = cam->auto_reconnects();
    ASSERT_EQ(test::DevsimCommand(control, "malformed " + kCamera2 + " garbage").rfind("ok", 0),
              0u);
    EXPECT_TRUE(
        WaitFor([&] { return cam->auto_reconnects() > restarts; }, std::chrono::seconds(40)))
        << "camera " << cam->state();
    EXPECT_TRUE(WaitFor(all_online, std::chrono::seconds(60))) << "camera " << cam->state();
    reg.Shutdown(folder.File("camera.xml"));
}

}  // namespace
}  // namespace vantor::client
