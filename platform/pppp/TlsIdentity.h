// This process's TLS identity for sessions over ICE: one self-signed P-256 certificate made at
// first use, or kept in the credentials file's identity= file (made there when missing) so that
// a device keeps its fingerprint across restarts and clients can pin it (DevicePins.h). Peers do
// not trust it through any CA: each side sends the SHA-256 fingerprint of its certificate in
// signalling, and the other side accepts exactly that certificate. Thread: any (made once under a
// lock, immutable after).
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;

namespace vantor::pppp {

class TlsIdentity {
  public:
    static constexpr size_t kFingerprintChars = 64;  // SHA-256 in lower-case hex

    // The shared identity, or nullptr when OpenSSL could not make one (traced).
    static const TlsIdentity* get();

    // A fresh TLS 1.3-only context with our certificate, for one session (the caller frees it
    // with SSL_CTX_free). Peer certificates are requested both ways and checked by fingerprint
    // after the handshake (fingerprintOf), not by a CA.
    SSL_CTX* newContext(bool server) const;
    const std::string& fingerprint() const { return fingerprint_; }

    static std::string fingerprintOf(X509* cert);

  private:
    TlsIdentity() = default;
    void* key_ = nullptr;  // EVP_PKEY*
    X509* cert_ = nullptr;
    std::string fingerprint_;
};

}  // namespace vantor::pppp
