// A P2P camera reached through a signalling broker (a mosquitto of the test's own on loopback)
// as the client reaches it: the device list file names the device with the fingerprint learnt
// when it was added, the library pins it before it connects. One that answers with another
// certificate, as an impostor the broker leads the client to would, never goes online and is
// reported as such; the device itself goes online.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ClientProbe.h"
#include "FakeCamera.h"
#include "PPPP_API.h"
#include "client/core/DeviceListFile.h"
#include "darvel.h"
#include "tests/pppp/BrokerLab.h"
#include "tests/pppp/TestSupport.h"

namespace {

using pppptest::Broker;
using pppptest::Watcher;
using vantor::client::DeviceListEntry;
using vantor::client::DeviceListFile;

std::string DeviceList(const std::string& id, const std::string& fingerprint) {
    return "<?xml version=\"1.0\"?>\n<Devices><Device><Name>Yard</Name><IP></IP><Port>0</Port>"
           "<Username>admin</Username><Pwd>pw</Pwd><VideoMode>0</VideoMode><P2P>1</P2P><ID>" +
           id + "</ID><Type>0</Type><Fingerprint>" + fingerprint +
           "</Fingerprint></Device></Devices>\n";
}

TEST(DarvelPinnedDevice, OnlyTheDeviceWhoseCertificateWasPinnedGoesOnline) {
    if (!Broker::available()) {
        GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    }
    pppptest::useLoopbackEnvironment();
    // A plain family (no session cipher), unique to this process.
    const std::string id = "QZV" + std::to_string(getpid() % 100000) + "PIN";
    Broker broker({{"alice", "alice-pw", {id}}, {id, "device-pw", {}}});
    ASSERT_TRUE(broker.running()) << "see " << broker.dir();
    Watcher watcher(broker.port());
    ASSERT_TRUE(watcher.ready());
    const std::string credentials = broker.dir() + "/credentials";
    pppptest::writeFile(credentials,
                        "tls=off\nuser=alice\npassword=alice-pw\ndevice." + id + "=device-pw\n");
    setenv("VANTOR_PPPP_CREDENTIALS", credentials.c_str(), 1);
    const std::string init = pppptest::encodeServers({broker.endpoint()});
    // The device answers LAN discovery on a port the client does not search: only the broker
    // leads the client to it, and the broker could lead it anywhere.
    const uint16_t devicePort = pppptest::freePort();
    uint16_t clientPort = pppptest::freePort();
    while (clientPort == devicePort) {
        clientPort = pppptest::freePort();
    }
    setenv("VANTOR_PPPP_DISCOVERY_PORT", std::to_string(devicePort).c_str(), 1);
    ASSERT_EQ(device_net_work_init(nullptr), 1);
    FakeCamera cam(id, "admin", "pw", false);
    ASSERT_TRUE(cam.start());
    ASSERT_EQ(PPPP_Device_UseServers(cam.deviceHandle(), init.c_str()), 0);
    ASSERT_TRUE(watcher.waitLast("p2p/v1/dev/" + id + "/state", "online", 10000));
    setenv("VANTOR_PPPP_DISCOVERY_PORT", std::to_string(clientPort).c_str(), 1);
    setenv("VANTOR_PPPP_SERVERS", init.c_str(), 1);
    char own[65] = {};
    ASSERT_EQ(PPPP_Device_Fingerprint(cam.deviceHandle(), own, sizeof own), 0);
    std::string labelled;  // as the device's label prints it: upper case, colon-separated
    for (size_t i = 0; i < 64; i += 2) {
        labelled += std::string(i ? ":" : "") + static_cast<char>(std::toupper(own[i])) +
                    static_cast<char>(std::toupper(own[i + 1]));
    }

    const struct {
        const char* what;
        std::string fingerprint;
        int expect;
    } cases[] = {
        {"another certificate pinned", std::string(64, 'e'), DARVEL_EVENT_IDENTITY_MISMATCH},
        {"the device's own, as its label reads", labelled, DARVEL_EVENT_ONLINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DeviceListEntry> list;
        ASSERT_TRUE(DeviceListFile::Parse(DeviceList(id, c.fingerprint), &list));
        ASSERT_EQ(list.size(), 1u);
        const auto& identity = list[0].identity;
        ASSERT_EQ(std::string(identity.fingerprint).size(), 64u);
        const int h = device_net_work_createInstanceEx(identity.user, identity.password,
                                                       identity.device_id, "", 0, DARVEL_KIND_P2P);
        ASSERT_GE(h, 0);
        ClientProbe probe;
        probe.attach(h);
        ASSERT_EQ(device_net_work_set_fingerprint(h, identity.fingerprint), DARVEL_OK);
        ASSERT_EQ(device_net_work_start(h), 1);
        EXPECT_TRUE(probe.waitFor(
            [&] {
                return probe.hasEvent(DARVEL_EVENT_ONLINE) ||
                       probe.hasEvent(DARVEL_EVENT_IDENTITY_MISMATCH);
            },
            15000));
        {
            std::lock_guard<std::mutex> g(probe.mu);
            EXPECT_TRUE(probe.hasEvent(c.expect));
            EXPECT_FALSE(probe.hasEvent(c.expect == DARVEL_EVENT_ONLINE
                                            ? DARVEL_EVENT_IDENTITY_MISMATCH
                                            : DARVEL_EVENT_ONLINE));
        }
        if (c.expect == DARVEL_EVENT_IDENTITY_MISMATCH) {
            // The impostor never got the account check: no request reached any camera.
            EXPECT_EQ(cam.countRequests("check_user"), 0);
        }
        device_net_work_stop(h);
        device_net_work_destroyInstance(h);
    }
    EXPECT_EQ(device_net_work_set_fingerprint(-5, nullptr), DARVEL_ERR_BAD_ID);
    cam.stop();
    device_net_work_deInit();
    unsetenv("VANTOR_PPPP_SERVERS");
    unsetenv("VANTOR_PPPP_CREDENTIALS");
}

}  // namespace
