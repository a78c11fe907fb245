/*
 * Finds devices on the local network by UDP. Open binds a socket to a random port and starts the
 * receive thread, Search stores the callback and broadcasts a request, and the thread passes each
 * accepted reply to that callback until Close. The socket number is shared through an atomic that
 * is -1 when closed; the callback and its user pointer are shared under a lock that stays held
 * while the callback runs. Open has to come before Search, which otherwise stores the callback but
 * sends nothing and returns -1.
 */
#include "LanSearcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

namespace vantor::darvel {
namespace {

uint32_t BroadcastAddress() {
    const char* env = getenv("VANTOR_BROADCAST_ADDR");
    in_addr a;
    // inet_pton gives 1 only for a well-formed IPv4 address, so an unset, empty or malformed
    // variable falls back to the general broadcast address. Both results are in network order.
    if (env != nullptr && env[0] != '\0' && inet_pton(AF_INET, env, &a) == 1) {
        return a.s_addr;
    }
    return htonl(INADDR_BROADCAST);
}

uint16_t Get16(const uint8_t* p) {
    // Low byte first, whatever the host's byte order or the pointer's alignment: the bytes 0x34
    // 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

LanSearcher::LanSearcher(int port)
    : destAddr_(BroadcastAddress()), destPort_(static_cast<uint16_t>(port)) {
    srand(static_cast<unsigned>(time(nullptr)));
}

LanSearcher::~LanSearcher() {
    Close();
}

int LanSearcher::Open() {
    if (socket_.load() >= 0) {
        return 1;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    int on = 1;
    int rcv = kSearchReceiveBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv)) != 0) {
        close(fd);
        return 0;
    }
    // A random port may be taken: a few more draws before giving up.
    bool bound = false;
    for (int i = 0; i < kSearchBindAttempts && !bound; ++i) {
        // The draw is 0 to 65534, and one below 1000 is moved up by 1000: 80 becomes 1080. Port 0,
        // which would let the system choose, therefore never reaches bind.
        int port = rand() % 65535;
        if (port < kSearchPortFloor) {
            port += kSearchPortFloor;
        }
        sockaddr_in local;
        memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) {
            localPort_ = port;
            bound = true;
        }
    }
    if (!bound) {
        DebugOut("LAN search bind failed: %d\n", errno);
        close(fd);
        return 0;
    }
    // The socket and the cleared stop flag must be in place before the thread starts, because
    // ReceiveLoop reads both on entry and would otherwise poll -1 or end at once.
    socket_.store(fd);
    stop_.store(false);
    if (receiver_.start(&LanSearcher::Entry, this, "darvel-search") < 0) {
        socket_.store(-1);
        close(fd);
        return 0;
    }
    return 1;
}

int LanSearcher::Search(DarvelSearchCallback cb, void* user) {
    {
        // Stored before the request goes out, so that even the quickest reply finds the new
        // callback.
        LockGuard g(callbackLock_);
        callback_ = cb;
        user_ = user;
    }
    int fd = socket_.load();
    if (fd < 0) {
        return -1;
    }
    uint8_t request[kSearchRequestBufferBytes] = {};
    request[0] = kLanSearchMagic & 0xFF;
    request[1] = kLanSearchMagic >> 8;
    request[2] = kLanSearchRequestCode & 0xFF;
    request[3] = kLanSearchRequestCode >> 8;
    sockaddr_in dest;
    memset(&dest, 0, sizeof(dest));
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = destAddr_;
    dest.sin_port = htons(destPort_);
    ssize_t n = sendto(fd, request, kSearchRequestBytes, 0, reinterpret_cast<sockaddr*>(&dest),
                       sizeof(dest));
    return n < 0 ? -1 : static_cast<int>(n);
}

void LanSearcher::Close() {
    {
        // ReceiveLoop holds this lock during a callback, so this waits for one in progress; after
        // it, no further reply reaches the client.
        LockGuard g(callbackLock_);
        callback_ = nullptr;
        user_ = nullptr;
    }
    stop_.store(true);
    int fd = socket_.load();
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
    }
    // The socket is closed only after the thread has ended. Closed earlier, its number could be
    // given to another file while the loop still polls it.
    receiver_.stop();
    fd = socket_.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

void LanSearcher::Entry(void* arg) {
    static_cast<LanSearcher*>(arg)->ReceiveLoop();
}

const char* LanSearcher::ReplyPayload(const uint8_t* datagram, size_t length) {
    // With a 4-byte head and at least 307 payload bytes, the shortest accepted datagram has 311
    // bytes.
    if (length < kSearchReplyHeadBytes + kSearchReplyPayloadMin || length > kLanSearchReplyBytes) {
        return nullptr;
    }
    if (Get16(datagram) != kLanSearchMagic || Get16(datagram + 2) != kLanSearchReplyCode) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(datagram + kSearchReplyHeadBytes);
}

void LanSearcher::ReceiveLoop() {
    // One byte more than a datagram may fill, and zeroed per reply: texts stay terminated.
    uint8_t buf[kLanSearchReplyBytes + 1];
    const int fd = socket_.load();
    while (!stop_.load()) {
        pollfd p = {fd, POLLIN, 0};
        // Without traffic the loop still wakes every 200 ms to look at the stop flag.
        int r = poll(&p, 1, kSearchPollSlice_ms);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            continue;
        }
        if (r < 0) {
            break;
        }
        memset(buf, 0, sizeof(buf));
        ssize_t n = recvfrom(fd, buf, kLanSearchReplyBytes, 0, nullptr, nullptr);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        if (stop_.load()) {
            break;
        }
        // An empty datagram is anyone's to send: it is ignored rather than ending the search.
        const char* payload = ReplyPayload(buf, static_cast<size_t>(n));
        if (payload == nullptr) {
            continue;
        }
        LockGuard g(callbackLock_);
        if (callback_ != nullptr) {
            callback_(payload, user_);
        }
    }
    stop_.store(true);
}

}  // namespace vantor::darvel
