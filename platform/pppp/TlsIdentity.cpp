#include "TlsIdentity.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Credentials.h"
#include "Trace.h"

namespace vantor::pppp {
namespace {

constexpr long kCertDays = 3650;

int acceptAnyCertificate(int, X509_STORE_CTX*) {
    return 1;  // the fingerprint from signalling is checked after the handshake
}

}  // namespace

std::string TlsIdentity::fingerprintOf(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // A null certificate or failed digest gives an empty string, which cannot equal a 64-character
    // fingerprint.
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), md, &n) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // High nibble first: byte 0xa7 becomes "a7".
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

namespace {

// A self-signed P-256 certificate and its key; false (nothing to free) on failure.
bool makeIdentity(EVP_PKEY** keyOut, X509** certOut) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key != nullptr && cert != nullptr;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), kCertDays * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("vantor-p2p"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        ok = X509_set_pubkey(cert, key) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (!ok) {
        EVP_PKEY_free(key);
        X509_free(cert);
        return false;
    }
    *keyOut = key;
    *certOut = cert;
    return true;
}

// The identity kept in path (key and certificate, PEM), made and written there (owner-only)
// when the file does not exist yet, so the fingerprint stays the same across restarts: clients
// pin it. False when the file is unreadable, malformed, or cannot be made.
bool persistentIdentity(const std::string& path, EVP_PKEY** keyOut, X509** certOut) {
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        X509* cert = key != nullptr ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
        std::fclose(f);
        if (key == nullptr || cert == nullptr || X509_check_private_key(cert, key) != 1) {
            EVP_PKEY_free(key);
            X509_free(cert);
            Trace("TLS identity file %s is not a key and its certificate", path.c_str());
            return false;
        }
        *keyOut = key;
        *certOut = cert;
        return true;
    }
    if (errno != ENOENT || !makeIdentity(keyOut, certOut)) {
        Trace("TLS identity file %s: cannot be read (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr) {
        ok = PEM_write_PrivateKey(f, *keyOut, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
             PEM_write_X509(f, *certOut) == 1;
        ok = std::fclose(f) == 0 && ok;
    } else if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        Trace("TLS identity file %s could not be written", path.c_str());
        if (fd >= 0) {
            ::unlink(path.c_str());  // ours, half written
        }
        EVP_PKEY_free(*keyOut);
        X509_free(*certOut);
        return false;
    }
    return true;
}

}  // namespace

const TlsIdentity* TlsIdentity::get() {
    static std::once_flag once;
    static TlsIdentity* identity = nullptr;  // never destroyed: sessions may outlive main()
    std::call_once(once, [] {
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        Credentials cred;
        const bool kept = Credentials::load(&cred) && !cred.identityFile.empty();
        // A kept identity that cannot be had is not replaced by a passing one: a client that
        // pinned it would refuse the device with no hint why, and the fingerprint would change
        // under every client at the next start.
        if (kept ? !persistentIdentity(cred.identityFile, &key, &cert)
                 : !makeIdentity(&key, &cert)) {
            Trace("TLS identity could not be made");
            return;
        }
        identity = new TlsIdentity;
        identity->key_ = key;
        identity->cert_ = cert;
        identity->fingerprint_ = fingerprintOf(cert);
    });
    return identity;
}

SSL_CTX* TlsIdentity::newContext(bool server) const {
    SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (ctx == nullptr) {
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    if (SSL_CTX_use_certificate(ctx, cert_) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, static_cast<EVP_PKEY*>(key_)) != 1) {
        // The context holds its own references, so freeing it leaves the shared certificate and
        // key intact.
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // Without SSL_VERIFY_PEER a server would not request a client certificate, leaving nothing to
    // fingerprint.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       acceptAnyCertificate);
    return ctx;
}

}  // namespace vantor::pppp
