// Two sessions joined by a socket pair whose buffers hold only a few kilobytes, so writers,
// readers, credit and the I/O threads keep meeting a full socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <vector>

#include "platform/pppp/Session.h"

using vantor::pppp::Session;

namespace {

struct SessionPair {
    std::unique_ptr<Session> a, b;
    SessionPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            return;
        }
        for (int fd : fds) {
            int small = 4096;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        Session::Params p;
        p.peerWindowBytes = Session::kReceiveWindowBytes;
        a = std::make_unique<Session>(fds[0], p);
        b = std::make_unique<Session>(fds[1], p);
        if (!a->start() || !b->start()) {
            a.reset();
            b.reset();
        }
    }
};

// Streams a patterned block from a to b, which echoes it in small reads as a device answering
// commands does; returns the bytes that came back intact and in order before a read stalled.
// The echo's reader owes credit just as its own replies fill the socket: that credit must
// still go out, or both ends stall a window short of the end.
size_t echoThrough(SessionPair& pair, size_t bytes) {
    constexpr size_t kAhead = 1u << 20;
    constexpr int kPiece = 64 << 10;
    auto echo = std::async(std::launch::async, [&] {
        std::vector<char> buf(4096);
        size_t echoed = 0;
        while (echoed < bytes) {
            int size = 1;
            if (pair.b->read(0, buf.data(), &size, 3000) != 0) {
                return;
            }
            uint32_t unread = 0;
            pair.b->checkBuffer(0, nullptr, &unread);
            int more = static_cast<int>(std::min<uint32_t>(unread, 4095));
            if (more > 0 && pair.b->read(0, buf.data() + 1, &more, 0) != 0) {
                return;
            }
            // Paced as the libraries' writers are: the send queue stays under its cap.
            int r;
            while ((r = pair.b->write(0, buf.data(), 1 + more)) ==
                   ERROR_PPPP_REMOTE_SITE_BUFFER_FULL) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (r != 1 + more) {
                return;
            }
            echoed += static_cast<size_t>(1 + more);
        }
    });
    std::vector<char> out(bytes), in(kPiece);
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>((i * 131 + 7) ^ (i >> 13));
    }
    size_t written = 0, got = 0;
    while (got < bytes) {
        if (written < bytes && written - got < kAhead) {
            int n = static_cast<int>(std::min<size_t>(kPiece, bytes - written));
            if (pair.a->write(0, out.data() + written, n) != n) {
                break;
            }
            written += static_cast<size_t>(n);
            continue;
        }
        int size = static_cast<int>(std::min<size_t>(kPiece, written - got));
        // A healthy transfer never waits seconds for the next bytes.
        int r = pair.a->read(0, in.data(), &size, 3000);
        if (std::memcmp(in.data(), out.data() + got, static_cast<size_t>(size)) != 0) {
            break;
        }
        got += static_cast<size_t>(size);
        if (r != 0) {
            break;
        }
    }
    pair.a->close(false);
    pair.b->close(false);
    echo.get();
    return got;
}

// Several pairs at once on a small machine, so writes are cut short, handed to the I/O thread
// and credit meets a full socket all the time; every byte still comes back, in order, without
// a read waiting seconds.
TEST(PpppSession, EchoesThroughFullSocketsNeverStall) {
    constexpr size_t kBytes = 4u << 20;
    constexpr int kPairs = 6;
    std::vector<std::unique_ptr<SessionPair>> pairs;
    for (int i = 0; i < kPairs; ++i) {
        pairs.push_back(std::make_unique<SessionPair>());
        ASSERT_TRUE(pairs.back()->a && pairs.back()->b);
    }
    std::vector<std::future<size_t>> runs;
    for (auto& p : pairs) {
        runs.push_back(std::async(std::launch::async, [&p] { return echoThrough(*p, kBytes); }));
    }
    for (int i = 0; i < kPairs; ++i) {
        EXPECT_EQ(runs[static_cast<size_t>(i)].get(), kBytes) << "pair " << i;
    }
}

// Two bulk streams on two channels in pieces of every size, each read in large pieces of other
// sizes: readers take payload straight from the socket and run into frame ends, the next
// frame's head and the other channel's frames in the same read. Every byte arrives, in order,
// on its own channel.
TEST(PpppSession, BulkReadersAcrossFrameEndsKeepEachChannelsBytes) {
    constexpr size_t kBytes = 6u << 20;
    SessionPair pair;
    ASSERT_TRUE(pair.a && pair.b);
    auto pattern = [](uint8_t channel, size_t i) {
        return static_cast<char>((i * 131 + channel * 29) ^ (i >> 11));
    };
    auto reader = [&](uint8_t channel) {
        std::mt19937 rng(channel);
        std::vector<char> in(300 << 10);
        size_t got = 0;
        while (got < kBytes) {
            int size = static_cast<int>(std::min<size_t>(
                std::uniform_int_distribution<size_t>(16 << 10, in.size())(rng), kBytes - got));
            int r = pair.b->read(channel, in.data(), &size, 3000);
            for (int k = 0; k < size; ++k) {
                if (in[static_cast<size_t>(k)] != pattern(channel, got)) {
                    return got;
                }
                ++got;
            }
            if (r != 0) {
                break;
            }
        }
        return got;
    };
    auto one = std::async(std::launch::async, reader, uint8_t{1});
    auto two = std::async(std::launch::async, reader, uint8_t{2});
    std::mt19937 rng(7);
    std::vector<char> piece(200 << 10);
    size_t written[2] = {0, 0};
    while (written[0] < kBytes || written[1] < kBytes) {
        for (uint8_t channel : {uint8_t{1}, uint8_t{2}}) {
            size_t& w = written[channel - 1];
            size_t n = std::min<size_t>(std::uniform_int_distribution<size_t>(1, piece.size())(rng),
                                        kBytes - w);
            if (n == 0) {
                continue;
            }
            for (size_t k = 0; k < n; ++k) {
                piece[k] = pattern(channel, w + k);
            }
            int r;
            while ((r = pair.a->write(channel, piece.data(), static_cast<int>(n))) ==
                   ERROR_PPPP_REMOTE_SITE_BUFFER_FULL) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ASSERT_EQ(r, static_cast<int>(n));
            w += n;
        }
    }
    EXPECT_EQ(one.get(), kBytes);
    EXPECT_EQ(two.get(), kBytes);
    pair.a->close(false);
    pair.b->close(false);
}

}  // namespace
