// The exported interface: registry results and refusals, through the shared library only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "morsk.h"

namespace {

// Pins down the return codes of the exported calls: how instance ids are handed out, how bad or
// idle instances are refused, how the broadcast search filters replies, and how results are put
// into words. The instance tests need no recorder, because their sessions are never started and
// the loopback address built here is just a valid argument. Library state is shared by the whole
// process, so a test that initialises the library or the search also releases it, and the registry
// test relies on finding it uninitialised.
DeviceConnectInfo Tcp(int port) {
    DeviceConnectInfo info{};
    std::strcpy(info.user, "admin");
    std::strcpy(info.password, "123");
    std::strcpy(info.host, "127.0.0.1");
    info.port = port;
    return info;
}

}  // namespace

// Follows the registry from uninitialised to full and back. Ids are slot numbers handed out from 0
// upwards, so the last one is MORSK_MAX_INSTANCES - 1.
TEST(MorskApi, RegistryResults) {
    ASSERT_EQ(nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP), MORSK_ERR_NOT_INIT);
    ASSERT_EQ(nas_net_work_init(nullptr), 1);
    EXPECT_EQ(nas_net_work_GetAPIVersion(), 0x01000100);
    EXPECT_EQ(nas_net_work_createInstance(Tcp(1), 2), MORSK_ERR_BAD_KIND);
    EXPECT_EQ(nas_net_work_createInstance(Tcp(1), -1), MORSK_ERR_BAD_KIND);

    for (int i = 0; i < MORSK_MAX_INSTANCES; ++i) {
        ASSERT_EQ(nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP), i);
    }
    EXPECT_EQ(nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP), MORSK_ERR_FULL);
    EXPECT_EQ(nas_net_work_destroyInstance(100), 1);
    // Slot 100 is now empty but its number is still in range, so a second destroy gives 0 and not
    // the bad-id error.
    EXPECT_EQ(nas_net_work_destroyInstance(100), 0);
    EXPECT_EQ(nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP), 100);  // lowest empty slot
    // Called with every slot taken: instances need not be destroyed one by one first.
    ASSERT_EQ(nas_net_work_deInit(), 1);
    EXPECT_EQ(nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP), MORSK_ERR_NOT_INIT);
}

