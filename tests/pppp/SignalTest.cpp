// Offers and answers as they travel over the broker: a round trip keeps every field, and
// messages a stranger could publish are refused whole.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "platform/pppp/SignalMessage.h"

using vantor::pppp::SignalMessage;

namespace {

// The length is passed explicitly, so decode sees exactly the bytes of text and needs no
// terminator; the empty case arrives as length 0. The result is decode's own verdict, and tests
// read out only after it was true.
bool decodeText(const std::string& text, SignalMessage* out) {
    return SignalMessage::decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

// Encodes a filled-in message, decodes the text into a second object and compares the two field by
// field. The offer at the end reuses b, which still holds the answer, so decode has to replace the
// old kind.
TEST(SignalMessage, AnswerRoundTripKeepsCandidatesInOrder) {
    SignalMessage a;
    a.kind = SignalMessage::Kind::kAnswer;
    a.nonce = "0123456789abcdef";
    // strcpy checks no bounds: an ID put here must fit deviceId together with its terminating
    // zero.
    std::strcpy(a.deviceId, "VSIM000001SIMAA");
    a.status = 0;
    for (const char* host : {"198.18.1.2", "127.0.0.1"}) {
        sockaddr_in c{};
        c.sin_family = AF_INET;
        inet_pton(AF_INET, host, &c.sin_addr);
        // Ports and addresses are held in network byte order. The checks below therefore compare
        // s_addr raw but pass the port through ntohs before comparing it with 40001.
        c.sin_port = htons(40001);
        a.candidates.push_back(c);
    }
    SignalMessage b;
    ASSERT_TRUE(decodeText(a.encode(), &b));
    EXPECT_EQ(b.kind, SignalMessage::Kind::kAnswer);
    EXPECT_EQ(b.nonce, a.nonce);
    EXPECT_STREQ(b.deviceId, a.deviceId);
    EXPECT_EQ(b.status, 0);
    ASSERT_EQ(b.candidates.size(), 2u);
    EXPECT_EQ(b.candidates[0].sin_addr.s_addr, a.candidates[0].sin_addr.s_addr);
    EXPECT_EQ(ntohs(b.candidates[1].sin_port), 40001);

    // The kind is left unset here, and the check below expects kOffer, so the test also relies on
    // that being the default.
    SignalMessage offer;
    offer.nonce = "feedfacecafebeef";
    std::strcpy(offer.deviceId, "xbell00004simaa");
    offer.lanSearch = 31;
    // A line with an unknown key is skipped, not refused, so a newer sender can add fields. The
    // appended line needs its own newline, since text without a final one is refused.
    ASSERT_TRUE(decodeText(offer.encode() + "future-field anything\n", &b));
    EXPECT_EQ(b.kind, SignalMessage::Kind::kOffer);
    EXPECT_EQ(b.lanSearch, 31);
}

TEST(SignalMessage, RefusesMalformedMessagesWhole) {
    // A well-formed answer that lacks only its status line. Cases that add "status 0" and one bad
    // line thus fail for that line alone.
    const std::string head = "vantor-p2p 1 answer\nnonce 0123456789abcdef\nid DEV-1\n";
    // Ports 1000 to 1008 make nine candidates that are each valid, so only their number can cause
    // the refusal.
    std::string nineCandidates = head + "status 0\n";
    for (int i = 0; i < 9; ++i) {
        nineCandidates += "candidate tcp 127.0.0.1 " + std::to_string(1000 + i) + "\n";
    }
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"unknown first line", "vantor-p2p 2 answer\nnonce 0123456789abcdef\nid DEV-1\nstatus 0\n"},
        {"answer without status", head},
        {"no final newline", head + "status 0"},
        {"nonce with upper case", "vantor-p2p 1 offer\nnonce 0123456789ABCDEF\nid DEV-1\n"},
        {"nonce too short", "vantor-p2p 1 offer\nnonce 0123\nid DEV-1\n"},
        {"bad device ID", "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV_1\n"},
        {"ID too long",
         "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid " + std::string(40, 'A') + "\n"},
        {"two IDs", "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nid DEV-2\n"},
        {"lanSearch above 255", "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nlan 256\n"},
        {"candidate port 0", head + "status 0\ncandidate tcp 127.0.0.1 0\n"},
        {"candidate host not IPv4", head + "status 0\ncandidate tcp localhost 80\n"},
        {"candidate of unknown kind", head + "status 0\ncandidate udp 127.0.0.1 80\n"},
        {"too many candidates", nineCandidates},
        {"overlong line", head + "status 0\nx " + std::string(300, 'y') + "\n"},
        {"line without a value", head + "status\n"},
        {"too long in total", head + "status 0\n" + std::string(5000, '\n')},
        {"stream relay without a port",
         "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nturn-tcp relay.example\n"},
        {"stream relay port 0",
         "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nturn-tls relay.example 0\n"},
        {"alternate relay without a port",
         "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nturn-alt relay2.example\n"},
        {"more alternate relays than kMaxAlternates",
         "vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\nturn-alt a 1\nturn-alt b 1\n"
         "turn-alt c 1\nturn-alt d 1\n"},
    };
    // A case that is wrongly accepted doesn't end the loop; the trace names it in the failure
    // output. Each case decodes into a fresh message, so none depends on the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignalMessage m;
        EXPECT_FALSE(decodeText(c.text, &m));
    }
}

