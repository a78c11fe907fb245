/*
 * Turns a host into dotted IPv4 text and reads one HTTP response from a client. The header is
 * taken line by line, with NasContentLength picking out the body length, and then exactly that
 * many bytes go into the caller's buffer. The status code is not examined; only the HTTP/ prefix
 * of the first line is checked.
 */
#include "HttpExchange.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor::morsk {

bool ResolveNasIpv4(const char* host, char* out, size_t outBytes) {
    if (host == nullptr || host[0] == 0 || out == nullptr || outBytes < kNasIpv4TextBytes) {
        return false;
    }
    in_addr addr{};
    // A literal is parsed and written back, so it needs no lookup.
    if (inet_pton(AF_INET, host, &addr) == 1) {
        return inet_ntop(AF_INET, &addr, out, static_cast<socklen_t>(outBytes)) != nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) {
        return false;
    }
    bool ok = false;
    for (addrinfo* a = res; a != nullptr && !ok; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            auto* sin = reinterpret_cast<sockaddr_in*>(a->ai_addr);
            ok = inet_ntop(AF_INET, &sin->sin_addr, out, static_cast<socklen_t>(outBytes)) !=
                 nullptr;
        }
    }
    freeaddrinfo(res);
    return ok;
}

long NasContentLength(const char* line) {
    static const char kKey[] = "Content-Length:";
    if (line == nullptr || strncasecmp(line, kKey, sizeof kKey - 1) != 0) {
        return -1;
    }
    const char* p = line + sizeof kKey - 1;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    // strtol would also accept a sign, so "-5" and "+5" stop here. "42\r\n" gives 42 because
    // parsing ends at the CR.
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return -1;
    }
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    return v < 0 ? -1 : v;
}

namespace {

int ReadNasResponseIn(CAPHttpClient& client, char* body, size_t bodyBytes) {
    if (body == nullptr || bodyBytes == 0) {
        return -1;
    }
    body[0] = 0;
    char line[kNasHttpLineBytes];
    long contentLength = -1;
    for (int n = 0;; ++n) {
        if (n >= kNasHttpMaxHeaderLines) {
            return -1;
        }
        int got = client.ReadLine(line, sizeof line);
        if (got <= 0) {
            // A 0 from ReadLine would look like "no body" to the caller, so it becomes -1.
            return got == 0 ? -1 : got;
        }
        bool complete = line[got - 1] == '\n';
        if (!complete) {
            return -1;  // the peer closed inside the header
        }
        if ((got == 1) || (got == 2 && line[0] == '\r')) {
            break;
        }
        if (n == 0 && std::strncmp(line, "HTTP/", 5) != 0) {
            return -1;
        }
        // When the header is repeated, the last valid value wins.
        long v = NasContentLength(line);
        if (v >= 0) {
            contentLength = v;
        }
    }
    if (contentLength <= 0) {
        return 0;
    }
    // Equality is refused too, which leaves a byte for the terminator: a 128000-byte buffer takes
    // at most 127999.
    if (static_cast<size_t>(contentLength) >= bodyBytes) {
        return -1;
    }
    int r = client.ReadExact(body, bodyBytes, static_cast<size_t>(contentLength), 15);
    return r == contentLength ? r : -1;
}

}  // namespace

int ReadNasResponse(CAPHttpClient& client, char* body, size_t bodyBytes) {
    // The helper has many returns; wrapping it here makes EndExchange follow each of them.
    client.BeginExchange();
    const int r = ReadNasResponseIn(client, body, bodyBytes);
    client.EndExchange();
    return r;
}

}  // namespace vantor::morsk
