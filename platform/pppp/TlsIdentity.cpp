/*
 * Creates one certificate and key for the whole process and hands out TLS contexts that present
 * them. The first get() builds the pair and its fingerprint; later calls return the same object,
 * or the same nullptr if that attempt failed. A context from newContext() lets the handshake
 * finish with whatever certificate the peer presents, so identity rests on the caller comparing
 * fingerprintOf() with the signalled value afterwards.
 */
#include "TlsIdentity.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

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

const TlsIdentity* TlsIdentity::get() {
    static std::once_flag once;
    static TlsIdentity* identity = nullptr;  // never destroyed: sessions may outlive main()
    std::call_once(once, [] {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        bool ok = key != nullptr && cert != nullptr;
        if (ok) {
            // X.509 versions count from zero, so 2 means v3.
            X509_set_version(cert, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
            X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
            X509_gmtime_adj(X509_getm_notAfter(cert), kCertDays * 24 * 3600);
            X509_NAME* name = X509_get_subject_name(cert);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("vantor-p2p"), -1, -1,
                                       0);
            X509_set_issuer_name(cert, name);
            // Signing comes last because the signature covers the fields set above.
            ok = X509_set_pubkey(cert, key) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
        }
        if (!ok) {
            Trace("TLS identity could not be made");
            // Both free functions accept null, so this handles a failure at either step.
            EVP_PKEY_free(key);
            X509_free(cert);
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
