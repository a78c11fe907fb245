// The exported registry: result codes, slot reuse, and the calls that are not available yet.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "darvel.h"

namespace {

// Calls the library's exports without a camera behind them and compares the codes they return. The
// Library fixture initialises before each of its tests and de-initialises after it, so every such
// test starts with an empty table and may count on handles from 0 upwards. The two plain tests
// stand outside it, one because it needs the library uninitialised, the other because it only
// looks up texts. Info zeroes the whole struct first, so the fields a test does not set, such as
// password, host and port, are empty or 0.
DeviceConnectInfo Info(const char* id) {
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    strcpy(info.user, "admin");
    strcpy(info.deviceId, id);
    return info;
}

struct Library : ::testing::Test {
    void SetUp() override { device_net_work_init(nullptr); }
    void TearDown() override { device_net_work_deInit(); }
};

}  // namespace

TEST(DarvelRegistry, CreationBeforeInitIsRefused) {
    // Tests share one process, so this puts the library into the uninitialised state whatever ran
    // before.
    device_net_work_deInit();
    EXPECT_EQ(device_net_work_createInstance(Info("ABC123"), DARVEL_KIND_P2P), DARVEL_ERR_NOT_INIT);
    EXPECT_EQ(device_net_work_ptz(0, 1), DARVEL_ERR_BAD_ID);
}

TEST_F(Library, SlotsFillReuseAndOverflow) {
    for (int i = 0; i < DARVEL_MAX_INSTANCES; ++i) {
        // The handle is the slot's index, handed out from the lowest free one. The same device ID
        // is used each time, so one ID may hold many slots at once.
        ASSERT_EQ(device_net_work_createInstance(Info("ABC123"), DARVEL_KIND_P2P), i);
    }
    EXPECT_EQ(device_net_work_createInstance(Info("ABC123"), DARVEL_KIND_P2P), DARVEL_ERR_FULL);
    EXPECT_EQ(device_net_work_destroyInstance(3), 1);
    // Destroying an empty slot gives 0, while an index outside the table gives DARVEL_ERR_BAD_ID.
    // Other calls, such as ptz below, report an empty slot as a bad id too.
    EXPECT_EQ(device_net_work_destroyInstance(3), 0);
    EXPECT_EQ(device_net_work_ptz(3, 1), DARVEL_ERR_BAD_ID);
    // Slot 3 is the only free one in a full table, so its number comes back. A handle kept from
    // the destroyed instance would now reach the new one.
    EXPECT_EQ(device_net_work_createInstance(Info("ABC123"), DARVEL_KIND_P2P), 3);
    EXPECT_EQ(device_net_work_destroyInstance(512), DARVEL_ERR_BAD_ID);
    EXPECT_EQ(device_net_work_destroyInstance(-1), DARVEL_ERR_BAD_ID);
    // deInit destroys every instance.
}

TEST_F(Library, PerInstanceCallsOnBadIdsAndIdleInstances) {
    EXPECT_EQ(device_net_work_ptz(512, 1), DARVEL_ERR_BAD_ID);
    EXPECT_EQ(device_net_work_set_param(-5, 0x2000, nullptr, 0), DARVEL_ERR_BAD_ID);
    EXPECT_EQ(device_record_file_stop(7), DARVEL_ERR_BAD_ID);
    int id = device_net_work_createInstanceEx("admin", "pw", "ABC123", "", 0, DARVEL_KIND_P2P);
    ASSERT_GE(id, 0);
    // The record file calls succeed on an instance that was never started, unlike the requests
    // below, which need a connection.
    EXPECT_EQ(device_record_file_stop(id), 1);
    EXPECT_EQ(device_record_file_start(id), 1);
    EXPECT_EQ(device_record_file_set_pos(id), 1);
    // Nothing is connected: requests are refused, talk reports not connected.
    EXPECT_EQ(device_net_work_get_param(id, DARVEL_GET_STATUS), 0);
    EXPECT_EQ(device_net_work_ptz(id, 0), 0);
    EXPECT_EQ(device_net_work_startTalk(id), 0);
    EXPECT_EQ(device_net_work_sendTalkData(id, "x", 1), 0);
    EXPECT_EQ(device_net_work_stop(id), 1);  // stop without start
    EXPECT_EQ(device_net_work_stop(id), 1);
}

