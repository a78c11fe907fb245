/*
 * Opens, uses and closes one TCP connection whose descriptor lives in the atomic socket_. Connect
 * resolves the host to an address text, creates a socket of that family, waits for a non-blocking
 * connect and then restores blocking mode, in which Send and Recv work. Send and the final part of
 * Close share sendLock_, while Recv and WaitReadable take no lock and work on a descriptor they
 * load once. Failed steps after socket creation go through Close, so a later Connect starts with a
 * new socket.
 */
#include "CAPTcpClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DebugOut.h"
#include "platform/sync/LockGuard.h"

namespace vantor {
namespace {

// Changes only the non-blocking bit and writes the descriptor's other status flags back as they
// were.
bool setBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Restarts after a signal with the full time-out, so interruptions can lengthen the wait. A
// positive result may also mean an error or hang-up, which poll reports unasked.
int pollOne(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

CAPTcpClientSocket::CAPTcpClientSocket(int connectTimeout_ms)
    : connectTimeout_ms_(connectTimeout_ms) {}

CAPTcpClientSocket::~CAPTcpClientSocket() {
    Close();
}

int CAPTcpClientSocket::Connect(const char* host, int port) {
    // The arguments are ignored while connected; to reach another host or port, call Close first.
    if (connected_) {
        return 1;
    }
    port_ = port;
    addrinfo* results = nullptr;
    if (host == nullptr || getaddrinfo(host, nullptr, nullptr, &results) != 0) {
        DebugOut("TcpClientSocket getaddrinfo failed.");
        return 0;
    }
    // Cleared so that a leftover address from an earlier Connect cannot pass the empty test after
    // the loop.
    address_[0] = 0;
    // The resolver's last answer of either family is the one used.
    for (addrinfo* ai = results; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
            inet_ntop(AF_INET, &sin->sin_addr, address_, sizeof address_);
            ipv6_ = 0;
        } else if (ai->ai_family == AF_INET6) {
            auto* sin6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
            inet_ntop(AF_INET6, &sin6->sin6_addr, address_, sizeof address_);
            ipv6_ = 1;
        }
    }
    freeaddrinfo(results);
    DebugOut("IPV%d addr:%s\n", ipv6_ ? 6 : 4, address_);
    if (address_[0] == 0) {
        return 0;
    }

    // Has to follow the resolution, because CreateSocket picks the family from ipv6_.
    if (!CreateSocket()) {
        DebugOut("TcpClientSocket create socket failed.");
        return 0;
    }

    // The resolver's list is already freed, so the socket address is rebuilt from the text in
    // address_. The storage type is large enough for both families.
    sockaddr_storage addr{};
    socklen_t addrLen;
    if (ipv6_) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&addr);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET6, address_, &sin6->sin6_addr) != 1) {
            Close();
            return 0;
        }
        addrLen = sizeof *sin6;
    } else {
        auto* sin = reinterpret_cast<sockaddr_in*>(&addr);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, address_, &sin->sin_addr) != 1) {
            Close();
            return 0;
        }
        addrLen = sizeof *sin;
    }

    // Makes connect return at once, so that the wait is bounded by connectTimeout_ms_ and not by
    // the system's own connect time-out.
    if (!setBlocking(socket_, false)) {
        Close();
        return 0;
    }
    // EINPROGRESS is the normal answer here. A connect that finishes at once returns 0 and then
    // passes the poll below without waiting.
    if (connect(socket_, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0 &&
        errno != EINPROGRESS) {
        DebugOut("TcpClientSocket connect error. %d", errno);
        Close();
        return 0;
    }
    DebugOut("socket connect succ.\n");
    // A refused connection also reports writable; SO_ERROR tells the two apart.
    int soError = 0;
    socklen_t soLen = sizeof soError;
    // The order matters: SO_ERROR is meaningful only once poll has reported the outcome. Blocking
    // mode comes back last, since without it Send would fail with -EAGAIN whenever the send buffer
    // is full.
    if (pollOne(socket_, POLLOUT, connectTimeout_ms_) <= 0 ||
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0 || soError != 0 ||
        !setBlocking(socket_, true)) {
        DebugOut("TcpClientSocket select error or timeout.\n");
        Close();
        return 0;
    }
    connected_ = 1;
    return 1;
}

int CAPTcpClientSocket::CreateSocket() {
    if (socket_ >= 0) {
        return 1;
    }
    socket_ = socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        DebugOut("%s socket failed.", "CAPTcpClientSocket::CreateSocket");
        return 0;
    }
    int on = 1;
    if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        Close();
        return 0;
    }
    // Lets small requests leave at once instead of waiting to be merged. The result is ignored
    // because the connection works without this option.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 1;
}

int CAPTcpClientSocket::Close() {
    int fd = socket_.load();
    if (fd < 0) {
        connected_ = 0;
        return -1;
    }
    // Must come before the lock: a Send blocked on a full buffer holds sendLock_, and waiting for
    // it first could last until the peer reads.
    shutdown(fd, SHUT_RDWR);
    LockGuard guard(sendLock_);
    connected_ = 0;
    // Two callers may have loaded the same descriptor above; the exchange hands it to one of them,
    // and the other gets -1 and closes nothing.
    fd = socket_.exchange(-1);
    return fd < 0 ? -1 : close(fd);
}

int CAPTcpClientSocket::Send(const void* data, size_t length) {
    // Held over the whole loop so that the parts of two messages cannot mix on the stream.
    LockGuard guard(sendLock_);
    const int fd = socket_.load();
    if (fd < 0) {
        return -EBADF;
    }
    const auto* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < length) {
        ssize_t r = send(fd, p + sent, length - sent, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes already sent are not reported, so after an error the caller cannot tell how
            // much of the message went out.
            return -errno;
        }
        // The kernel may take less than asked: if 600 of 1000 bytes go, the next round sends the
        // remaining 400.
        sent += static_cast<size_t>(r);
    }
    return static_cast<int>(sent);
}

// Makes one successful read at most, so fewer than size bytes may arrive and the caller has to
// collect a longer message itself.
int CAPTcpClientSocket::Recv(void* buffer, size_t size) {
    const int fd = socket_.load();
    if (fd < 0) {
        return -EBADF;
    }
    ssize_t r;
    do {
        r = recv(fd, buffer, size, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : static_cast<int>(r);
}

// A negative time-out waits without limit, as poll defines it.
int CAPTcpClientSocket::WaitReadable(int timeout_ms) {
    const int fd = socket_.load();
    if (fd < 0) {
        return -1;
    }
    return pollOne(fd, POLLIN, timeout_ms);
}

void CAPTcpClientSocket::Adopt(int fd) {
    // Closes the descriptor held so far, which would otherwise leak. Address and port are not
    // updated for the adopted one.
    Close();
    socket_ = fd;
    connected_ = fd >= 0 ? 1 : 0;
}

}  // namespace vantor
