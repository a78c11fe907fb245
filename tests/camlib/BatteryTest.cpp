// Battery connect through the library's exports against the device simulator's battery
// door-bell over the P2P transport (loopback): the three racing attempts wake it and keep one
// session; a device that is nowhere raises event 9; an ID of no family raises event 13.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ClientProbe.h"
#include "DevsimChild.h"
#include "darvel.h"
#include "protocol/DeviceFamilies.h"

namespace {

// An ID of a plain (not enciphered) family, unique to this process.
std::string FamilyId(const std::string& tag) {
    // Families 7 and 25 and prefixes that limit what may follow them are passed over, so the tag
    // can come straight after the prefix.
    const vantor::FamilyPrefixRule* rules = vantor::FamilyPrefixRules();
    for (size_t i = 0; i < vantor::kFamilyPrefixRuleCount; ++i) {
        if (rules[i].family == 7 || rules[i].family == 25 || rules[i].notFollowedBy[0] != '\0') {
            continue;
        }
        // The number has six digits for every pid: pid 1234 with tag "BA" gives the prefix, then
        // BA101234SIMAB.
        std::string id = std::string(rules[i].prefix) + tag +
                         std::to_string(100000 + getpid() % 800000) + "SIMAB";
        // The finished ID is looked up again, since the whole text decides the family. A prefix
        // whose ID lands in no family, or in 7 or 25, gives way to the next.
        int f = vantor::FamilyIndexOf(id.c_str());
        if (f >= 0 && f != 7 && f != 25) {
            return id;
        }
    }
    return "";
}

class DarvelBattery : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        device_net_work_init(nullptr);
    }
    void TearDown() override {
        if (id_ >= 0) {
            device_net_work_stop(id_);
            device_net_work_destroyInstance(id_);
        }
    }
    void Spawn(const std::string& options) { ASSERT_TRUE(sim_.Start(options)); }
    std::string Device(const std::string& command) { return sim_.Command(command); }
    void Create(const std::string& devId) {
        id_ =
            device_net_work_createInstanceEx("admin", "pw", devId.c_str(), "", 0, DARVEL_KIND_P2P);
        ASSERT_GE(id_, 0);
        // The callbacks go in before startBat, so no event of the connect is missed.
        probe_.attach(id_);
    }
    int Count(int event) {
        std::lock_guard<std::mutex> g(probe_.mu);
        int n = 0;
        for (int e : probe_.events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }

    vantor::test::DevsimChild sim_;
    int id_ = -1;
    ClientProbe probe_;
};

TEST_F(DarvelBattery, AttemptsWakeTheDoorbellAndKeepOneSession) {
    std::string devId = FamilyId("BA");
    ASSERT_FALSE(devId.empty());
    Spawn("id=" + devId + ",kind=doorbell,battery=1,user=admin,password=pw,httpPort=-1");
    Create(devId);
    ASSERT_EQ(device_net_work_startBat(id_), 1);
    ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_ONLINE, 30000))
        << devId << " events " << ::testing::PrintToString(probe_.events) << " modes "
        << probe_.modes.size();
    ASSERT_GT(device_net_work_get_param(id_, DARVEL_GET_STATUS), 0);
    // The predicate runs with the probe's mutex held, so it reads data without locking.
    EXPECT_TRUE(probe_.waitFor([&] { return !probe_.data.empty(); }));
    // Every attempt reaches the device; the losers close theirs, the winner stays.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string stats;
    while (std::chrono::steady_clock::now() < deadline) {
        stats = Device("stats " + devId);
        // The space after the 1 keeps a count such as sessions=12 from matching.
        if (stats.find("sessions=1 ") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(stats.find("sessions=1 "), std::string::npos) << stats;
    // Locked only after the last waitFor, which takes the same non-recursive mutex; hasEvent takes
    // no lock itself and relies on this one.
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.modes.size(), 1u);  // one winner reported its mode
    EXPECT_FALSE(probe_.hasEvent(DARVEL_EVENT_LOST));
}

TEST_F(DarvelBattery, NowhereRaisesNotOnlineAndNoFamilyRaises13) {
    // No simulator is spawned here, so nothing answers for this ID.
    std::string devId = FamilyId("NW");
    ASSERT_FALSE(devId.empty());
    Create(devId);
    ASSERT_EQ(device_net_work_startBat(id_), 1);
    EXPECT_TRUE(probe_.waitEvent(DARVEL_EVENT_NOT_ONLINE, 30000));
    // Create overwrites id_ and TearDown releases only the last instance, so the first has to be
    // stopped and destroyed here.
    EXPECT_EQ(device_net_work_stop(id_), 1);
    EXPECT_EQ(device_net_work_destroyInstance(id_), 1);

    Create("Q1NOFAMILY");
    ASSERT_EQ(device_net_work_startBat(id_), 1);
    // Each of the three attempts reports the event. The loop is written out because Count would
    // lock the mutex that waitFor already holds.
    EXPECT_TRUE(probe_.waitFor([&] {
        int n = 0;
        for (int e : probe_.events) {
            n += e == DARVEL_EVENT_NO_FAMILY ? 1 : 0;
        }
        return n == 3;
    }));
    // The probe served both instances, so this covers both failed connects.
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_TRUE(probe_.modes.empty());
}

}  // namespace
