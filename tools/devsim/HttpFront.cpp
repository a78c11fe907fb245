#include "HttpFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sync/LockGuard.h"

namespace devsim {

HttpFront::HttpFront(DeviceContext& device) : device_(device) {}

HttpFront::~HttpFront() {
    stop();
}

bool HttpFront::start(int port, const std::string& host) {
    in_addr addr{};
    std::string where = host + ":" + std::to_string(port);
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) {
        error_ = "HTTP address " + host + " is not a loopback address";
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = std::string("no socket for HTTP on ") + where + " (" + std::strerror(errno) + ")";
        return false;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = addr;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        ::listen(listenFd_, 16) < 0) {
        int e = errno;
        error_ = "HTTP port " + where + " cannot be bound (" + std::strerror(e) + ")" +
                 (e == EADDRINUSE ? ": another program holds it; use --any-http-port" : "");
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    running_ = true;
    thread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpFront::stop() {
    // Only the call that turns running_ off signals and joins; a repeated stop() finds it false.
    if (running_.exchange(false)) {
        uint64_t one = 1;
        if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
            // The accept loop still ends within its poll interval.
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    reap(true);
}

void HttpFront::dropConnections() {
    reap(true);
}

int HttpFront::pushNotice(uint8_t kind) {
    vantor::LockGuard g(mutex_);
    int n = 0;
    for (auto& c : conns_) {
        if (c.conn->isLive() && !c.conn->finished()) {
            c.conn->pushNotice(kind);
            ++n;
        }
    }
    return n;
}

void HttpFront::reap(bool all) {
    // Connections are shut down and moved out under the lock but joined after it, so waiting for a
    // slow thread does not hold up pushNotice() or the accept loop.
    std::vector<Conn> dead;
    {
        vantor::LockGuard g(mutex_);
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (all || it->conn->finished()) {
                it->conn->shutdown();
                dead.push_back(std::move(*it));
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : dead) {
        if (c.thread.joinable()) {
            c.thread.join();
        }
    }
}

void HttpFront::acceptLoop() {
    while (running_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int rc = poll(p, 2, 100);
        // Reaping before the accept frees the places of finished connections, which would
        // otherwise still count towards kMaxConnections.
        reap(false);
        if (rc <= 0 || !(p[0].revents & POLLIN)) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        vantor::LockGuard g(mutex_);
        if (!online_ || conns_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Conn c;
        c.conn = std::make_unique<HttpConnection>(device_, fd);
        // The thread gets the connection's own address, which stays the same while Conn is moved
        // into and around conns_. reap() joins the thread before the Conn is destroyed.
        HttpConnection* raw = c.conn.get();
        c.thread = std::thread([raw] { raw->run(); });
        conns_.push_back(std::move(c));
    }
}

}  // namespace devsim