// Separates two refusals: -3 for an id without an instance, and 0 for an existing instance that
// was not started.
TEST(MorskApi, BadInstancesAndRefusals) {
    ASSERT_EQ(nas_net_work_init(""), 1);
    int id = nas_net_work_createInstance(Tcp(1), MORSK_KIND_TCP);
    ASSERT_EQ(id, 0);
    // Valid arguments for the calls below, so that a -3 is down to the id.
    NasRecordSearch rs{};
    NasPlayback pb{};
    char talk[256] = {};
    // Ids 1 and 511 lie within the registry but are empty, while -1, 512 and 100000 lie outside
    // it. Apart from destroy, the calls treat both groups alike.
    for (int bad : {-1, 1, 511, 512, 100000}) {
        EXPECT_EQ(nas_net_work_start(bad), -3) << bad;
        EXPECT_EQ(nas_net_work_stop(bad), -3);
        EXPECT_EQ(nas_net_work_set_event_callback(bad, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_set_p2pmode_callback(bad, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_set_alarmMessage_callback(bad, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_param_callback(bad, nullptr, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_set_param(bad, 0x2101, nullptr, 0), -3);
        EXPECT_EQ(nas_net_work_device_GetParamEx(bad, 0x2101, nullptr, 0), -3);
        EXPECT_EQ(nas_net_work_get_param(bad, 0x2101), -3);
        EXPECT_EQ(nas_net_work_ptz(bad, 0, 0), -3);
        EXPECT_EQ(nas_net_work_startStream(bad, 0, 0, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_stopStream(bad, 0), -3);
        EXPECT_EQ(nas_net_work_startAudio(bad, 0, 0, nullptr, nullptr), -3);
        EXPECT_EQ(nas_net_work_stopAudio(bad, 0), -3);
        EXPECT_EQ(nas_net_work_startTalk(bad), -3);
        EXPECT_EQ(nas_net_work_stopTalk(bad), -3);
        EXPECT_EQ(nas_net_work_sendTalkData(bad, 0, talk, 256), -3);
        EXPECT_EQ(nas_record_file_callback(bad, nullptr, nullptr), -3);
        EXPECT_EQ(nas_record_file_search(bad, &rs), -3);
        EXPECT_EQ(nas_record_data_callback(bad, nullptr, nullptr), -3);
        EXPECT_EQ(nas_record_playback_control(bad, &pb), -3);
        // The conditional binds more loosely than ||, so this reads as: 0 for the empty slots 1
        // and 511, otherwise -3.
        EXPECT_EQ(nas_net_work_destroyInstance(bad), bad == 1 || bad == 511 ? 0 : -3);
    }
    EXPECT_EQ(nas_net_work_startTalk(id), 0);
    EXPECT_EQ(nas_net_work_stopTalk(id), 0);
    // Not started: nothing is queued for later.
    EXPECT_EQ(nas_net_work_get_param(id, 0x2101), 0);
    // Command 0 is a real one and is refused with 0 because the session is idle. Command 8 below
    // gives 1 in the same state, so an unsupported command is not reported as a refusal.
    EXPECT_EQ(nas_net_work_ptz(id, 0, 1), 0);
    EXPECT_EQ(nas_net_work_ptz(id, 8, 1), 1);  // not a PTZ command: nothing, 1
    EXPECT_EQ(nas_net_work_set_channel_param(), 0);
    EXPECT_EQ(nas_net_work_get_channel_param(), 0);
    EXPECT_EQ(nas_net_work_channel_param_callback(), 0);
    EXPECT_EQ(nas_net_work_destroyInstance(id), 1);
    EXPECT_EQ(nas_net_work_deInit(), 1);
}

namespace {

// Collects search replies across threads: mu guards payloads, and cv is signalled after each
// addition.
struct Replies {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> payloads;
};

// The user pointer is the Replies given to the search, which must stay alive while replies can
// arrive. The text is copied up to its terminating zero under the lock, so the payload pointer is
// not kept.
void OnReply(const char* payload, void* user) {
    auto* r = static_cast<Replies*>(user);
    std::lock_guard<std::mutex> g(r->mu);
    r->payloads.emplace_back(payload);
    r->cv.notify_all();
}

// Whether a UDP port on this machine is one of this process's own sockets: the search
// request to answer is ours, not one of another program searching at the same time.
bool OwnUdpPort(uint16_t port, int except_fd) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int type = 0;
        socklen_t type_len = sizeof type;
        if (fd != except_fd && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
            a.sin_family == AF_INET && a.sin_port == port &&
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) == 0 && type == SOCK_DGRAM) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(MorskApi, BroadcastSearchOnLoopback) {
    // Never a real interface, also when the binary runs outside ctest.
    setenv("VANTOR_BROADCAST_ADDR", "127.255.255.255", 1);
    // A recorder answering the search on 127.0.0.1: one reply of another kind, one match.
    int dev = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(dev, 0);
    int on = 1;
    setsockopt(dev, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(dev, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(MORSK_SEARCH_PORT);
    if (bind(dev, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(dev);
        GTEST_SKIP() << "search port busy";
    }
    EXPECT_EQ(nas_broadcast_search(nullptr, nullptr), 0);
    ASSERT_EQ(nas_broadcast_Initialization(), 1);
    EXPECT_EQ(nas_broadcast_Initialization(), 1);
    Replies replies;
    EXPECT_EQ(nas_broadcast_search(&OnReply, &replies), 4);

    // Other programs on the machine search on the same port, and simulated devices answer
    // our search too: the request answered is this process's, and the replies are told apart
    // by names of this run's own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    sockaddr_in from{};
    bool ours = false;
    while (!ours && std::chrono::steady_clock::now() < deadline) {
        pollfd p{dev, POLLIN, 0};
        if (poll(&p, 1, 200) != 1) {
            continue;
        }
        uint8_t req[16];
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(dev, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        ours = n == 4 && std::memcmp(req, "\x44\x48\x01\x01", 4) == 0 &&
               OwnUdpPort(from.sin_port, dev);
    }
    ASSERT_TRUE(ours) << "no search request from this process";
    EXPECT_GE(ntohs(from.sin_port), 1000);
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string tag = std::to_string(getpid());
    std::string other = std::string("\x44\x48\x02\x08", 4) + "other-" + tag;
    std::string match = std::string("\x44\x48\x01\x08", 4) + "NAS-" + tag;
    for (const std::string& d : {other, match}) {
        sendto(dev, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    {
        // Sent in order on loopback: once the match is in, the other kind had its chance.
        const auto has = [&](const std::string& p) {
            return std::find(replies.payloads.begin(), replies.payloads.end(), p) !=
                   replies.payloads.end();
        };
        std::unique_lock<std::mutex> g(replies.mu);
        ASSERT_TRUE(replies.cv.wait_until(g, deadline, [&] { return has("NAS-" + tag); }));
        EXPECT_FALSE(has("other-" + tag)) << "a reply of another kind was passed on";
    }
    EXPECT_EQ(nas_broadcast_unInitialization(), 1);
    EXPECT_EQ(nas_broadcast_search(nullptr, nullptr), 0);
    close(dev);
}

// A new result code has to be added to this list by hand to be covered.
TEST(MorskApi, EveryResultHasItsOwnText) {
    const int results[] = {MORSK_OK,         MORSK_REFUSED,      MORSK_ERR_NOT_INIT, MORSK_ERR_FULL,
                           MORSK_ERR_BAD_ID, MORSK_ERR_BAD_KIND, MORSK_ERR_NO_MEMORY};
    std::set<std::string> texts;
    for (int r : results) {
        const char* t = morsk_result_text(r);
        ASSERT_NE(t, nullptr);
        // Checked separately, because a single code falling back to the default text would still
        // pass as unique.
        EXPECT_STRNE(t, "unknown result") << r;
        // insert reports false in second when the text is already in the set, which exposes two
        // codes sharing one text.
        EXPECT_TRUE(texts.insert(t).second) << "text of " << r << " repeated: " << t;
    }
    for (int r : {2, 100, -6, -1000}) {
        EXPECT_STREQ(morsk_result_text(r), "unknown result") << r;
    }
}
