// Two ICE bridges on loopback, as the client and the device hold them: the plain ends carry
// bytes both ways, a peer whose certificate is not the one named in signalling is refused, and
// a wait for the connection ends when the connect is cancelled.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "PPPP_API.h"
#include "platform/pppp/IceBridge.h"
#include "platform/pppp/StunProbe.h"

using vantor::pppp::IceBridge;

namespace {

// Bridges wind down on threads of their own after a test ends; the process waits for them, so
// their per-thread state is freed before it exits rather than reported as a leak.
class BridgesEnd : public ::testing::Environment {
  public:
    void TearDown() override { EXPECT_TRUE(vantor::pppp::IceBridge::waitAllEnded(5000)); }
};
[[maybe_unused]] const auto* const kBridgesEnd =
    ::testing::AddGlobalTestEnvironment(new BridgesEnd);

struct Pair {
    std::shared_ptr<IceBridge> client, device;
    IceBridge::Description clientDesc, deviceDesc;

    bool setUp(const std::string& address = "127.0.0.1") {
        IceBridge::Config c;
        c.localAddresses = {address};
        c.controlling = true;
        client = IceBridge::start(c);
        c.controlling = false;
        device = IceBridge::start(c);
        return client && device && client->localDescription(5000, -1, &clientDesc) &&
               device->localDescription(5000, -1, &deviceDesc);
    }
};

bool sendAll(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

std::string readSome(int fd, size_t n) {
    std::string out;
    while (out.size() < n) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            break;
        }
        char buf[4096];
        ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

TEST(IceBridge, PlainEndsCarryBytesBothWaysOverPinnedTls) {
    Pair p;
    ASSERT_TRUE(p.setUp());
    ASSERT_TRUE(p.client->setRemote(p.deviceDesc));
    ASSERT_TRUE(p.device->setRemote(p.clientDesc));
    IceBridge::Path cp, dp;
    int ce = 0, de = 0;
    int dfd = -1;
    std::thread t([&] { dfd = p.device->waitConnected(10000, -1, -1, &dp, &de); });
    int cfd = p.client->waitConnected(10000, -1, -1, &cp, &ce);
    t.join();
    ASSERT_GE(cfd, 0) << ce;
    ASSERT_GE(dfd, 0) << de;
    EXPECT_FALSE(cp.relayed);
    std::string big(200 * 1024, 'x');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    std::thread w([&] { sendAll(cfd, big); });
    EXPECT_TRUE(readSome(dfd, big.size()) == big);
    w.join();
    ASSERT_TRUE(sendAll(dfd, "answer"));
    EXPECT_EQ(readSome(cfd, 6), "answer");
    // Closing one plain end ends the other.
    ::close(cfd);
    EXPECT_EQ(readSome(dfd, 1), "");
    ::close(dfd);
}

// Over IPv6 the path's ends, too large for the session information's sockaddr_in fields,
// are reported by family and port (libnice would write a whole sockaddr_in6 there).
TEST(IceBridge, AnIpv6PathIsReportedByFamilyAndPort) {
    int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 lo{};
    lo.sin6_family = AF_INET6;
    lo.sin6_addr = in6addr_loopback;
    const bool haveV6 =
        probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&lo), sizeof lo) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    if (!haveV6) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    Pair p;
    ASSERT_TRUE(p.setUp("::1"));
    ASSERT_TRUE(p.client->setRemote(p.deviceDesc));
    ASSERT_TRUE(p.device->setRemote(p.clientDesc));
    IceBridge::Path cp, dp;
    int ce = 0, de = 0;
    int dfd = -1;
    std::thread t([&] { dfd = p.device->waitConnected(10000, -1, -1, &dp, &de); });
    int cfd = p.client->waitConnected(10000, -1, -1, &cp, &ce);
    t.join();
    ASSERT_GE(cfd, 0) << ce;
    ASSERT_GE(dfd, 0) << de;
    EXPECT_EQ(cp.local.sin_family, AF_INET6);
    EXPECT_EQ(cp.remote.sin_family, AF_INET6);
    EXPECT_NE(cp.remote.sin_port, 0);
    EXPECT_EQ(cp.remote.sin_addr.s_addr, 0u);
    EXPECT_FALSE(cp.relayed);
    EXPECT_EQ(cp.relayTransport, IceBridge::RelayTransport::kNone);
    ASSERT_TRUE(sendAll(cfd, "over v6"));
    EXPECT_EQ(readSome(dfd, 7), "over v6");
    ::close(cfd);
    ::close(dfd);
}