TEST_F(Library, NotAvailableCallsSayNoAndVersionsAreReported) {
    EXPECT_EQ(device_net_work_GetAPIVersion(), 0x01000400);
    EXPECT_NE(device_net_work_GetP2PVersion(), 0);
    EXPECT_EQ(device_net_work_NetworkDetect(), 1);
    EXPECT_EQ(device_net_work_init("IGNORED"), 1);  // second init keeps the first
    // The device ID may be empty for this kind, since host and port name the camera.
    int tcp = device_net_work_createInstanceEx("a", "b", "", "127.0.0.1", 81, DARVEL_KIND_TCP);
    ASSERT_GE(tcp, 0);
    EXPECT_EQ(device_net_work_startBat(tcp), 0);  // a TCP session has no battery connect
    EXPECT_EQ(device_net_work_destroyInstance(tcp), 1);
    EXPECT_EQ(device_net_work_createInstanceEx("a", "b", "ABC", "", 0, 7), DARVEL_ERR_BAD_KIND);
    // The null callback is never reached: without a search object the call returns 0 at once.
    // Shutting down with no object still counts as success.
    EXPECT_EQ(device_broadcast_search(nullptr, nullptr), 0);  // no search object yet
    EXPECT_EQ(device_broadcast_unInitialization(), 1);
    EXPECT_EQ(device_broadcast_ModifyDeviceParam(nullptr), 1);
    int id = device_net_work_createInstanceEx("admin", "pw", "ABC123", "", 0, DARVEL_KIND_P2P);
    ASSERT_GE(id, 0);
    EXPECT_EQ(device_net_work_startBat(id), 1);  // attempts run; Connect restarts them
    EXPECT_EQ(device_net_work_Connect(id), 0);
    // Stop ends the attempts begun above, so the calls that follow run on an idle instance.
    EXPECT_EQ(device_net_work_stop(id), 1);
    EXPECT_EQ(device_net_query_device_status(id, "ABC123"), 0);
    EXPECT_EQ(device_net_wakeup_device(id, "ABC123"), 0);
    EXPECT_EQ(device_net_init_wakeup_server(id, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(device_net_work_transmit_file(id, nullptr), -6);
}

// darvel.h: a TCP session is made from host and port alone (no device ID), a P2P one from the
// device ID; both take a slot, any other kind is refused before the table is looked at.
TEST_F(Library, BothSessionKindsAreBuiltAndOthersRefused) {
    int tcp = device_net_work_createInstanceEx("admin", "pw", "", "127.0.0.1", 81, DARVEL_KIND_TCP);
    int p2p = device_net_work_createInstanceEx("admin", "pw", "ABC123", "", 0, DARVEL_KIND_P2P);
    // The table is fresh, so the handles follow the order of creation: 0, then 1.
    EXPECT_EQ(tcp, 0);
    EXPECT_EQ(p2p, 1);
    for (int kind : {-1, 2, 7}) {
        EXPECT_EQ(device_net_work_createInstanceEx("a", "b", "ABC", "", 0, kind),
                  DARVEL_ERR_BAD_KIND)
            << kind;
    }
    EXPECT_EQ(device_net_work_destroyInstance(tcp), DARVEL_OK);
    EXPECT_EQ(device_net_work_destroyInstance(p2p), DARVEL_OK);
}

TEST(DarvelRegistry, EveryResultHasItsOwnText) {
    const int results[] = {
        DARVEL_OK,         DARVEL_REFUSED,      DARVEL_ERR_NOT_INIT,  DARVEL_ERR_FULL,
        DARVEL_ERR_BAD_ID, DARVEL_ERR_BAD_KIND, DARVEL_ERR_NO_MEMORY, DARVEL_ERR_NO_RECORD,
        DARVEL_ERR_BUSY};
    // Holds copies as strings, so texts are compared by content and not by pointer. insert returns
    // false in second when an equal text is already there, which names the repeated result.
    std::set<std::string> texts;
    for (int r : results) {
        const char* t = darvel_result_text(r);
        ASSERT_NE(t, nullptr);
        EXPECT_STRNE(t, "unknown result") << r;
        EXPECT_TRUE(texts.insert(t).second) << "text of " << r << " repeated: " << t;
    }
    // Values on both sides of the known codes share one fallback text and never return null.
    for (int r : {2, 100, -8, -1000}) {
        EXPECT_STREQ(darvel_result_text(r), "unknown result") << r;
    }
}
