// Channels of one session: isolation under flow control, buffer counts, partial reads, and
// data that outlives a remote close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

constexpr int kWindowBytes = 4 * 1024 * 1024;  // the transport's receive window per channel
// The most that one channel may hold unsent. The tests work out from it when a write must be
// refused.
constexpr int kSendCapBytes = PPPP_SEND_BUFFER_CAP_BYTES;

// One device and one connected client session, with both handles.
class PpppChannels : public ::testing::Test {
  protected:
    void SetUp() override {
        pppptest::useLoopbackEnvironment();
        // Starts from an uninitialised library, whatever ran earlier in this process.
        PPPP_DeInitialize();
        ASSERT_EQ(PPPP_Initialize(""), 0);
        std::string id = pppptest::uniqueId("CHAN");
        // The device has to be up before the client searches for it, and the accept then yields
        // the device's handle for the same session. Bytes written on client_ are read on server_
        // and the other way round.
        device_ = PPPP_Device_Start(id.c_str(), nullptr);
        ASSERT_GT(device_, 0);
        client_ = PPPP_Connect(id.c_str(), 1, 0);
        ASSERT_GT(client_, 0);
        PPPP_AcceptInfo info{};
        server_ = PPPP_Device_Accept(device_, 5000, &info);
        ASSERT_GT(server_, 0);
        EXPECT_EQ(info.lanSearch, 1);
    }
    void TearDown() override {
        // The results are ignored on purpose: a test may already have closed a handle, and closing
        // it again just returns an error. Sessions are closed before the device that they belong
        // to.
        PPPP_ForceClose(client_);
        PPPP_ForceClose(server_);
        PPPP_Device_Stop(device_);
        PPPP_DeInitialize();
    }

    // Polls a buffer count until it matches or the deadline passes; returns the last value.
    static uint32_t waitCount(int session, uint8_t channel, bool unsent, uint32_t want) {
        uint32_t v = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            uint32_t u = 0, r = 0;
            if (PPPP_Check_Buffer(session, channel, &u, &r) != 0) {
                // No test expects this value, so a failed query fails the caller's comparison
                // instead of passing as a count of 0.
                return UINT32_MAX;
            }
            v = unsent ? u : r;
            if (v == want) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        // After a time-out the last count goes back to the caller, whose failure message then
        // shows how far it got.
        return v;
    }

    // The period of 251 does not divide the 64 KiB write size, so successive pieces start
    // differently: offset 0 gives 0 and offset 65536 gives 175. A lost or repeated piece therefore
    // breaks the comparison.
    static char pattern(size_t i) { return static_cast<char>((i * 7) % 251); }

    // Stays at -1 until SetUp gets that far. TearDown runs even after a failed SetUp and then
    // passes these values on.
    int device_ = -1, client_ = -1, server_ = -1;
};