TEST(IceBridge, PeerWithAnotherCertificateIsRefused) {
    Pair p;
    ASSERT_TRUE(p.setUp());
    IceBridge::Description forged = p.clientDesc;
    forged.fingerprint = std::string(64, 'a');  // what a man in the middle would have to match
    ASSERT_TRUE(p.client->setRemote(p.deviceDesc));
    ASSERT_TRUE(p.device->setRemote(forged));
    IceBridge::Path cp, dp;
    int ce = 0, de = 0;
    int dfd = -1;
    std::thread t([&] { dfd = p.device->waitConnected(10000, -1, -1, &dp, &de); });
    int cfd = p.client->waitConnected(10000, -1, -1, &cp, &ce);
    t.join();
    EXPECT_LT(dfd, 0);
    EXPECT_EQ(de, ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE);
    // TLS 1.3 lets the client finish its side first; no session can start on it, because the
    // stage-1 hello would need the device's end, which never exists.
    if (cfd >= 0) {
        ::close(cfd);
    }
}

// A connect broken while ICE checks are still running (the peer never answers them) ends its
// wait with the cancel, not with a time-out or a failure long after.
TEST(IceBridge, CancelEndsTheWaitForTheConnection) {
    Pair p;
    ASSERT_TRUE(p.setUp());
    IceBridge::Description silent = p.deviceDesc;
    for (std::string& c : silent.candidates) {
        // Same candidates, at a port nobody listens on: checks go unanswered.
        const size_t port = c.find(" typ ");
        ASSERT_NE(port, std::string::npos);
        const size_t before = c.rfind(' ', port - 1);
        c = c.substr(0, before + 1) + "9" + c.substr(port);
    }
    ASSERT_TRUE(p.client->setRemote(silent));
    const int cancel = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(cancel, 0);
    const uint64_t one = 1;
    ASSERT_EQ(::write(cancel, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    IceBridge::Path path;
    int error = 0;
    EXPECT_EQ(p.client->waitConnected(30000, cancel, -1, &path, &error), -1);
    EXPECT_EQ(error, IceBridge::kCancelled);
    ::close(cancel);
    p.client->abandon();
    p.device->abandon();
}

}  // namespace

namespace {

// A STUN server on loopback (127.0.0.1, or ::1) that answers each binding request once with a
// success header, either echoing the transaction ID or (a liar) with another one; silent ones
// never answer.
class FakeStun {
  public:
    enum class Kind { kAnswers, kSilent, kWrongTransaction };
    explicit FakeStun(Kind kind, int family = AF_INET)
        : fd_(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)), family_(family) {
        sockaddr_in6 a{};  // large enough for either
        socklen_t len = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (family == AF_INET6) {
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin6_port);  // sin_port sits at the same offset
        if (kind == Kind::kSilent) {
            return;
        }
        thread_ = std::thread([this, kind] {
            for (int i = 0; i < 8 && !stop_; ++i) {  // bounded: a few requests per test
                struct pollfd p = {fd_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) {
                    continue;
                }
                uint8_t buf[64];
                sockaddr_in6 from{};
                socklen_t fl = sizeof from;
                ssize_t n =
                    ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n < 20) {
                    continue;
                }
                buf[0] = 0x01;
                buf[1] = 0x01;
                if (kind == Kind::kWrongTransaction) {
                    buf[10] ^= 0xff;
                }
                ::sendto(fd_, buf, 20, 0, reinterpret_cast<sockaddr*>(&from), fl);
            }
        });
    }
    ~FakeStun() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(fd_);
    }
    std::pair<std::string, uint16_t> server() const {
        return {family_ == AF_INET6 ? "::1" : "127.0.0.1", port_};
    }
    bool bound() const { return bound_; }

  private:
    int fd_;
    int family_;
    bool bound_ = false;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST(StunProbe, PicksTheFirstServerThatAnswers) {
    using vantor::pppp::StunProbe;
    FakeStun silent(FakeStun::Kind::kSilent), live(FakeStun::Kind::kAnswers),
        liar(FakeStun::Kind::kWrongTransaction), silent2(FakeStun::Kind::kSilent);
    EXPECT_EQ(StunProbe::firstAnswering({silent.server(), live.server()}, 400), live.server());
    // An answer that is not to our request does not count; nobody answering leaves the first.
    EXPECT_EQ(StunProbe::firstAnswering({silent2.server(), liar.server()}, 300), silent2.server());
}

// Relays named by IPv6 address are asked over IPv6 beside the IPv4 ones, whichever comes first
// in the list.
TEST(StunProbe, AsksIpv6ServersBesideIpv4Ones) {
    using vantor::pppp::StunProbe;
    FakeStun live6(FakeStun::Kind::kAnswers, AF_INET6), silent6(FakeStun::Kind::kSilent, AF_INET6);
    if (!live6.bound() || !silent6.bound()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    FakeStun silent4(FakeStun::Kind::kSilent), live4(FakeStun::Kind::kAnswers);
    EXPECT_EQ(StunProbe::firstAnswering({silent4.server(), live6.server()}, 400), live6.server());
    EXPECT_EQ(StunProbe::firstAnswering({silent6.server(), live4.server()}, 400), live4.server());
}
