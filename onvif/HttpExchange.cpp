#include "HttpExchange.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "HttpDigest.h"

namespace vantor::onvif {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

int msLeft(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

OnvifResult connectTo(const Url& url, Clock::time_point deadline, int* fdOut) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(url.port);
    if (getaddrinfo(url.host.c_str(), port.c_str(), &hints, &res) != 0 || res == nullptr) {
        return OnvifResult::Fail(OnvifStatus::kConnectFailed, "cannot resolve " + url.host);
    }
    std::string why = "no address";
    for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            r = ::poll(&p, 1, msLeft(deadline));
            if (r == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
                if (err != 0) {
                    why = std::strerror(err);
                }
            } else {
                why = r == 0 ? "connect timed out" : std::strerror(errno);
                r = -1;
            }
        } else if (r < 0) {
            why = std::strerror(errno);
        }
        if (r == 0) {
            freeaddrinfo(res);
            *fdOut = fd;
            return OnvifResult::Ok();
        }
        ::close(fd);
    }
    freeaddrinfo(res);
    return OnvifResult::Fail(OnvifStatus::kConnectFailed, url.host + ":" + port + ": " + why);
}

OnvifResult sendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return OnvifResult::Fail(OnvifStatus::kConnectFailed,
                                     std::string("send: ") + std::strerror(errno));
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0) {
            return OnvifResult::Fail(OnvifStatus::kTimedOut,
                                     "the request could not be sent in time");
        }
    }
    return OnvifResult::Ok();
}

// Chunked body: size lines, data, CRLF; ends at the zero chunk and its trailer lines.
enum class Chunks { kIncomplete, kComplete, kBad, kTooLarge };

Chunks decodeChunked(const std::string& raw, size_t pos, size_t maxBody, std::string* out) {
    out->clear();
    for (;;) {
        size_t eol = raw.find("\r\n", pos);
        if (eol == std::string::npos) {
            return raw.size() - pos > 64 ? Chunks::kBad : Chunks::kIncomplete;
        }
        if (eol - pos > 64 || eol == pos) {
            return Chunks::kBad;
        }
        size_t size = 0;
        size_t i = pos;
        for (; i < eol && std::isxdigit(static_cast<unsigned char>(raw[i])); ++i) {
            if (size > (maxBody >> 4)) {
                return Chunks::kTooLarge;
            }
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[i])));
            size = size * 16 + static_cast<size_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (i == pos || (i < eol && raw[i] != ';' && raw[i] != ' ')) {
            return Chunks::kBad;
        }
        pos = eol + 2;
        if (size == 0) {
            // Trailer lines up to the blank line.
            for (int lines = 0; lines < 64; ++lines) {
                size_t e = raw.find("\r\n", pos);
                if (e == std::string::npos) {
                    return Chunks::kIncomplete;
                }
                if (e == pos) {
                    return Chunks::kComplete;
                }
                pos = e + 2;
            }
            return Chunks::kBad;
        }
        if (size > maxBody - out->size()) {
            return Chunks::kTooLarge;
        }
        if (raw.size() < pos + size + 2) {
            return Chunks::kIncomplete;
        }
        if (raw.compare(pos + size, 2, "\r\n") != 0) {
            return Chunks::kBad;
        }
        out->append(raw, pos, size);
        pos += size + 2;
    }
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (k == name) {
            return v;
        }
    }
    return "";
}

bool ParseUrl(const std::string& text, Url* out) {
    const std::string scheme = "http://";
    if (text.size() <= scheme.size() || lower(text.substr(0, scheme.size())) != scheme) {
        return false;
    }
    std::string rest = text.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    Url u;
    u.path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);  // user info in a URL is never used
    }
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return false;
            }
            portText = authority.substr(close + 2);
        }
    } else {
        size_t colon = authority.find(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (u.host.empty() || u.host.size() > 253) {
        return false;
    }
    for (char c : u.host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
              c == '_' || c == '%')) {
            return false;
        }
    }
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        u.port = std::atoi(portText.c_str());
        if (u.port <= 0 || u.port > 65535) {
            return false;
        }
    }
    for (char c : u.path) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return false;  // no blanks or control bytes in a request line
        }
    }
    *out = u;
    return true;
}

