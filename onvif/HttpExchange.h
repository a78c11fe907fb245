// One bounded HTTP/1.1 exchange on a new TCP connection (Connection: close), with HTTP digest
// authentication (RFC 7616, MD5, qop=auth) when the server asks for it.
//
// Bounded: the whole exchange, connect to last byte, ends within timeout_ms; headers over
// maxHeaderBytes and bodies over maxBodyBytes end it with kTooLarge, so a server that sends an
// endless body or trickles bytes never holds the caller past the time-out.
//
// A host name is resolved with getaddrinfo before the clock starts, which the system's resolver
// bounds, not timeout_ms; cameras are normally named by address.
//
// Thread: the free functions are reentrant and block the calling thread. No ownership.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "OnvifTypes.h"

namespace vantor::onvif {

struct HttpLimits {
    int timeout_ms = 10000;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxBodyBytes = 4 * 1024 * 1024;
};

struct Url {
    std::string host;  // without brackets for IPv6
    int port = 80;
    std::string path = "/";  // path and query
};

// http://host[:port][/path]; false for anything else (https is not offered by this client).
bool ParseUrl(const std::string& text, Url* out);

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    // The first header of that (lower-case) name, or "".
    std::string header(const std::string& name) const;
};

struct HttpRequest {
    std::string method = "POST";
    std::string contentType;  // "" for none
    std::string body;
    std::string user, password;  // used only when the server answers 401 with a digest challenge
};

// Sends the request and reads the answer. On a 401 with a Digest challenge and a user given,
// repeats once with the Authorization header; a second 401 is kAuthRefused. Other statuses are
// returned in `out` with kOk: the caller decides (a SOAP fault comes with status 500).
OnvifResult HttpExchange(const Url& url, const HttpRequest& request, const HttpLimits& limits,
                         HttpResponse* out);

// Parses a complete HTTP/1.1 response held in `raw` (headers, and a body by Content-Length,
// chunked coding or the connection's end when `closed`). Exposed for the fuzz target.
// kOk with *complete false: more bytes are needed.
OnvifResult ParseHttpResponse(const std::string& raw, bool closed, const HttpLimits& limits,
                              HttpResponse* out, bool* complete);

}  // namespace vantor::onvif
