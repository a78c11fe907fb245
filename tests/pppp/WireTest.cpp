// Parsers of everything a peer sends: discovery datagrams, handshake, frame stream, and the
// server initialisation string.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/pppp/FrameParser.h"
#include "platform/pppp/ServerList.h"
#include "platform/pppp/pppp_wire.h"

using namespace vantor::pppp;

namespace {

// One vector serves three parses that expect 1, 3 and 2 servers, so a successful parse replaces
// what the vector held instead of adding to it. Ports 1 and 65535 are the ends of the accepted
// range.
TEST(PpppServerList, AcceptsOneToThreeEncodedFields) {
    std::vector<ServerList::Server> out;
    ASSERT_TRUE(ServerList::parse(pppptest::encodeServers({"rv1.example:32100"}).c_str(), &out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].host, "rv1.example");
    EXPECT_EQ(out[0].port, 32100);
    ASSERT_TRUE(ServerList::parse(
        pppptest::encodeServers({"a:1", "10.0.0.2:65535", "b.c:443"}).c_str(), &out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].host, "10.0.0.2");
    EXPECT_EQ(out[1].port, 65535);
    // IPv6 brokers come in brackets and leave without them, as resolvers take them.
    ASSERT_TRUE(ServerList::parse(
        pppptest::encodeServers({"[2001:db8::1]:8883", "[::1]:1883"}).c_str(), &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].host, "2001:db8::1");
    EXPECT_EQ(out[0].port, 8883);
    EXPECT_EQ(out[1].host, "::1");
}

// Each row breaks one rule of the text form. The encoding takes two letters for a byte, so one
// extra letter makes the length odd, and 62 x's plus ":1", which is 64 bytes, come to 128 letters,
// one above the limit.
TEST(PpppServerList, RefusesMalformedStrings) {
    const std::string ok = pppptest::encodeServers({"h:1"});
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"empty field", ok + ","},
        {"empty leading field", "," + ok},
        {"odd length", ok + "A"},
        {"letter past P", "Q" + ok.substr(1)},
        {"lower case", "g" + ok.substr(1)},
        {"non-printable byte", "AB" + ok},
        {"no port", pppptest::encodeServers({"host"})},
        {"no host", pppptest::encodeServers({":80"})},
        {"port zero", pppptest::encodeServers({"h:0"})},
        {"port too big", pppptest::encodeServers({"h:65536"})},
        {"port not a number", pppptest::encodeServers({"h:8a"})},
        {"four fields", pppptest::encodeServers({"a:1", "b:2", "c:3", "d:4"})},
        {"over 127 characters", pppptest::encodeServers({std::string(62, 'x') + ":1"})},
        {"IPv6 without brackets", pppptest::encodeServers({"2001:db8::1:1883"})},
        {"brackets around a name", pppptest::encodeServers({"[broker]:1883"})},
        {"empty brackets", pppptest::encodeServers({"[]:1883"})},
        {"unclosed bracket", pppptest::encodeServers({"[::1:1883"})},
        {"bracket inside a name", pppptest::encodeServers({"a]b:1883"})},
    };
    // The vector is new for each row, so the emptiness check shows that a refusal hands out
    // nothing, even when an earlier field was good: the "empty field" row begins with a valid
    // "h:1".
    for (const Case& c : cases) {
        std::vector<ServerList::Server> out;
        EXPECT_FALSE(ServerList::parse(c.text.c_str(), &out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // A null text is refused like a malformed one, so callers need not test for it first.
    std::vector<ServerList::Server> out;
    EXPECT_FALSE(ServerList::parse(nullptr, &out));
}

TEST(PpppWire, DiscoveryRoundTripAndRejections) {
    DiscoveryQuery q;
    q.lanSearch = 31;
    q.nonce = 0xA1B2C3D4;
    std::strcpy(q.deviceId, "ABCD-123456-XYZ");
    // Sized for the answer but filled with the query first, so kDiscoveryQueryBytes must not
    // exceed kDiscoveryAnswerBytes. The answer encoded here later is the valid original that the
    // corruption rows copy.
    uint8_t buf[kDiscoveryAnswerBytes];
    encodeQuery(q, buf);
    DiscoveryQuery q2;
    ASSERT_TRUE(decodeQuery(buf, kDiscoveryQueryBytes, &q2));
    EXPECT_EQ(q2.lanSearch, 31);
    EXPECT_EQ(q2.nonce, 0xA1B2C3D4u);
    EXPECT_STREQ(q2.deviceId, "ABCD-123456-XYZ");
    EXPECT_FALSE(decodeQuery(buf, kDiscoveryQueryBytes - 1, &q2));
    // Bytes that have just decoded as a query must not pass as an answer.
    DiscoveryAnswer notAnAnswer;
    EXPECT_FALSE(decodeAnswer(buf, kDiscoveryQueryBytes, &notAnAnswer));

    DiscoveryAnswer a;
    a.nonce = 7;
    a.sessionPort = 40000;
    std::strcpy(a.deviceId, "abc");
    encodeAnswer(a, buf);
    DiscoveryAnswer a2;
    ASSERT_TRUE(decodeAnswer(buf, kDiscoveryAnswerBytes, &a2));
    EXPECT_EQ(a2.sessionPort, 40000);
    // The ID went out as "abc" and is compared with "ABC": device IDs match without regard to
    // case.
    EXPECT_TRUE(sameDeviceId(a2.deviceId, "ABC"));

    struct Corruption {
        const char* what;
        size_t offset;
        uint8_t value;
    } corruptions[] = {
        {"magic", 0, 0x00},
        {"version", 4, 2},
        {"kind", 5, 1},
        {"status", 6, 9},
        {"bad id character", 13, '_'},
        {"unterminated id", 43, 'A'},
        {"zero port", 44, 0},
    };
    // Each row starts from a fresh copy of an answer known to decode, so the refusal can only come
    // from what the row changed.
    for (const Corruption& c : corruptions) {
        uint8_t bad[kDiscoveryAnswerBytes];
        std::memcpy(bad, buf, sizeof bad);
        bad[c.offset] = c.value;
        // The port takes two bytes. 40000 is 0x9C40, with neither byte zero, so clearing offset 44
        // alone would leave a usable port and the row would prove nothing.
        if (c.offset == 44) {
            bad[45] = 0;
        }
        // "abc" ends just before offset 15, so its terminator has to go too. Filling 15 to 43
        // leaves no zero byte up to the port at 44; setting 43 alone would still decode as "abc".
        if (c.offset == 43) {
            std::memset(bad + 15, 'A', 29);
        }
        EXPECT_FALSE(decodeAnswer(bad, sizeof bad, &a2)) << c.what;
    }
}

// The rows pin the limits from both sides: 3 and 31 characters pass, 2 and 32 do not. A hyphen is
// legal inside an ID, so "-ABC" is refused for where the hyphen stands and reports kBadPrefix, not
// kBadCharacter.
TEST(PpppWire, DeviceIdRules) {
    struct Case {
        const char* id;
        IdCheck expected;
    } cases[] = {
        {"ABC", IdCheck::kValid},
        {"ab-1234567-cdefg", IdCheck::kValid},
        {"A234567890123456789012345678901", IdCheck::kValid},  // 31
        {"", IdCheck::kBadLength},
        {"AB", IdCheck::kBadLength},
        {"A2345678901234567890123456789012", IdCheck::kBadLength},  // 32
        {"-ABC", IdCheck::kBadPrefix},
        {"AB C", IdCheck::kBadCharacter},
        {"ABC_1", IdCheck::kBadCharacter},
        {"ABC\xC3\xA9", IdCheck::kBadCharacter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkDeviceId(c.id), c.expected) << c.id;
    }
    EXPECT_EQ(checkDeviceId(nullptr), IdCheck::kBadLength);
}

// Records what the parser hands on.
class Recorder : public FrameParser::Sink {
  public:
    // Accepts whatever is announced, so a kBroken result in these tests comes from the parser's
    // own checks and not from the sink.
    bool dataBegins(uint8_t, uint32_t) override { return true; }
    // Appends, because a payload cut by the input split may arrive in several calls. The channel
    // is used as an index unchecked, which relies on the parser refusing channels from
    // kChannelCount up.
    void data(uint8_t channel, const uint8_t* bytes, size_t n) override {
        streams[channel].append(reinterpret_cast<const char*>(bytes), n);
    }
    // Packs both arguments into one number to compare: channel 3 with 16 bytes gives 3000016. This
    // stays unambiguous while the bytes are below 1000000.
    bool credit(uint8_t channel, uint32_t bytes) override {
        credits.push_back(channel * 1000000u + bytes);
        return true;
    }
    std::string streams[kChannelCount];
    std::vector<uint32_t> credits;
};

// The length in the head is taken from the payload, so this cannot build a head that disagrees
// with its data or has reserved bytes set. Tests that need such heads spell out the bytes.
std::vector<uint8_t> frame(uint8_t type, uint8_t channel, const std::string& payload) {
    std::vector<uint8_t> out(kFrameHeadBytes);
    encodeFrameHead(FrameHead{type, channel, static_cast<uint32_t>(payload.size())}, out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(PpppFrameParser, SameResultWhateverTheSplit) {
    std::vector<uint8_t> stream;
    // The credit payload is a little-endian 16. Its string is given an explicit length of 4, since
    // the zero bytes would otherwise end it after one character.
    for (auto& f :
         {frame(kFrameData, 0, "hello"), frame(kFrameCredit, 3, std::string("\x10\0\0\0", 4)),
          frame(kFramePing, 0, ""), frame(kFrameData, 5, "alarm"), frame(kFrameData, 0, " world"),
          frame(kFrameClose, 0, "")}) {
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Heads are 8 bytes long, so pieces of 1, 3 and 7 cut inside heads as well as payloads, and
    // the parser has to carry partial state from one feed to the next.
    for (size_t piece : {stream.size(), size_t{1}, size_t{3}, size_t{7}}) {
        FrameParser parser;
        Recorder rec;
        FrameParser::Result r = FrameParser::Result::kOk;
        for (size_t pos = 0; pos < stream.size(); pos += piece) {
            // Only the last result survives the loop. The close frame ends the stream, so kClosed
            // is due exactly with the final piece, which may be shorter: 68 bytes in pieces of 7
            // leave 5.
            r = parser.feed(stream.data() + pos, std::min(piece, stream.size() - pos), rec);
        }
        EXPECT_EQ(r, FrameParser::Result::kClosed) << piece;
        EXPECT_EQ(rec.streams[0], "hello world") << piece;
        EXPECT_EQ(rec.streams[5], "alarm") << piece;
        ASSERT_EQ(rec.credits.size(), 1u);
        EXPECT_EQ(rec.credits[0], 3000016u);
    }
}

// The oversized row carries the little-endian length 0x00040001, 262145, and no payload at all, so
// it must be refused on the head alone.
TEST(PpppFrameParser, RefusesBadHeads) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown type", frame(9, 0, "")},
        {"channel 6", frame(kFrameData, 6, "x")},
        {"empty data", frame(kFrameData, 0, "")},
        {"ping with payload", frame(kFramePing, 0, "x")},
        {"credit of 3 bytes", frame(kFrameCredit, 0, "abc")},
        {"reserved bytes", {kFrameData, 0, 1, 0, 1, 0, 0, 0, 'x'}},
        {"oversized data", {kFrameData, 0, 0, 0, 0x01, 0x00, 0x04, 0x00}},
    };
    for (const Case& c : cases) {
        FrameParser parser;
        Recorder rec;
        EXPECT_EQ(parser.feed(c.bytes.data(), c.bytes.size(), rec), FrameParser::Result::kBroken)
            << c.what;
        // A broken stream stays broken.
        uint8_t ping[kFrameHeadBytes];
        // The split test accepts this same empty ping, so a refusal here can only come from the
        // state the parser kept after the bad head.
        encodeFrameHead(FrameHead{kFramePing, 0, 0}, ping);
        EXPECT_EQ(parser.feed(ping, sizeof ping, rec), FrameParser::Result::kBroken) << c.what;
    }
}

}  // namespace
