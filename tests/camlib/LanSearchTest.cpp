// LAN search: the searcher against a scripted responder (reply heads and lengths) and, through
// the library's exports, against the device simulator's responder. Broadcasts go to
// 127.255.255.255 only (VANTOR_BROADCAST_ADDR).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camlib/LanSearcher.h"

namespace {

// Whatever the runner sets: searches in this binary never leave loopback.
const bool kLoopbackBroadcast = setenv("VANTOR_BROADCAST_ADDR", "127.255.255.255", 1) == 0;

// Gathers what the searcher reports. Callbacks append to ids and the test thread reads it, so mu
// guards the list and cv tells the waiting test that it has grown.
struct Found {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> ids;  // text at offset 88
    // Static, so it fits a plain function pointer; the object travels in user, which must point to
    // a live Found. The text is read up to its first zero byte, so the payload handed in has to be
    // terminated somewhere after offset 88. The lock is dropped before notifying, so the woken
    // waiter does not run straight into a held mutex.
    static void On(const char* payload, void* user) {
        auto* f = static_cast<Found*>(user);
        {
            std::lock_guard<std::mutex> g(f->mu);
            f->ids.emplace_back(payload + 88);
        }
        f->cv.notify_all();
    }
    // The condition is tested before sleeping and on each wake-up, so replies that came in earlier
    // count and spurious wake-ups do no harm. It means at least n: a surplus passes here, and
    // exact counts have to be checked afterwards.
    bool waitCount(size_t n, int timeout_ms = 10000) {
        std::unique_lock<std::mutex> g(mu);
        return cv.wait_for(g, std::chrono::milliseconds(timeout_ms),
                           [&] { return ids.size() >= n; });
    }
};

// Builds a datagram of a 4-byte head and a zeroed payload. The code is stored low byte first, so
// 0x0801 becomes 01 08 behind 44 48.
std::vector<uint8_t> Reply(uint16_t code, size_t payloadBytes, const char* id) {
    std::vector<uint8_t> d(4 + payloadBytes, 0);
    d[0] = 0x44;
    d[1] = 0x48;
    d[2] = code & 0xFF;
    d[3] = code >> 8;
    // The strict comparison leaves at least one zero byte behind the id, which terminates it.
    // "GOOD" in 307 bytes fits since 307 > 92; a payload too small for its id stays all zero.
    if (payloadBytes > 88 + strlen(id)) {
        memcpy(d.data() + 4 + 88, id, strlen(id));
    }
    return d;
}

TEST(LanSearch, OnlyWholeRepliesWithTheReplyHeadReachTheCallback) {
    ASSERT_TRUE(kLoopbackBroadcast);
    ASSERT_STREQ(getenv("VANTOR_BROADCAST_ADDR"), "127.255.255.255");
    int dev = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(dev, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(dev, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t al = sizeof(a);
    ASSERT_EQ(getsockname(dev, reinterpret_cast<sockaddr*>(&a), &al), 0);

    // Declared outside the searcher's block, so the callback's target outlives the searcher that
    // holds a pointer to it.
    Found found;
    {
        vantor::darvel::LanSearcher s(ntohs(a.sin_port));
        ASSERT_EQ(s.Open(), 1);
        EXPECT_GE(s.localPort(), vantor::darvel::kSearchPortFloor);
        ASSERT_EQ(s.Search(&Found::On, &found), 4);

        uint8_t req[64];
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        // Polling first bounds the wait: a request that never arrives fails the test after 5
        // seconds instead of blocking in recvfrom.
        pollfd p = {dev, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        ASSERT_EQ(recvfrom(dev, req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&from), &fl), 4);
        EXPECT_EQ(memcmp(req, "\x44\x48\x01\x01", 4), 0);
        EXPECT_EQ(ntohs(from.sin_port), s.localPort());
        // Only the address is replaced; the port stays the one the request came from, which is
        // where the searcher listens for replies.
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        // Loopback keeps the order: the last reply arrives after the ones to be dropped.
        const std::vector<std::vector<uint8_t>> replies = {
            Reply(0x0802, 320, "WRONGCODE"),  // another head
            Reply(0x0801, 306, "TOOSHORT"),   // kind byte missing
            {},                               // empty datagram
            Reply(0x0801, 307, "GOOD"),
        };
        // The empty datagram makes sendto return 0, so the check is for not negative rather than
        // for a positive count.
        for (const auto& r : replies) {
            ASSERT_GE(sendto(dev, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from),
                             sizeof(from)),
                      0);
        }
        ASSERT_TRUE(found.waitCount(1));
        // A reply filling the whole datagram still reads as a terminated text.
        std::vector<uint8_t> full(1400, 'A');
        // Only the 4 head bytes come from Reply; the rest is 'A' with no zero byte anywhere. The
        // text can therefore end properly only if the receiving side terminates it, giving 1400 -
        // 4 - 88 = 1308 characters.
        memcpy(full.data(), Reply(0x0801, 307, "").data(), 4);
        ASSERT_GE(sendto(dev, full.data(), full.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         sizeof(from)),
                  0);
        ASSERT_TRUE(found.waitCount(2));
    }
    close(dev);
    std::lock_guard<std::mutex> g(found.mu);
    // The exact count is what proves the three bad datagrams were dropped: any of them would have
    // added an entry ahead of the later replies.
    ASSERT_EQ(found.ids.size(), 2u);
    EXPECT_EQ(found.ids[0], "GOOD");
    EXPECT_EQ(found.ids[1], std::string(1400 - 4 - 88, 'A'));
}

TEST(LanSearch, ExportsFindEverySimulatedDevice) {
    ASSERT_TRUE(kLoopbackBroadcast);
    EXPECT_EQ(device_broadcast_search(&Found::On, nullptr), 0);  // before initialisation
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child's standard output becomes the pipe, and both original descriptors are closed once
    // duplicated. If exec fails, _exit leaves without running the parent's exit handlers or
    // flushing its copied output buffers.
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The number always has four digits, from 1000 to 9999: pid 12345 gives 3345 + 1000, so
        // the prefix is VL4345.
        std::string prefix = "VL" + std::to_string(1000 + getpid() % 9000);
        execl(DEVSIM_PATH, "devsim", "--count", "3", "--id-prefix", prefix.c_str(),
              "--lan-search-port", "-1", "--no-stdin", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to give up its write end; otherwise fgets would never see end of file if the
    // simulator died before printing "ready".
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    int port = 0;
    std::set<std::string> expected;
    bool ready = false;
    while (!ready && fgets(line, sizeof(line), f) != nullptr) {
        std::string l(line);
        ready = l.rfind("ready", 0) == 0;
        if (l.rfind("lan-search udp ", 0) == 0) {
            // 15 is the length of "lan-search udp ", so atoi starts at the port number.
            port = atoi(l.c_str() + 15);
        } else if (!ready && l.find(" p2p=") != std::string::npos) {
            expected.insert(l.substr(0, l.find(' ')));
        }
    }
    ASSERT_TRUE(ready);
    ASSERT_GT(port, 0);
    ASSERT_EQ(expected.size(), 3u);

    Found found;
    ASSERT_EQ(device_broadcast_InitializationEx(port), 1);
    EXPECT_EQ(device_broadcast_InitializationEx(port + 1), 1);  // keeps the first object
    ASSERT_EQ(device_broadcast_search(&Found::On, &found), 4);
    // An EXPECT, so that a timeout still reaches the shutdown and the reaping of the child below.
    EXPECT_TRUE(found.waitCount(3));
    EXPECT_EQ(device_broadcast_unInitialization(), 1);
    EXPECT_EQ(device_broadcast_search(&Found::On, &found), 0);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fclose(f);
    std::lock_guard<std::mutex> g(found.mu);
    // Sets ignore the order of the replies and repeated ones; a missing or foreign id still makes
    // them differ.
    std::set<std::string> got(found.ids.begin(), found.ids.end());
    EXPECT_EQ(got, expected);
}

}  // namespace
