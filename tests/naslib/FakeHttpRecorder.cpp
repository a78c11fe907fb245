/*
 * Plays an HTTP server on loopback, with one thread that accepts and one thread per connection.
 * Ordinary requests get one answer from the handler set with on(), while the three streaming
 * requests stay open and are fed by sendStream(). mu_ guards the handlers, the open sockets, the
 * threads and the table of streams. The threads poll in short steps and watch running_, which is
 * how stop() brings them to an end.
 */
#include "FakeHttpRecorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

FakeHttpRecorder::FakeHttpRecorder(const std::string& user, const std::string& pwd)
    : user_(user), pwd_(pwd) {}

FakeHttpRecorder::~FakeHttpRecorder() {
    stop();
}

bool FakeHttpRecorder::start() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // sin_port was left at zero, so the system picks a free port; getsockname() then reads back
    // which one.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return false;
    }
    port_ = ntohs(a.sin_port);
    // Set before the thread starts, or acceptLoop() could find it false and return at once.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeHttpRecorder::stop() {
    // The exchange lets one call do the work. A second stop(), such as the destructor's, returns
    // here, as does one after a failed start().
    if (!running_.exchange(false)) {
        return;
    }
    // Joined first, so that no connection can be added while the lists below are taken apart.
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(mu_);
        for (int fd : fds_) {
            // shutdown() wakes the serving thread but leaves the descriptor open; serve() closes
            // it.
            shutdown(fd, SHUT_RDWR);
        }
        // The threads are joined outside the lock, because serve() needs mu_ to finish and would
        // otherwise wait forever.
        threads.swap(threads_);
    }
    for (auto& t : threads) {
        t.join();
    }
    close(listenFd_);
}

void FakeHttpRecorder::on(const std::string& cgi, FakeHandler h) {
    std::lock_guard<std::mutex> g(mu_);
    handlers_[cgi] = std::move(h);
}

void FakeHttpRecorder::acceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> g(mu_);
        // The socket is listed before its thread exists, so serve() finds it there when it is
        // done.
        fds_.push_back(fd);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeHttpRecorder::serve(int fd) {
    serveOne(fd);
    // Removing and closing happen under one lock, so stop() cannot shut down a number that has
    // been closed and given to another socket.
    std::lock_guard<std::mutex> g(mu_);
    for (auto it = fds_.begin(); it != fds_.end(); ++it) {
        if (*it == fd) {
            fds_.erase(it);
            break;
        }
    }
    close(fd);
}

void FakeHttpRecorder::serveOne(int fd) {
    std::string req;
    char buf[4096];
    // Ends at the blank line after the headers, at 64 KiB, or when the fake stops. A request body
    // is not waited for.
    while (running_ && req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        req.append(buf, static_cast<size_t>(n));
    }
    log_.add(req);
    std::string cgi = CgiOf(req);
    if (cgi == "livestream.cgi" || cgi == "audiostream.cgi" || cgi == "nas_recordplay.cgi") {
        {
            std::lock_guard<std::mutex> g(mu_);
            streams_[cgi] = fd;
        }
        cv_.notify_all();
        // Keep the connection until the client closes it or the fake stops.
        while (running_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) {
                break;
            }
        }
        std::lock_guard<std::mutex> g(mu_);
        // A newer connection for the same request may have replaced the entry, and that one must
        // stay.
        if (streams_[cgi] == fd) {
            streams_.erase(cgi);
        }
        return;
    }
    FakeHandler h;
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = handlers_.find(cgi);
        if (it != handlers_.end()) {
            // The handler is copied so that it runs without the lock: a slow one does not hold up
            // other connections, and it may call on() itself.
            h = it->second;
        }
    }
    // A request without a handler still gets a 200 answer, with an empty body.
    FakeAnswer a = h ? h(cgi, req) : FakeAnswer{0, ""};
    std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                       std::to_string(a.text.size()) + "\r\n\r\n" + a.text;
    // MSG_NOSIGNAL turns a client that has gone away into an error result instead of a SIGPIPE
    // that would end the test.
    send(fd, resp.data(), resp.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
}

bool FakeHttpRecorder::sendStream(const std::string& cgi, const std::string& bytes,
                                  int timeout_ms) {
    int fd = -1;
    {
        std::unique_lock<std::mutex> g(mu_);
        // A test may call this before the client has connected; the wait ends when serveOne()
        // enters the stream in the table.
        if (!cv_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                          [&] { return streams_.count(cgi) > 0; })) {
            return false;
        }
        fd = streams_[cgi];
    }
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}
