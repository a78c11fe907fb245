// HTTP digest authentication (RFC 7616 with MD5 and qop "auth", or the RFC 2069 form without
// qop): parses a WWW-Authenticate challenge and builds the Authorization header for one request.
//
// Thread: value type, no shared state.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantor::onvif {

class HttpDigest {
  public:
    // False when the header is not a Digest challenge this class can answer (no realm or nonce,
    // an algorithm other than MD5).
    bool parse(const std::string& wwwAuthenticate);
    // The header value ("Digest username=..."); cnonce random unless given (tests).
    std::string authorization(const std::string& method, const std::string& uri,
                              const std::string& user, const std::string& password,
                              const std::string& cnonce = "");

    const std::string& realm() const { return realm_; }
    const std::string& nonce() const { return nonce_; }
    bool qopAuth() const { return qopAuth_; }

    static std::string Md5Hex(const std::string& text);
    // The response value of a request, as a server checks it.
    static std::string Response(const std::string& ha1, const std::string& nonce,
                                const std::string& nc, const std::string& cnonce,
                                const std::string& qop, const std::string& ha2);

  private:
    std::string realm_, nonce_, opaque_;
    bool qopAuth_ = false;
    unsigned nc_ = 0;
};

// Splits a header of comma-separated key=value or key="quoted" pairs (after the scheme word);
// keys in lower case. Used by the digest parsers on both sides.
bool ParseAuthParams(const std::string& header, std::string* scheme,
                     std::vector<std::pair<std::string, std::string>>* params);

}  // namespace vantor::onvif
