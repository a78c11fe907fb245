/*
 * Exercises the command protocol in both directions without a network. On the send side a request
 * is added to a CommandQueue, taken out again the way the writer does it, and split into queue
 * entry, head and payload for checking. On the receive side the tests lay out heads and payloads
 * as one byte stream, and a fake read function hands it to CommandAnswerReader, which calls back
 * for the answers it accepts until a read error or a bad start code ends the run. Ciphered
 * payloads in both directions use the same fixed key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "TestTools.h"
#include "protocol/CmdHead.h"
#include "protocol/CommandAnswerReader.h"
#include "protocol/CommandFraming.h"
#include "protocol/CommandQueue.h"
#include "protocol/DebugOut.h"
#include "protocol/DeviceFamilies.h"
#include "protocol/IndeedRead.h"
#include "protocol/SessionCipher.h"

using namespace vantor;
using Bytes = std::vector<uint8_t>;

namespace {

// Eleven characters and five zeros make up the 16 bytes the cipher reads; the key has no
// terminator of its own.
const uint8_t kKey[16] = {'k', 'e', 'y', '-', 'o', 'f', '-', 't', 'e', 's', 't', 0, 0, 0, 0, 0};

Bytes textBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Takes one queued P2P request apart: entry, head, payload.
struct Queued {
    // The entry is the queue's own 20-byte record and never part of the packet; the 8-byte head
    // and the payload are what the packet consists of.
    CmdQueueEntry entry{};
    CmdHead head{};
    Bytes payload;
};

Queued takeQueued(CommandQueue& q) {
    Queued out;
    // As large as the whole ring, so no packet that fitted the queue can be dropped here for its
    // size.
    Bytes packet(kCommandQueueBytes);
    EXPECT_EQ(DequeuePacket(q, &out.entry, packet.data(), packet.size()), DequeueResult::kPacket);
    EXPECT_GE(out.entry.packetLen, sizeof(CmdHead));
    std::memcpy(&out.head, packet.data(), sizeof out.head);
    // packetLen includes the head, so the payload runs from the end of the head up to packetLen.
    out.payload.assign(packet.begin() + sizeof(CmdHead), packet.begin() + out.entry.packetLen);
    return out;
}

// The result keeps its zero padding, so callers have to pad the text they expect before comparing.
Bytes decipher(const Bytes& in) {
    Bytes out(CipherOutputBytes(in.size()));
    decrypt(kKey, in.data(), in.size(), out.data());
    return out;
}

}  // namespace

// The three payload forms, their padding, and the size limit.
TEST(Framing, RequestFormsAndLimits) {
    // A result counts everything stored in the ring: 20 bytes of entry, 8 of head, and the
    // payload. The empty handshake request is 16 bytes of marker and 64 of padded text, so 80 + 28
    // = 108. The largest plain request is 65508 bytes, as 65508 + 28 = 65536; padded to a multiple
    // of 64 it grows to 65536 and no longer fits.
    const struct {
        int cmdType;
        size_t len;
        int result;  // payload + 28, 0 = refused
        bool marker;
        bool ciphered;
    } cases[] = {
        {0, 0, 80 + 28, true, true},         // empty handshake request: one 64-byte block
        {0, 64, 16 + 128 + 28, true, true},  // 64 bytes pad to 128 (strictly greater)
        {0, 63, 16 + 64 + 28, true, true},
        {kStartCodeCiphered, 10, 64 + 28, false, true},
        {kStartCodePlain, 10, 10 + 28, false, false},
        {kStartCodePlain, kMaxCommandLen, 65536, false, false},  // fills the ring exactly
        {kStartCodePlain, kMaxCommandLen + 1, 0, false, false},
        {0, kMaxCommandLen, 0, true, true},  // 65 536 + 16 + 28 cannot fit the ring
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cmdType " + std::to_string(c.cmdType) + " len " + std::to_string(c.len));
        CommandQueue q;
        Bytes request(c.len);
        for (size_t i = 0; i < c.len; ++i) {
            request[i] = static_cast<uint8_t>('a' + i % 26);
        }
        int r = AddCommandToBuf(q, c.cmdType, kKey, nullptr, 0x2010, request.data(), c.len);
        ASSERT_EQ(r, c.result);
        if (r == 0) {
            // A refused request must leave no part of itself behind, or the writer would read the
            // remains as an entry.
            EXPECT_EQ(q.used(), 0u);
            continue;
        }
        Queued got = takeQueued(q);
        const size_t payloadLen = static_cast<size_t>(r) - 28;
        EXPECT_EQ(got.entry.reserved0 | got.entry.reserved1 | got.entry.reserved2, 0u);
        EXPECT_EQ(got.entry.cmd, 0x2010u);
        // The entry's length covers head and payload, while the head's own length, checked below,
        // covers the payload alone.
        EXPECT_EQ(got.entry.packetLen, payloadLen + 8);
        EXPECT_EQ(got.head.startcode, kStartCodePlain);  // requests are always marked plain
        EXPECT_EQ(got.head.cmd, 0x2010);
        EXPECT_EQ(got.head.len, payloadLen);
        EXPECT_EQ(got.head.lenHigh, 0);
        Bytes body = got.payload;
        if (c.marker) {
            EXPECT_EQ(std::string(body.begin(), body.begin() + 16), "  check_user.cgi");
            // The marker goes out in plain text ahead of the ciphered blocks, so it has to be
            // removed before deciphering; otherwise the blocks would start 16 bytes too early.
            body.erase(body.begin(), body.begin() + 16);
        }
        if (c.ciphered) {
            Bytes expected = request;
            // The padding is part of what is enciphered, so 10 bytes of request are expected back
            // as 64, the rest zeros.
            expected.resize(PaddedRequestBytes(c.len), 0);
            EXPECT_EQ(decipher(body), expected);
        } else {
            EXPECT_EQ(body, request);
        }
    }
}

TEST(Framing, RefusalsAreLoggedAndTcpFormIsBare) {
    testtools::LogCapture log;
    CommandQueue q;
    Bytes big(kMaxCommandLen + 1, 'x');
    EXPECT_EQ(AddCommandToBuf(q, kStartCodePlain, kKey, nullptr, 1, big.data(), big.size()), 0);
    EXPECT_TRUE(log.has("command large than MAX_COMMAND_LEN\n"));

    std::string req = "GET get_status.cgi?&loginuse=a&loginpas=b& HTTP/1.1\r\n\r\n";
    // The TCP form stores the 20-byte entry and then the request as it is, with no 8-byte head
    // between them.
    EXPECT_EQ(AddTcpCommandToBuf(q, 0x2002, req.data(), req.size()),
              static_cast<int>(req.size() + 20));
    CmdQueueEntry e{};
    Bytes packet(kWriterPacketBytes);
    ASSERT_EQ(DequeuePacket(q, &e, packet.data(), packet.size()), DequeueResult::kPacket);
    EXPECT_EQ(e.cmd, 0x2002u);
    EXPECT_EQ(e.packetLen, req.size());
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + e.packetLen), req);

    Bytes tcpMax(kTcpMaxCommandLen - 1, 'y');
    // This limit is exclusive: one byte less than kTcpMaxCommandLen plus the entry comes to 65536
    // and fills the ring exactly.
    EXPECT_EQ(AddTcpCommandToBuf(q, 1, tcpMax.data(), tcpMax.size()), 65536);
    // The ring is full at this point. Emptying it makes the length limit, and not a lack of space,
    // the reason for the next refusal.
    q.clear();
    EXPECT_EQ(AddTcpCommandToBuf(q, 1, big.data(), kTcpMaxCommandLen), 0);
    EXPECT_TRUE(log.has("command large than MAX_COMMAND_LEN"));
}

// The ring: all-or-nothing writes when full, wrapping, short reads, the writer's dequeue.
TEST(CommandQueueTest, FullWrapShortReadAndDequeue) {
    CommandQueue q(100);
    Bytes a(60, 'a'), b(50, 'b'), out(100);
    EXPECT_EQ(q.write(a.data(), a.size()), 60u);
    EXPECT_EQ(q.write(b.data(), b.size()), 0u);  // 110 > 100: nothing written
    EXPECT_EQ(q.used(), 60u);
    EXPECT_EQ(q.read(out.data(), 61), 0u);  // fewer stored than asked: nothing consumed
    EXPECT_EQ(q.read(out.data(), 40), 40u);
    // The first 60 bytes ended at offset 60, so 40 of these go to offsets 60 to 99 and the other
    // 10 to the start, where the read has just freed 40.
    EXPECT_EQ(q.write(b.data(), b.size()), 50u);  // wraps around the end
    EXPECT_EQ(q.read(out.data(), 70), 70u);
    // What comes out is the 20 'a' left from the first write and then all 50 'b', in order across
    // the wrap.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 70), [&] {
        Bytes e(20, 'a');
        e.insert(e.end(), 50, 'b');
        return e;
    }());
    // A queue reset to size 0 reports failure and then takes nothing, not even one byte; a later
    // reset to a real size makes it usable again.
    EXPECT_EQ(q.reset(0), 0);
    EXPECT_EQ(q.write(a.data(), 1), 0u);
    EXPECT_EQ(q.reset(kCommandQueueBytes), 1);

    // An entry announcing more than the queue holds: the writer clears everything.
    CmdQueueEntry bad{0, 7, 100, 0, 0};
    // This entry announces 100 bytes but 50 follow. With the length wrong there is no telling
    // where the next entry starts, so clearing the whole queue is the way back to a known state.
    q.write(&bad, sizeof bad);
    q.write(a.data(), 50);
    CmdQueueEntry e{};
    Bytes packet(kWriterPacketBytes);
    EXPECT_EQ(DequeuePacket(q, &e, packet.data(), packet.size()), DequeueResult::kCleared);
    EXPECT_EQ(q.used(), 0u);
    EXPECT_EQ(DequeuePacket(q, &e, packet.data(), packet.size()), DequeueResult::kEmpty);

    // A packet larger than the writer's buffer is dropped whole; the next one is intact.
    Bytes huge(kWriterPacketBytes + 100, 'h');
    ASSERT_GT(AddCommandToBuf(q, kStartCodePlain, kKey, nullptr, 1, huge.data(), huge.size()), 0);
    ASSERT_GT(AddCommandToBuf(q, kStartCodePlain, kKey, nullptr, 2, "ok", 2), 0);
    // A dropped packet must still be consumed to its last byte, or its payload would be taken for
    // the next entry.
    EXPECT_EQ(DequeuePacket(q, &e, packet.data(), packet.size()), DequeueResult::kDropped);
    EXPECT_EQ(DequeuePacket(q, &e, packet.data(), packet.size()), DequeueResult::kPacket);
    EXPECT_EQ(e.cmd, 2u);
    // The text starts at 8, behind the head.
    EXPECT_EQ(std::string(packet.begin() + 8, packet.begin() + 10), "ok");
}

// ---- receive side ----
namespace {

struct Msg {
    uint16_t startcode, cmd, len, lenHigh;
    Bytes payload;
};

// Lays out messages as the peer would send them. The length fields come from the table and not
// from the payload, so a row can announce whatever it needs to; where the reader goes on to
// another message, the row must supply exactly as many bytes as the head is taken to mean.
Bytes stream(const std::vector<Msg>& msgs) {
    Bytes s;
    for (const auto& m : msgs) {
        CmdHead h{m.startcode, m.cmd, m.len, m.lenHigh};
        // The head is copied as it lies in memory, so this relies on CmdHead having no gaps
        // between its fields.
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        s.insert(s.end(), p, p + sizeof h);
        s.insert(s.end(), m.payload.begin(), m.payload.end());
    }
    return s;
}

// The optional tail is a zero followed by junk, to show that the reader cuts the text at the first
// zero. For alias="cam"; with 10 it is 12 + 1 + 10 = 23 bytes, which encipher to the 32 given in
// the table.
Bytes enciphered(const std::string& text, size_t extraZeroesThenJunk = 0) {
    Bytes plain = textBytes(text);
    if (extraZeroesThenJunk > 0) {
        plain.push_back(0);
        plain.insert(plain.end(), extraZeroesThenJunk, 'J');
    }
    Bytes out(CipherOutputBytes(plain.size()));
    encrypt(kKey, plain.data(), plain.size(), out.data());
    return out;
}

// A transport that trickles the stream in small pieces with time-outs in between, then
// reports the session closed.
struct FakeChannel {
    Bytes data;
    size_t pos = 0;
    int calls = 0;
    int read(char* buf, int* size) {
        ++calls;
        // Once the data is used up, each further read reports the session closed, which is how a
        // run over a good stream ends.
        if (pos >= data.size()) {
            *size = 0;
            return -14;
        }
        int want = *size;
        // The piece size changes from call to call, so heads and payloads are split at many
        // different places.
        int give = std::min<int>({want, static_cast<int>(data.size() - pos), 7 + calls % 5000});
        if (calls % 3 == 0) {
            give = std::min(give, 3);  // a partial read that timed out
        }
        std::memcpy(buf, data.data() + pos, give);
        pos += give;
        *size = give;
        // A short read returns -3 although its bytes were delivered. The reader has to count them
        // before trying again; dropping them would shift everything that follows.
        return give == want ? 0 : -3;
    }
};

struct Answer {
    int cmd;
    Bytes data;
    bool operator==(const Answer& o) const { return cmd == o.cmd && data == o.data; }
};

}  // namespace

TEST(Framing, ReceiveTable) {
    // The first byte is 0, and so is byte 256. Treated as text this payload would come out empty,
    // so getting all 300 bytes back proves it was left raw.
    Bytes picture(300);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 13);
    }
    Bytes block1234(0x1234, 'p'), block11234(0x11234, 'q');
    // 0x31234 is 3 * 65536 + 0x1234, or 201268 bytes, matching a lenHigh of 3 with a len of
    // 0x1234.
    Bytes oversize(0x31234, 'o');
    // 70 000 bytes (0x6007 with lenHigh 1) that decipher to a text longer than 65 535 bytes.
    Bytes longCiphered = enciphered(std::string(70000, 'L'));
    // 70000 is 4375 whole cipher blocks, and the head gives it as 65536 + 4464.
    longCiphered.resize(70000);
    const Bytes okText = textBytes("result=0;");

    // Most rows put a good answer after the special one. It arrives intact only if the reader
    // consumed exactly the right number of bytes before it, which matters above all where an
    // answer is dropped.
    const struct {
        const char* name;
        std::vector<Msg> msgs;
        std::vector<Answer> answers;
        CommandAnswerReader::EndReason end;
        int lastCmdType;
    } cases[] = {
        {"len 0 head is consumed without an answer",
         {{0x0A01, 0x6001, 0, 0x0001, {}}, {0x0A01, 0x6002, 9, 0, okText}},
         {{0x6002, okText}},
         CommandAnswerReader::EndReason::kReadError,
         0x0A01},
        {"lenHigh 0x0100 keeps len; 0x0001 extends; ignored for 0x6001",
         {{0x0A01, 0x6007, 0x1234, 0x0100, block1234},
          {0x0A01, 0x6007, 0x1234, 0x0001, block11234},
          {0x0A01, 0x6001, 9, 0x0001, okText}},
         {{0x6007, block1234}, {0x6007, block11234}, {0x6001, okText}},
         CommandAnswerReader::EndReason::kReadError,
         0x0A01},
        {"0x6015 enciphered start code stays raw; others decipher to the first zero",
         {{0x0A02, 0x6015, 300, 0, picture},
          {0x0A02, 0x6002, 32, 0, enciphered("alias=\"cam\";", 10)}},
         {{0x6015, picture}, {0x6002, textBytes("alias=\"cam\";")}},
         CommandAnswerReader::EndReason::kReadError,
         0x0A02},
        {"bad start code ends the loop",
         {{0x0A01, 0x6002, 9, 0, okText}, {0x0B01, 0x6002, 9, 0, okText}},
         {{0x6002, okText}},
         CommandAnswerReader::EndReason::kBadStart,
         0x0A01},
        {"answers beyond the answer buffer are consumed and dropped",
         {{0x0A01, 0x6107, 0x1234, 0x0003, oversize}, {0x0A01, 0x6002, 9, 0, okText}},
         {{0x6002, okText}},
         CommandAnswerReader::EndReason::kReadError,
         0x0A01},
        {"deciphered text longer than 65 535 bytes is dropped",
         {{0x0A02, 0x6007, static_cast<uint16_t>(70000 & 0xFFFF), 1, longCiphered},
          {0x0A01, 0x6002, 9, 0, okText}},
         {{0x6002, okText}},
         CommandAnswerReader::EndReason::kReadError,
         0x0A01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testtools::LogCapture log;
        FakeChannel ch{stream(c.msgs)};
        std::atomic<int> cmdType{0};
        std::atomic<bool> running{true};
        std::vector<Answer> got;
        CommandAnswerReader reader;
        CommandAnswerReader::Context ctx;
        ctx.read = [&](int channel, char* d, int* size, uint32_t timeout_ms) {
            EXPECT_EQ(channel, 0);
            EXPECT_EQ(timeout_ms, 100u);
            // The reader must fetch long payloads in bounded chunks and never ask the transport
            // for more at once.
            EXPECT_LE(*size, kIndeedReadChunkBytes);
            return ch.read(d, size);
        };
        ctx.cmdType = &cmdType;
        ctx.key = kKey;
        ctx.running = &running;
        auto end = reader.run(ctx, [&](int cmd, const uint8_t* data, int len) {
            // The terminator lies just behind the payload and isn't counted in len, so the
            // reader's buffer needs one byte more than the longest answer.
            EXPECT_EQ(data[len], 0);  // handed on as a terminated text
            got.push_back({cmd, Bytes(data, data + len)});
        });
        EXPECT_EQ(end, c.end);
        char first[64];
        // %x prints no leading zeros, so 0x0A01 appears as a01 in the log.
        std::snprintf(first, sizeof first, "01 ---cmdhead.cmd === %x cmdType=%x", c.msgs[0].cmd,
                      c.msgs[0].startcode);
        EXPECT_TRUE(log.has(first));
        if (end == CommandAnswerReader::EndReason::kBadStart) {
            EXPECT_TRUE(log.has("00---cmdhead.startcode == b01"));
        }
        // The value is the start code of the last head that was accepted. In the bad start code
        // row it stays 0x0A01, because the rejected 0x0B01 must not be stored.
        EXPECT_EQ(cmdType.load(), c.lastCmdType);
        // This must stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(got.size(), c.answers.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i] == c.answers[i]) << i;
        }
    }
}

TEST(Framing, HugeLenHighIsConsumedAndDropped) {
    // lenHigh 0xFFFF announces len + 16 MiB: consumed in pieces, then the next answer arrives.
    CmdHead h{0x0A01, 0x6015, 4, 0xFFFF};
    // The sum is 16777220 bytes, so it needs 32 bits; in the 16 bits of len it would shrink back
    // to 4.
    EXPECT_EQ(AnswerPayloadBytes(h), 4u + 0x1000000u);
    uint32_t n = 0;
    EXPECT_EQ(CheckAnswerHead(h, &n), HeadCheck::kOversize);

    // All 16 MiB are really supplied. If the reader skipped too few or too many bytes, it would
    // take filler or payload for the next head and never reach the second answer.
    Bytes s = stream({{0x0A01, 0x6015, 4, 0xFFFF, Bytes(4 + 0x1000000, 'z')},
                      {0x0A01, 0x6002, 2, 0, textBytes("ok")}});
    size_t pos = 0;
    std::vector<int> cmds;
    CommandAnswerReader reader;
    CommandAnswerReader::Context ctx;
    ctx.read = [&](int, char* d, int* size, uint32_t) {
        if (pos >= s.size()) {
            return -14;
        }
        int give = std::min<int>(*size, static_cast<int>(s.size() - pos));
        std::memcpy(d, s.data() + pos, give);
        pos += give;
        *size = give;
        return 0;
    };
    EXPECT_EQ(reader.run(ctx, [&](int cmd, const uint8_t*, int) { cmds.push_back(cmd); }),
              CommandAnswerReader::EndReason::kReadError);
    // The oversized answer never reaches the callback, and the small one after it does.
    EXPECT_EQ(cmds, std::vector<int>{0x6002});
}

TEST(Framing, IndeedReadPassesErrorsAndCountsTimedOutBytes) {
    Bytes src = textBytes("0123456789abcdef");
    size_t pos = 0;
    auto read = [&](int, char* d, int* size, uint32_t) {
        if (pos >= src.size()) {
            return -12;
        }
        // With at most 5 bytes a call, a reader that asks for all it still lacks gets its 16 bytes
        // as 5, 5, 5 and 1. The first three calls report -3 and the last returns 0.
        int give = std::min(*size, 5);
        std::memcpy(d, src.data() + pos, give);
        pos += give;
        // The amount asked for must be saved before size is overwritten with the amount given, or
        // the comparison would always find them equal.
        int asked = *size;
        *size = give;
        return give == asked ? 0 : -3;
    };
    char buf[17] = {};
    EXPECT_EQ(PPPP_IndeedRead(read, 0, buf, 16), 0);
    EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
    // The source is now empty. Unlike -3, which means try again, any other error is handed back to
    // the caller unchanged.
    EXPECT_EQ(PPPP_IndeedRead(read, 0, buf, 1), -12);
}
