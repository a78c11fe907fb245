// The relay credential service's decisions (CredentialIssuer) and the message that carries a
// credential (TurnGrant), without a broker.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pppp/Credentials.h"
#include "platform/pppp/TurnGrant.h"
#include "platform/pppp/credd/CredentialIssuer.h"

namespace vantor::pppp {
namespace {

// The issuer is called directly: the request topic names the account, the response topic names it
// again with a nonce, and the time is passed in as 1000, so user names and expiries come out as
// fixed numbers. Passwords are computed a second time here with OpenSSL and compared. Grants then
// go through encode and decode as text, and the last test writes real credentials files that the
// loader finds through an environment variable. The nonce is 32 lower-case hex digits, the form
// the accepted requests use.
const std::string kNonce = "0123456789abcdef0123456789abcdef";

// The password is the Base64 of an HMAC-SHA1 over the user name, keyed with the secret. The
// 20-byte digest becomes 28 characters plus a terminating NUL, which fits in 64 bytes; the
// returned length leaves the NUL out.
std::string expectedPassword(const std::string& secret, const std::string& user) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(user.data()), user.size(), mac, &len);
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, mac, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

TEST(CredentialIssuer, GrantsACredentialBoundToTheAskingAccountForTheConfiguredLifetime) {
    // The fields are the secret, the lifetime in seconds and the accounts served. With an empty
    // list alice is granted, whereas a list with names in it shuts out the others, as carol finds
    // in the next test.
    CredentialIssuer issuer({"s3cret", 120, {}});
    TurnGrant g;
    ASSERT_TRUE(issuer.answer(TurnGrant::requestTopic("alice"),
                              TurnGrant::answerTopic("alice", kNonce), 1000, &g));
    ASSERT_TRUE(g.granted);
    // 1000 + 120 gives 1120, and it stands in front of the account, so the password's HMAC covers
    // both the expiry and the name.
    EXPECT_EQ(g.user, "1120:alice");
    EXPECT_EQ(g.expires, 1120);
    EXPECT_EQ(g.password, expectedPassword("s3cret", "1120:alice"));

    // The lifetime is the service's, within bounds, whatever the asker wants.
    CredentialIssuer tooLong({"s3cret", 10L * 365 * 24 * 3600, {}});
    ASSERT_TRUE(tooLong.answer(TurnGrant::requestTopic("alice"),
                               TurnGrant::answerTopic("alice", kNonce), 1000, &g));
    // Ten years is 315360000 seconds; the issuer cuts that down to its maximum and still grants,
    // rather than refusing.
    EXPECT_EQ(g.expires, 1000 + CredentialIssuer::kMaxLifetime_s);
}

TEST(CredentialIssuer, RefusesAccountsItDoesNotServeAndDropsRequestsThatAreNotTheAskersOwn) {
    CredentialIssuer issuer({"s3cret", 600, {"alice", "bob"}});
    TurnGrant g;
    // True means there is an answer to send, not that it is a grant: carol is told of the refusal
    // through g.granted, while a dropped request returns false.
    ASSERT_TRUE(issuer.answer(TurnGrant::requestTopic("carol"),
                              TurnGrant::answerTopic("carol", kNonce), 1000, &g));
    EXPECT_FALSE(g.granted);
    EXPECT_EQ(g.encode(), "status=refused\n");

    struct Case {
        const char* what;
        std::string topic;
        std::string responseTopic;
    };
    // An unlisted account alone would give true with a refusal, so false shows that the topics
    // were turned down. The wildcard row has 31 hex digits and a '#', 32 characters in all, so a
    // length check would not catch it.
    const Case dropped[] = {
        {"answer to another account", TurnGrant::requestTopic("alice"),
         TurnGrant::answerTopic("bob", kNonce)},
        {"answer to a device's topic", TurnGrant::requestTopic("alice"), "p2p/v1/dev/X/in"},
        {"no response topic", TurnGrant::requestTopic("alice"), ""},
        {"wildcard in the nonce", TurnGrant::requestTopic("alice"),
         "p2p/v1/cli/alice/0123456789abcdef0123456789abcde#/turn"},
        {"short nonce", TurnGrant::requestTopic("alice"), "p2p/v1/cli/alice/0123/turn"},
        {"upper-case nonce", TurnGrant::requestTopic("alice"),
         TurnGrant::answerTopic("alice", "0123456789ABCDEF0123456789ABCDEF")},
        {"not the offer's sub-topic", TurnGrant::requestTopic("alice"),
         "p2p/v1/cli/alice/" + kNonce},
        {"account name with a level", "p2p/v1/svc/turn/alice/x",
         TurnGrant::answerTopic("alice/x", kNonce)},
        {"empty account", "p2p/v1/svc/turn/", TurnGrant::answerTopic("", kNonce)},
        {"another service", "p2p/v1/svc/other/alice", TurnGrant::answerTopic("alice", kNonce)},
    };
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(issuer.answer(c.topic, c.responseTopic, 1000, &g));
    }
}

