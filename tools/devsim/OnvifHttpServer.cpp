/*
 * Serves HTTP over plain sockets: start() binds and launches acceptLoop() on its own thread, which
 * gives each connection it takes a thread running serve(). serve() reads one request against a
 * single deadline, passes its parts to OnvifService::handle() and writes the Answer back with
 * sendAll(). running_ tells the accept thread to end, active_ counts the connections being served,
 * and workers_ keeps the thread handles until they are joined. handle() is entered from several
 * threads at once, so the service does its own locking.
 */
#include "OnvifHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "OnvifService.h"

namespace devsim {
namespace {

constexpr size_t kMaxHeader = 16 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;
constexpr int kRequest_ms = 5000;

// Changes bytes one for one, so an offset found in the lowered text is valid in the original;
// serve() relies on this. The unsigned char cast is needed because tolower() is undefined for
// negative values.
std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        default:
            return "Internal Server Error";
    }
}

// Repeats until all is sent, since send() may take only part: of 20000 bytes it may accept 16384,
// leaving 3616 for the next turn. The time-out applies to each wait, not to the whole answer, and
// a failure ends quietly. MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE.
void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kRequest_ms) <= 0) {
            return;
        }
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

OnvifHttpServer::~OnvifHttpServer() {
    stop();
}

bool OnvifHttpServer::start(const std::string& host, int port, OnvifService* service,
                            std::string* error) {
    service_ = service;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        (ntohl(a.sin_addr.s_addr) >> 24) != 127) {
        *error = "the ONVIF face binds to loopback only, not " + host;
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 32) != 0) {
        *error = "ONVIF port " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // With port 0 the system picks the port at bind(), so the real one has to be read back.
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Must be set before the thread starts, or acceptLoop() could see false and end at once.
    running_ = true;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void OnvifHttpServer::stop() {
    // The exchange lets one call do the work; a second stop(), or the destructor after a failed
    // start(), returns here.
    if (!running_.exchange(false)) {
        return;
    }
    // The accept thread ends first, so nobody polls the closed descriptor or adds workers after
    // the swap. The joins then wait for requests in progress; a pending PullMessages ends sooner
    // if OnvifService::shutdown() was called before.
    acceptor_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::list<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers) {
        t.join();
    }
}

void OnvifHttpServer::acceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms limit is how soon a cleared running_ is noticed.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (active_.load() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // Counted here rather than in the new thread, so the next pass already sees this
        // connection.
        ++active_;
        std::lock_guard<std::mutex> g(mutex_);
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
            --active_;
        });
        // Threads that ended are joined on the next stop(); bound their number here.
        if (workers_.size() > 64) {
            // Join the oldest: every connection ends within its own time-outs.
            workers_.front().join();
            workers_.pop_front();
        }
    }
}

void OnvifHttpServer::serve(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequest_ms);
    std::string raw;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    char buf[16384];
    for (;;) {
        // Complete once header, blank line and body are in: with headerEnd 120 and a length of 300
        // that is 424 bytes.
        if (headerEnd != std::string::npos && raw.size() >= headerEnd + 4 + contentLength) {
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            return;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        raw.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = raw.find("\r\n\r\n");
            if (headerEnd == std::string::npos) {
                if (raw.size() > kMaxHeader) {
                    return;
                }
                continue;
            }
            const std::string head = lower(raw.substr(0, headerEnd));
            size_t cl = head.find("\r\ncontent-length:");
            if (cl != std::string::npos) {
                contentLength = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
            }
            // Checked before the sum at the top of the loop uses it; strtoul() turns an
            // overflowing number into its maximum, which is refused here too.
            if (contentLength > kMaxBody) {
                sendAll(fd,
                        "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: "
                        "close\r\n\r\n");
                return;
            }
        }
    }
    const std::string head = raw.substr(0, headerEnd);
    size_t sp1 = head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) {
        return;
    }
    const std::string method = head.substr(0, sp1);
    // For "POST /onvif/device_service HTTP/1.1" the spaces are at 4 and 26, which leaves a path of
    // 21 characters.
    const std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string authorization;
    const std::string lowerHead = lower(head);
    size_t au = lowerHead.find("\r\nauthorization:");
    if (au != std::string::npos) {
        size_t b = au + 16;
        size_t e = head.find("\r\n", b);
        authorization = head.substr(b, e == std::string::npos ? std::string::npos : e - b);
        size_t f = authorization.find_first_not_of(' ');
        authorization = f == std::string::npos ? "" : authorization.substr(f);
    }
    OnvifService::Answer a =
        service_->handle(method, path, authorization, raw.substr(headerEnd + 4, contentLength));
    // extraHeaders goes in as it is, so each header in it must bring its own line end.
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) +
                      "\r\nContent-Type: " + a.contentType +
                      "\r\nContent-Length: " + std::to_string(a.body.size()) +
                      "\r\nConnection: close\r\n" + a.extraHeaders + "\r\n" + a.body;
    sendAll(fd, out);
}

}  // namespace devsim
