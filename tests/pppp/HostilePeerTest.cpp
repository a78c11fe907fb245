// A device facing a client that does not follow the protocol: it refuses what it must and
// ends only that session, whatever the bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/pppp/pppp_wire.h"

using namespace vantor::pppp;

namespace {

// Acts as a misbehaving client, writing raw bytes to a device's TCP port and judging the outcome
// from both ends: the ack on the socket and the session handle the device hands out. Each test
// runs against its own device under a fresh ID, and the helpers share that device's handle. The
// order matters: a hello goes out, its ack is read, the session is accepted, and only then can a
// bad frame reach an established session.
class PpppHostilePeer : public ::testing::Test {
  protected:
    void SetUp() override {
        pppptest::useLoopbackEnvironment();
        id_ = pppptest::uniqueId("HOSTILE");
        device_ = PPPP_Device_Start(id_.c_str(), nullptr);
        ASSERT_GT(device_, 0);
    }
    void TearDown() override { PPPP_Device_Stop(device_); }

    // A raw TCP connection to the device's session port.
    int dial() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(PPPP_Device_Port(device_)));
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }

    // The version is patched in after encoding, so everything else in the hello stays well formed
    // and a refusal can only come from the version or the ID. Just the low byte, at offset 4, is
    // replaced.
    static std::vector<uint8_t> hello(const char* id, uint16_t version) {
        Hello h;
        h.lanSearch = 1;
        h.windowBytes = kMinWindowBytes;
        std::strncpy(h.deviceId, id, kDeviceIdMaxChars);
        std::vector<uint8_t> out(kHelloBytes);
        encodeHello(h, out.data());
        out[4] = static_cast<uint8_t>(version);
        return out;
    }

    // Reads the hello-ack; returns its status, or -1 when the device just closed.
    static int ackStatus(int fd) {
        uint8_t buf[kHelloAckBytes];
        size_t have = 0;
        while (have < sizeof buf) {
            struct pollfd p = {fd, POLLIN, 0};
            // The 5 second limit applies to each wait, not to the whole ack. A silent device gives
            // -2, so it can't pass for the -1 that the garbage case expects.
            if (poll(&p, 1, 5000) != 1) {
                return -2;
            }
            ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
            if (n <= 0) {
                return -1;
            }
            have += static_cast<size_t>(n);
        }
        // The status is little-endian: bytes 0x02 0x01 would read as 0x0102, or 258.
        return buf[6] | (buf[7] << 8);
    }

    // Waits until the session's reads fail with something other than a time-out.
    static int waitForEnd(int session) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int r = ERROR_PPPP_TIME_OUT;
        // Short 100 ms reads let the loop recheck its deadline. A session that outlives the 10
        // seconds returns the time-out code, which fails the caller's comparison.
        while (r == ERROR_PPPP_TIME_OUT && std::chrono::steady_clock::now() < deadline) {
            char c;
            int size = 1;
            r = PPPP_Read(session, 0, &c, &size, 100);
        }
        return r;
    }

    std::string id_;
    int device_ = -1;
};

TEST_F(PpppHostilePeer, HandshakeRefusals) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;  // expected ack status, -1 = closed without an answer
    } cases[] = {
        {"other device ID", hello("SOMEONE-ELSE", kWireVersion), kHelloUnknownId},
        {"future version", hello(id_.c_str(), kWireVersion + 1), kHelloBadVersion},
        {"garbage", std::vector<uint8_t>(kHelloBytes, 0x5A), -1},
    };
    for (const Case& c : cases) {
        int fd = dial();
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), ssize_t(c.bytes.size()));
        EXPECT_EQ(ackStatus(fd), c.status) << c.what;
        close(fd);
    }
    // None of them produced a session.
    EXPECT_EQ(PPPP_Device_Accept(device_, 0, nullptr), ERROR_PPPP_TIME_OUT);
}

TEST_F(PpppHostilePeer, ProtocolViolationsEndOnlyThatSession) {
    uint8_t creditBeyondWindow[kFrameHeadBytes + 4] = {};
    encodeFrameHead(FrameHead{kFrameCredit, 2, 4}, creditBeyondWindow);
    creditBeyondWindow[kFrameHeadBytes] = 1;  // the sender already has the whole window
    // The length field, little-endian in the last four bytes, announces one byte that is never
    // sent, so the device has to refuse on the head alone.
    uint8_t channel9[kFrameHeadBytes] = {kFrameData, 9, 0, 0, 1, 0, 0, 0};
    // 0x40 in the top length byte is 0x40 << 24 = 1,073,741,824 bytes. Again only the head is
    // sent.
    uint8_t hugeFrame[kFrameHeadBytes] = {kFrameData, 0, 0, 0, 0, 0, 0, 0x40};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"credit beyond the window",
         {creditBeyondWindow, creditBeyondWindow + sizeof creditBeyondWindow}},
        {"channel 9", {channel9, channel9 + sizeof channel9}},
        {"1 GiB frame", {hugeFrame, hugeFrame + sizeof hugeFrame}},
    };
    for (const Case& c : cases) {
        int fd = dial();
        auto h = hello(id_.c_str(), kWireVersion);
        ASSERT_EQ(send(fd, h.data(), h.size(), 0), ssize_t(h.size()));
        ASSERT_EQ(ackStatus(fd), kHelloAccepted) << c.what;
        int session = PPPP_Device_Accept(device_, 5000, nullptr);
        ASSERT_GT(session, 0) << c.what;
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), ssize_t(c.bytes.size()));
        // The raw socket is still open here, so the closed-by-remote code comes from the device
        // ending the session, not from this test hanging up.
        EXPECT_EQ(waitForEnd(session), ERROR_PPPP_SESSION_CLOSED_REMOTE) << c.what;
        EXPECT_EQ(PPPP_ForceClose(session), 0);
        close(fd);
    }
    // The device itself is unharmed.
    ASSERT_EQ(PPPP_Initialize(""), 0);
    // Uses the same device handle that has just lost three sessions.
    int s = PPPP_Connect(id_.c_str(), 1, 0);
    EXPECT_GT(s, 0);
    int accepted = PPPP_Device_Accept(device_, 5000, nullptr);
    EXPECT_GT(accepted, 0);
    PPPP_ForceClose(s);
    PPPP_ForceClose(accepted);
    PPPP_DeInitialize();
}

}  // namespace