TEST(TurnGrant, RoundTripsAndRejectsMalformedAnswers) {
    TurnGrant g;
    g.granted = true;
    g.user = "1700000000:alice";
    // A Base64 password may end in '=', which also separates key from value, so decode has to
    // split at the first '=' and keep the rest.
    g.password = "abc+/=";
    g.expires = 1700000000;
    TurnGrant back;
    ASSERT_TRUE(TurnGrant::decode(g.encode(), &back));
    EXPECT_TRUE(back.granted);
    EXPECT_EQ(back.user, g.user);
    EXPECT_EQ(back.password, g.password);
    EXPECT_EQ(back.expires, g.expires);
    // The target still holds the grant decoded above; a refusal must clear it and must not take
    // the user line that follows.
    ASSERT_TRUE(TurnGrant::decode("status=refused\nuser=x\n", &back));
    EXPECT_FALSE(back.granted);
    EXPECT_TRUE(back.user.empty());
    // Unknown keys are skipped, so a sender may add fields without breaking this reader.
    ASSERT_TRUE(TurnGrant::decode(g.encode() + "later-key=value\n", &back));

    // The last two rows are about size: a user name of 200 characters in an otherwise good grant,
    // and a valid 15-byte refusal padded with newlines to 15 bytes past kMaxMessageBytes.
    const std::string bad[] = {
        "",
        "user=a\npassword=b\nexpires=5\n",                // no status
        "status=maybe\n",                                 // unknown status
        "status=ok\nuser=a\nexpires=5\n",                 // no password
        "status=ok\nuser=a\npassword=b\n",                // no expiry
        "status=ok\nuser=a\npassword=b\nexpires=-5\n",    // negative expiry
        "status=ok\nuser=a\npassword=b\nexpires=5x\n",    // trailing junk
        "status=ok\nuser=a b\npassword=b\nexpires=5\n",   // blank in a field
        "status=ok\nuser=a\rb\npassword=b\nexpires=5\n",  // control character
        "status=ok\nuser=\npassword=b\nexpires=5\n",      // empty field
        "status=ok\njust a line\n",                       // not key=value
        "status=ok\nuser=" + std::string(200, 'u') + "\npassword=b\nexpires=5\n",
        "status=refused\n" + std::string(TurnGrant::kMaxMessageBytes, '\n'),
    };
    for (const std::string& b : bad) {
        SCOPED_TRACE(b.substr(0, 60));
        EXPECT_FALSE(TurnGrant::decode(b, &back));
    }
}

// The credentials file's relay and broker-transport lines: relays by name, IPv4 or bracketed
// IPv6 address; TLS to the broker unless the file says tls=off. A line that could be read two
// ways makes the whole file refused, not half-read.
TEST(CredentialsFile, RelaysByAddressOfEitherFamilyAndTlsUnlessSaidOff) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/vantor-credfile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/credentials";
    // Each case starts from a valid user and password, so a refusal can only come from the line
    // added to them.
    const std::string base = "user=alice\npassword=pw\n";
    struct Case {
        const char* what;
        std::string lines;
        bool loads;
        std::string turnHost;
        uint16_t turnPort;
        bool tls;
    };
    // An IPv6 host is expected without its brackets. Unbracketed, fd00:18::1:3478 is itself a
    // valid address, so 3478 could be its last group or the port. The host, port and tls columns
    // of a refused row are not compared.
    const Case cases[] = {
        {"no transport line: TLS", base + "turn=relay.example:3478\n", true, "relay.example", 3478,
         true},
        {"IPv4 relay, tls=off", base + "turn=198.18.0.1:3478\ntls=off\n", true, "198.18.0.1", 3478,
         false},
        {"tls=on", base + "tls=on\n", true, "", 0, true},
        {"IPv6 relay in brackets", base + "turn=[fd00:18::1]:3478\n", true, "fd00:18::1", 3478,
         true},
        {"IPv6 relay without brackets", base + "turn=fd00:18::1:3478\n", false, "", 0, true},
        {"brackets round a name", base + "turn=[relay.example]:3478\n", false, "", 0, true},
        {"unclosed bracket", base + "turn=[fd00::1:3478\n", false, "", 0, true},
        {"port with trailing junk", base + "turn=[::1]:34x\n", false, "", 0, true},
        {"tls neither on nor off", base + "tls=yes\n", false, "", 0, true},
    };
    setenv("VANTOR_PPPP_CREDENTIALS", path.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        {
            // The inner scope closes the stream, so the text is flushed to disk before load reads
            // it.
            std::ofstream f(path);
            f << c.lines;
        }
        chmod(path.c_str(), 0600);
        Credentials cred;
        ASSERT_EQ(Credentials::load(&cred), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(cred.user.empty()) << "a refused file leaves nothing half-read";
            continue;
        }
        EXPECT_EQ(cred.turnHost, c.turnHost);
        EXPECT_EQ(cred.turnPort, c.turnPort);
        EXPECT_EQ(cred.tls, c.tls);
    }
    // The stream relays and the stand-ins take the same forms.
    {
        // Opening the last case's file again truncates it but leaves its mode at 0600, so no
        // second chmod is needed.
        std::ofstream f(path);
        f << base << "turn=198.18.0.1:3478\nturn=[fd00:18::2]:3478\nturn-tls=[fd00:18::1]:443\n";
    }
    Credentials cred;
    ASSERT_TRUE(Credentials::load(&cred));
    // The first turn line is the main relay and the second becomes an alternate; the turn-tls line
    // is kept apart and does not count here.
    ASSERT_EQ(cred.turnAlternates.size(), 1u);
    EXPECT_EQ(cred.turnAlternates[0].first, "fd00:18::2");
    EXPECT_EQ(cred.turnTlsHost, "fd00:18::1");
    EXPECT_EQ(cred.turnTlsPort, 443);
    unsetenv("VANTOR_PPPP_CREDENTIALS");
    // rmdir removes only an empty directory, so the file has to go first.
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace vantor::pppp