TEST_F(PpppChannels, StalledChannelNeverBlocksCommands) {
    constexpr size_t kTotal = 10 * 1024 * 1024;
    constexpr int kPiece = 64 * 1024;
    std::vector<char> piece(kPiece);
    // Nobody reads channel 1: the device's writes fill its buffer up to the cap, then are
    // refused whole.
    size_t accepted = 0;
    while (accepted < kTotal) {
        for (int i = 0; i < kPiece; ++i) {
            piece[i] = pattern(accepted + i);
        }
        // A write takes the whole piece or nothing. A refused piece does not advance accepted, so
        // the writer below can resume at exactly this offset.
        int r = PPPP_Write(server_, 1, piece.data(), kPiece);
        if (r == ERROR_PPPP_REMOTE_SITE_BUFFER_FULL) {
            break;
        }
        ASSERT_EQ(r, kPiece);
        accepted += kPiece;
    }
    // A refusal is right only when one more piece would not fit, hence the lower bound. The upper
    // bound shows that the loop ended by a refusal and not by running out of data.
    EXPECT_GE(accepted, static_cast<size_t>(kSendCapBytes - kPiece));
    EXPECT_LT(accepted, kTotal);

    // Commands still flow both ways.
    for (int round = 0; round < 3; ++round) {
        std::string cmd = "get_params.cgi?round=" + std::to_string(round);
        ASSERT_EQ(PPPP_Write(client_, 0, cmd.data(), int(cmd.size())), int(cmd.size()));
        std::string got(cmd.size(), '\0');
        // size is both the request and the result, so it is set again before each read.
        int size = int(got.size());
        ASSERT_EQ(PPPP_Read(server_, 0, got.data(), &size, 5000), 0);
        ASSERT_EQ(got, cmd);
        ASSERT_EQ(PPPP_Write(server_, 0, cmd.data(), int(cmd.size())), int(cmd.size()));
        size = int(got.size());
        ASSERT_EQ(PPPP_Read(client_, 0, got.data(), &size, 5000), 0);
    }
    // The reader holds at most its window; the rest waits unsent at the device.
    EXPECT_EQ(waitCount(client_, 1, false, kWindowBytes), uint32_t(kWindowBytes));
    EXPECT_EQ(waitCount(server_, 1, true, uint32_t(accepted - kWindowBytes)),
              uint32_t(accepted - kWindowBytes));

    // Now read everything while the device writes the rest, pacing by its unsent count.
    auto writer = std::async(std::launch::async, [&] {
        // Continues where the first loop was refused, so the pattern runs on without a gap.
        size_t sent = accepted;
        std::vector<char> p(kPiece);
        while (sent < kTotal) {
            uint32_t unsent = 0;
            if (PPPP_Check_Buffer(server_, 1, &unsent, nullptr) != 0) {
                return false;
            }
            // Waits until a whole piece fits under the cap. This thread is the only writer on
            // channel 1, so the unsent count can only fall between the check and the write, and a
            // refusal below is a real failure.
            if (unsent > kSendCapBytes - kPiece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (int i = 0; i < kPiece; ++i) {
                p[i] = pattern(sent + i);
            }
            if (PPPP_Write(server_, 1, p.data(), kPiece) != kPiece) {
                return false;
            }
            sent += kPiece;
        }
        return true;
    });
    // Not a multiple of the 64 KiB pieces, so reads cut across the boundaries of the writes.
    std::vector<char> in(100000);
    size_t got = 0;
    bool intact = true;
    while (got < kTotal) {
        // The last read asks only for what is left; a full request would wait for bytes that never
        // come. With full reads that is 104 times 100000 bytes and then 85760.
        int size = static_cast<int>(std::min(in.size(), kTotal - got));
        int r = PPPP_Read(client_, 1, in.data(), &size, 5000);
        ASSERT_TRUE(r == 0 || r == ERROR_PPPP_TIME_OUT) << r;
        // A time-out with some bytes is progress, but five seconds without a single one means that
        // the channel did not recover from the stall.
        ASSERT_GT(size, 0) << "stalled at " << got;
        // Comparing stops at the first wrong byte, but reading goes on, because the writer can
        // finish only if its data is drained.
        for (int i = 0; i < size && intact; ++i) {
            intact = in[i] == pattern(got + i);
        }
        got += size;
    }
    EXPECT_TRUE(writer.get());
    EXPECT_TRUE(intact);
    EXPECT_EQ(waitCount(client_, 1, false, 0), 0u);
}

TEST_F(PpppChannels, OneReadLargerThanTheWindow) {
    // 12595257 bytes, sent as 192 pieces of 64 KiB and one of 12345. The total exceeds the window,
    // so the read must take bytes out while more arrive; waiting for all of them to be buffered
    // first would never end.
    const int total = 3 * kWindowBytes + 12345;
    auto writer = std::async(std::launch::async, [&] {
        std::vector<char> p(64 * 1024);
        for (int sent = 0; sent < total;) {
            int n = std::min<int>(int(p.size()), total - sent);
            for (int i = 0; i < n; ++i) {
                p[i] = pattern(size_t(sent + i));
            }
            int r = PPPP_Write(server_, 4, p.data(), n);
            // This writer paces itself by refusals instead of counts: nothing of a refused piece
            // was taken, so the same piece is built and tried again.
            if (r == ERROR_PPPP_REMOTE_SITE_BUFFER_FULL) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (r != n) {
                return false;
            }
            sent += n;
        }
        return true;
    });
    std::vector<char> in(total);
    int size = total;
    ASSERT_EQ(PPPP_Read(client_, 4, in.data(), &size, 20000), 0);
    EXPECT_EQ(size, total);
    EXPECT_TRUE(writer.get());
    // Keeps the offset of the first wrong byte, so a failure tells where the stream broke.
    int firstBad = -1;
    for (int i = 0; i < total && firstBad < 0; ++i) {
        if (in[i] != pattern(size_t(i))) {
            firstBad = i;
        }
    }
    EXPECT_EQ(firstBad, -1);
}

TEST_F(PpppChannels, BufferCountsAndPartialReads) {
    std::string data(1000, 'a');
    ASSERT_EQ(PPPP_Write(client_, 2, data.data(), 1000), 1000);
    EXPECT_EQ(waitCount(client_, 2, true, 0), 0u);
    EXPECT_EQ(waitCount(server_, 2, false, 1000), 1000u);
    // Preset to a value other than 0, so the zeros below prove that the call filled them in.
    uint32_t unsent = 7, unread = 7;
    ASSERT_EQ(PPPP_Check_Buffer(server_, 3, &unsent, &unread), 0);  // other channels untouched
    EXPECT_EQ(unsent, 0u);
    EXPECT_EQ(unread, 0u);
    EXPECT_EQ(PPPP_Check_Buffer(server_, 6, &unsent, &unread), ERROR_PPPP_INVALID_PARAMETER);

    char buf[2000];
    // Less than what has arrived: the read returns 0 with 400 bytes and leaves the other 600 for
    // the next one.
    int size = 400;
    ASSERT_EQ(PPPP_Read(server_, 2, buf, &size, 0), 0);
    EXPECT_EQ(size, 400);
    EXPECT_EQ(waitCount(server_, 2, false, 600), 600u);
    // More asked than there is: the bytes that came, and a time-out.
    size = 2000;
    EXPECT_EQ(PPPP_Read(server_, 2, buf, &size, 100), ERROR_PPPP_TIME_OUT);
    EXPECT_EQ(size, 600);
    size = 10;
    // On an empty channel a wait of 0 returns at once, and size is set to 0 instead of keeping the
    // request.
    EXPECT_EQ(PPPP_Read(server_, 2, buf, &size, 0), ERROR_PPPP_TIME_OUT);
    EXPECT_EQ(size, 0);

    // Each row has one wrong argument and is otherwise valid, so the error can come only from that
    // argument.
    struct Bad {
        const char* what;
        int session;
        uint8_t channel;
        char* data;
        int size;
    } bad[] = {
        {"channel 6", server_, 6, buf, 10},
        {"null buffer", server_, 0, nullptr, 10},
        {"zero size", server_, 0, buf, 0},
        {"negative size", server_, 0, buf, -5},
    };
    for (const Bad& b : bad) {
        // PPPP_Read takes the size by pointer, so it gets a copy and the table stays as it is for
        // the write.
        int n = b.size;
        EXPECT_EQ(PPPP_Read(b.session, b.channel, b.data, &n, 0), ERROR_PPPP_INVALID_PARAMETER)
            << b.what;
        // The zero-size row is checked for reads only.
        if (b.size != 0) {
            EXPECT_EQ(PPPP_Write(b.session, b.channel, b.data, b.size),
                      ERROR_PPPP_INVALID_PARAMETER)
                << b.what;
        }
    }
    EXPECT_EQ(PPPP_Read(server_, 0, buf, nullptr, 0), ERROR_PPPP_INVALID_PARAMETER);
    // One byte over the cap could never fit, even into an empty buffer. It is therefore a wrong
    // parameter and not "buffer full", which would tell the caller to try again.
    std::vector<char> huge(kSendCapBytes + 1);
    EXPECT_EQ(PPPP_Write(server_, 1, huge.data(), int(huge.size())), ERROR_PPPP_INVALID_PARAMETER);
}

// Readers on several channels of one session take turns reading the socket: each must get its
// own bytes, in order, whoever of them (or the transport's own thread) read them off the wire,
// while the other side answers on the same channels at once.
TEST_F(PpppChannels, ConcurrentReadersOnSeveralChannelsEachGetTheirOwnBytes) {
    constexpr int kChannels = 3;
    constexpr int kRounds = 300;
    // Returns the round in which it failed, or kRounds, so the main thread can compare and report
    // for all threads. Each read asks for 64 bytes, exactly one message of ask, which keeps the
    // rounds in step.
    auto echo = [&](uint8_t ch) {
        return std::async(std::launch::async, [this, ch] {
            for (int round = 0; round < kRounds; ++round) {
                char buf[64];
                int size = sizeof buf;
                if (PPPP_Read(server_, ch, buf, &size, 5000) != 0 ||
                    PPPP_Write(server_, ch, buf, size) != size) {
                    return round;
                }
            }
            return kRounds;
        });
    };
    auto ask = [&](uint8_t ch) {
        return std::async(std::launch::async, [this, ch] {
            for (int round = 0; round < kRounds; ++round) {
                char out[64], in[64];
                for (int i = 0; i < 64; ++i) {
                    // In the same round the channels start 61 apart, at 0, 61 and 122 in round 0,
                    // so bytes delivered to the wrong channel do not match.
                    out[i] = static_cast<char>(ch * 61 + round + i);
                }
                int size = sizeof in;
                if (PPPP_Write(client_, ch, out, 64) != 64 ||
                    PPPP_Read(client_, ch, in, &size, 5000) != 0 || size != 64 ||
                    std::memcmp(in, out, 64) != 0) {
                    return round;
                }
            }
            return kRounds;
        });
    };
    std::vector<std::future<int>> echoes, asks;
    // All six threads run at once, an asking and an echoing one for each channel. If one side
    // stops early, the other ends by its own read time-out, so the get calls below return.
    for (uint8_t ch = 0; ch < kChannels; ++ch) {
        echoes.push_back(echo(ch));
        asks.push_back(ask(ch));
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        EXPECT_EQ(asks[ch].get(), kRounds) << "channel " << ch;
        EXPECT_EQ(echoes[ch].get(), kRounds) << "channel " << ch;
    }
    // A reader that takes the socket and times out gives it back: the next one still gets in.
    char buf[8];
    int size = sizeof buf;
    EXPECT_EQ(PPPP_Read(client_, 4, buf, &size, 50), ERROR_PPPP_TIME_OUT);
    ASSERT_EQ(PPPP_Write(server_, 4, "12345678", 8), 8);
    size = sizeof buf;
    EXPECT_EQ(PPPP_Read(client_, 4, buf, &size, 5000), 0);
    EXPECT_EQ(std::string(buf, 8), "12345678");
}

TEST_F(PpppChannels, RemoteCloseLeavesArrivedDataReadable) {
    ASSERT_EQ(PPPP_Write(server_, 5, "last words", 10), 10);
    ASSERT_EQ(PPPP_Close(server_), 0);  // orderly: the queued bytes go out first
    char buf[32] = {};
    int size = 10;
    ASSERT_EQ(PPPP_Read(client_, 5, buf, &size, 5000), 0);
    EXPECT_EQ(std::string(buf, 10), "last words");
    size = 10;
    // The close is reported only after the arrived bytes have been read; until then the channel
    // still delivers.
    EXPECT_EQ(PPPP_Read(client_, 5, buf, &size, 5000), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(PPPP_Check(client_, nullptr), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    EXPECT_EQ(PPPP_Write(client_, 0, buf, 1), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    uint32_t unsent = 0;
    EXPECT_EQ(PPPP_Check_Buffer(client_, 0, &unsent, nullptr), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    // The caller's own close still succeeds once.
    EXPECT_EQ(PPPP_ForceClose(client_), 0);
    // A handle that the caller has closed gives its own error, distinct from the remote close seen
    // above. TearDown closes both handles once more and ignores that result.
    EXPECT_EQ(PPPP_ForceClose(client_), ERROR_PPPP_SESSION_CLOSED_CALLED);
}

}  // namespace