// The relay over TCP and TLS travels beside the UDP relay and its credential; without a
// credential the stream relays mean nothing and are dropped.
TEST(SignalMessage, OfferCarriesTheRelayOverEveryTransport) {
    SignalMessage offer;
    offer.nonce = "0123456789abcdef";
    std::strcpy(offer.deviceId, "VSIM000001SIMAA");
    offer.turnHost = "198.18.0.1";
    offer.turnPort = 3478;
    offer.turnUser = "1700000000:alice";
    offer.turnPassword = "c2VjcmV0";
    offer.turnTcpHost = "198.18.0.1";
    offer.turnTcpPort = 3478;
    offer.turnTlsHost = "relay.example";
    offer.turnTlsPort = 443;
    // Two alternates are accepted here, while the malformed cases above include four, which exceed
    // kMaxAlternates.
    offer.turnAlternates = {{"198.18.0.2", 3478}, {"relay3.example", 3479}};
    SignalMessage b;
    ASSERT_TRUE(decodeText(offer.encode(), &b));
    // The relays that stand in for the first keep their order.
    EXPECT_EQ(b.turnAlternates, offer.turnAlternates);
    EXPECT_EQ(b.turnHost, "198.18.0.1");
    EXPECT_EQ(b.turnTcpHost, "198.18.0.1");
    EXPECT_EQ(b.turnTcpPort, 3478);
    EXPECT_EQ(b.turnTlsHost, "relay.example");
    EXPECT_EQ(b.turnTlsPort, 443);

    // Written by hand to have relay lines without a credential. They are dropped and the offer is
    // still accepted, whereas a relay line with a missing port or port 0 makes decode refuse the
    // message even without a credential.
    ASSERT_TRUE(
        decodeText("vantor-p2p 1 offer\nnonce 0123456789abcdef\nid DEV-1\n"
                   "turn-tls relay.example 443\nturn-alt relay2.example 3478\n",
                   &b));
    // b held "relay.example" and two alternates from the previous decode, so these checks also
    // show that decoding clears what an earlier message left behind.
    EXPECT_TRUE(b.turnTlsHost.empty());
    EXPECT_TRUE(b.turnAlternates.empty());

    // The device's acknowledgement: nonce and id only, told apart from an answer.
    SignalMessage ack;
    // An acknowledgement passes without a status line, which an answer must have, so the kind
    // decides which fields are required.
    ack.kind = SignalMessage::Kind::kAck;
    ack.nonce = "0123456789abcdef";
    std::strcpy(ack.deviceId, "VSIM000001SIMAA");
    ASSERT_TRUE(decodeText(ack.encode(), &b));
    EXPECT_EQ(b.kind, SignalMessage::Kind::kAck);
    EXPECT_EQ(b.nonce, ack.nonce);
    EXPECT_STREQ(b.deviceId, "VSIM000001SIMAA");

    // Without a relay credential the device still gets STUN servers.
    SignalMessage stunOnly;
    stunOnly.nonce = "0123456789abcdef";
    std::strcpy(stunOnly.deviceId, "VSIM000001SIMAA");
    stunOnly.stunServers = {{"198.18.0.1", 3478}, {"198.18.0.2", 3478}};
    ASSERT_TRUE(decodeText(stunOnly.encode(), &b));
    // Compares the whole list, so hosts, ports and order must all survive.
    EXPECT_EQ(b.stunServers, stunOnly.stunServers);
    EXPECT_TRUE(b.turnHost.empty());
}

}  // namespace
