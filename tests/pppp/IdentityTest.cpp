// The pins of device certificates (DevicePins) and the TLS identity kept in a file, which a
// device needs so that its pinned fingerprint survives a restart. One process per binary: the
// identity is made once per process.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pppp/DevicePins.h"
#include "platform/pppp/TlsIdentity.h"

namespace vantor::pppp {
namespace {

// Fingerprints are brought to one written form, 64 lower-case hex digits, and pins are set,
// replaced and removed under a device id. The pins are reached through static calls and outlast a
// statement, so the test that sets one also removes it. The identity test needs its credentials
// file and environment variable in place before it first calls TlsIdentity::get.
const std::string kHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(DevicePins, TakesTheFormsToolsPrintAndRefusesTheRest) {
    std::string colons;
    for (size_t i = 0; i < kHex.size(); i += 2) {
        colons += (i ? ":" : "") + kHex.substr(i, 2);
    }
    std::string upper = colons;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(DevicePins::normalise(kHex), kHex);
    EXPECT_EQ(DevicePins::normalise(colons), kHex);  // openssl x509 -fingerprint, uppercase
    EXPECT_EQ(DevicePins::normalise(upper), kHex);
    // The "not hex" and "space" rows keep the length at 64, so only a check of each character
    // refuses them. The colon rows still hold 64 good digits, so stripping colons before counting
    // would wrongly let them through.
    const struct {
        const char* what;
        std::string text;
    } bad[] = {
        {"short", kHex.substr(1)},
        {"long", kHex + "0"},
        {"not hex", "g" + kHex.substr(1)},
        {"leading colon", ":" + kHex},
        {"trailing colon", kHex + ":"},
        {"doubled colon", "00::" + kHex.substr(2)},
        {"colon inside a byte", "0:0" + kHex.substr(2)},
        {"space", " " + kHex.substr(1)},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(DevicePins::normalise(b.text), "") << b.what;
    }
}

TEST(DevicePins, PinsByDeviceIdWhateverItsCaseAndKeepsAPinAMalformedOneWouldReplace) {
    EXPECT_EQ(DevicePins::lookup("VNTA000001ABCDE"), "");
    ASSERT_TRUE(DevicePins::set("vnta000001abcde", kHex));
    EXPECT_EQ(DevicePins::lookup("VNTA000001ABCDE"), kHex);
    // A malformed pin returns false and leaves the earlier one standing; clearing it would leave
    // the device with no pin.
    EXPECT_FALSE(DevicePins::set("VNTA000001ABCDE", "not a fingerprint"));
    EXPECT_EQ(DevicePins::lookup("VNTA000001ABCDE"), kHex);
    EXPECT_EQ(DevicePins::lookup("VNTA000002ABCDE"), "");
    // Empty text is not treated as malformed here: it removes the pin and returns true.
    ASSERT_TRUE(DevicePins::set("VNTA000001ABCDE", ""));
    EXPECT_EQ(DevicePins::lookup("VNTA000001ABCDE"), "");
}

TEST(TlsIdentity, AnIdentityFileIsMadeOwnerOnlyAndHoldsTheCertificateInUse) {
    char dir[] = "/tmp/vantor-identity-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cred = std::string(dir) + "/cred", id = std::string(dir) + "/id.pem";
    FILE* f = std::fopen(cred.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The identity line names a file that does not exist yet; the get call below creates it.
    std::fprintf(f, "user=dev\npassword=pw\nidentity=%s\n", id.c_str());
    std::fclose(f);
    ASSERT_EQ(chmod(cred.c_str(), 0600), 0);
    setenv("VANTOR_PPPP_CREDENTIALS", cred.c_str(), 1);

    const TlsIdentity* identity = TlsIdentity::get();
    ASSERT_NE(identity, nullptr);
    struct stat st {};
    ASSERT_EQ(stat(id.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // What a restart reads back: the same certificate, so the same fingerprint.
    f = std::fopen(id.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Both reads continue from the stream's position, so the key must come before the certificate
    // in the file. In the other order this read would skip past the certificate and the next would
    // find none.
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_check_private_key(cert, key), 1);
    EXPECT_EQ(TlsIdentity::fingerprintOf(cert), identity->fingerprint());
    EVP_PKEY_free(key);
    X509_free(cert);
    unlink(id.c_str());
    unlink(cred.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace vantor::pppp