OnvifResult ParseHttpResponse(const std::string& raw, bool closed, const HttpLimits& limits,
                              HttpResponse* out, bool* complete) {
    *complete = false;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (raw.size() > limits.maxHeaderBytes) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "HTTP header over the size bound");
        }
        if (closed) {
            return OnvifResult::Fail(OnvifStatus::kBadAnswer,
                                     raw.empty() ? "the connection closed without an answer"
                                                 : "the answer ended inside its header");
        }
        return OnvifResult::Ok();
    }
    if (end > limits.maxHeaderBytes) {
        return OnvifResult::Fail(OnvifStatus::kTooLarge, "HTTP header over the size bound");
    }
    HttpResponse r;
    size_t lineEnd = raw.find("\r\n");
    std::string status = raw.substr(0, lineEnd);
    if (status.compare(0, 5, "HTTP/") != 0 || status.size() < 12 || status[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(status[9])) ||
        !std::isdigit(static_cast<unsigned char>(status[10])) ||
        !std::isdigit(static_cast<unsigned char>(status[11]))) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "not an HTTP answer");
    }
    r.status = std::atoi(status.substr(9, 3).c_str());
    size_t pos = lineEnd + 2;
    while (pos < end + 2) {
        size_t e = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, e - pos);
        pos = e + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            return OnvifResult::Fail(OnvifStatus::kBadAnswer, "a malformed HTTP header line");
        }
        if (r.headers.size() >= 100) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "too many HTTP header lines");
        }
        r.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    const size_t bodyStart = end + 4;
    const std::string te = lower(r.header("transfer-encoding"));
    const std::string cl = r.header("content-length");
    if (te.find("chunked") != std::string::npos) {
        switch (decodeChunked(raw, bodyStart, limits.maxBodyBytes, &r.body)) {
            case Chunks::kIncomplete:
                if (closed) {
                    return OnvifResult::Fail(OnvifStatus::kBadAnswer,
                                             "the connection closed inside a chunked body");
                }
                return OnvifResult::Ok();
            case Chunks::kBad:
                return OnvifResult::Fail(OnvifStatus::kBadAnswer, "a malformed chunked body");
            case Chunks::kTooLarge:
                return OnvifResult::Fail(OnvifStatus::kTooLarge,
                                         "the answer is over the size bound");
            case Chunks::kComplete:
                break;
        }
    } else if (!cl.empty()) {
        if (cl.size() > 12 || cl.find_first_not_of("0123456789") != std::string::npos) {
            return OnvifResult::Fail(OnvifStatus::kBadAnswer, "a malformed Content-Length");
        }
        unsigned long long n = std::strtoull(cl.c_str(), nullptr, 10);
        if (n > limits.maxBodyBytes) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "the answer is over the size bound");
        }
        if (raw.size() - bodyStart < n) {
            if (closed) {
                return OnvifResult::Fail(OnvifStatus::kBadAnswer,
                                         "the connection closed before the body's end");
            }
            return OnvifResult::Ok();
        }
        r.body = raw.substr(bodyStart, n);
    } else {
        if (raw.size() - bodyStart > limits.maxBodyBytes) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "the answer is over the size bound");
        }
        if (!closed && r.status != 204 && r.status != 304 && !(r.status >= 100 && r.status < 200)) {
            return OnvifResult::Ok();
        }
        r.body = raw.substr(bodyStart);
    }
    *out = std::move(r);
    *complete = true;
    return OnvifResult::Ok();
}

namespace {

OnvifResult exchangeOnce(const Url& url, const HttpRequest& req, const std::string& auth,
                         const HttpLimits& limits, Clock::time_point deadline, HttpResponse* out) {
    int fdRaw = -1;
    OnvifResult c = connectTo(url, deadline, &fdRaw);
    if (!c.ok()) {
        return c;
    }
    Fd fd(fdRaw);
    std::string hostHeader =
        url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != 80) {
        hostHeader += ":" + std::to_string(url.port);
    }
    std::string text = req.method + " " + url.path + " HTTP/1.1\r\nHost: " + hostHeader +
                       "\r\nConnection: close\r\nUser-Agent: Vantor\r\n";
    if (!req.contentType.empty()) {
        text += "Content-Type: " + req.contentType + "\r\n";
    }
    if (!auth.empty()) {
        text += "Authorization: " + auth + "\r\n";
    }
    if (req.method == "POST" || !req.body.empty()) {
        text += "Content-Length: " + std::to_string(req.body.size()) + "\r\n";
    }
    text += "\r\n";
    text += req.body;
    OnvifResult s = sendAll(fd.get(), text, deadline);
    if (!s.ok()) {
        return s;
    }
    std::string raw;
    const size_t hardCap = limits.maxHeaderBytes + limits.maxBodyBytes + 64 * 1024;
    size_t lastParsed = 0;
    bool chunked = false;
    char buf[65536];
    for (;;) {
        int left = msLeft(deadline);
        if (left == 0) {
            return OnvifResult::Fail(OnvifStatus::kTimedOut,
                                     "no complete answer within the time-out");
        }
        pollfd p{fd.get(), POLLIN, 0};
        int pr = ::poll(&p, 1, left);
        if (pr < 0 && errno == EINTR) {
            continue;
        }
        if (pr <= 0) {
            return OnvifResult::Fail(OnvifStatus::kTimedOut,
                                     "no complete answer within the time-out");
        }
        ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        bool closed = n <= 0;
        if (n > 0) {
            raw.append(buf, static_cast<size_t>(n));
            if (raw.size() > hardCap) {
                return OnvifResult::Fail(OnvifStatus::kTooLarge,
                                         "the answer is over the size bound");
            }
        }
        // A chunked body is decoded from its start at every parse: re-parse it only when the
        // data grew by half again or may have ended, so a server trickling single bytes cannot
        // make the cost grow with the square of the body. Other framings parse the header only.
        if (!closed && !chunked) {
            size_t end = raw.find("\r\n\r\n");
            if (end != std::string::npos) {
                chunked = lower(raw.substr(0, end)).find("chunked") != std::string::npos;
            }
        }
        const bool mayEnd = raw.size() >= 4 && raw.compare(raw.size() - 4, 4, "\r\n\r\n") == 0;
        if (chunked && !closed && !mayEnd && raw.size() < lastParsed + lastParsed / 2 + 4096) {
            continue;
        }
        lastParsed = raw.size();
        bool complete = false;
        OnvifResult r = ParseHttpResponse(raw, closed, limits, out, &complete);
        if (!r.ok() || complete) {
            return r;
        }
        if (closed) {
            return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the connection closed early");
        }
    }
}

}  // namespace

OnvifResult HttpExchange(const Url& url, const HttpRequest& request, const HttpLimits& limits,
                         HttpResponse* out) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.timeout_ms);
    OnvifResult r = exchangeOnce(url, request, "", limits, deadline, out);
    if (!r.ok() || out->status != 401 || request.user.empty()) {
        if (r.ok() && out->status == 401) {
            return OnvifResult::Fail(OnvifStatus::kAuthRefused, "the camera asks for a user name");
        }
        return r;
    }
    HttpDigest digest;
    bool found = false;
    for (const auto& [k, v] : out->headers) {
        if (k == "www-authenticate" && digest.parse(v)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return OnvifResult::Fail(OnvifStatus::kAuthRefused,
                                 "the camera refused the request and offers no digest login");
    }
    std::string auth =
        digest.authorization(request.method, url.path, request.user, request.password);
    r = exchangeOnce(url, request, auth, limits, deadline, out);
    if (r.ok() && out->status == 401) {
        return OnvifResult::Fail(OnvifStatus::kAuthRefused,
                                 "the camera refused the user name or password");
    }
    return r;
}

}  // namespace vantor::onvif
