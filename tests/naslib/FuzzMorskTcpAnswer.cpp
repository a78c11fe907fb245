// Fuzz target for a recorder's answer over TCP: the first byte chooses the command the request
// was sent with, the rest is what the recorder sent back. It goes through the real HTTP
// reader (one end of a socketpair, then closed) and, when a body came, through the answer
// dispatch of that command, as the library's send thread does.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "TouchingAnswerSink.h"
#include "naslib/AnswerDispatcher.h"
#include "naslib/CommandTable.h"
#include "naslib/HttpExchange.h"
#include "protocol/CAPPacket.h"

namespace {

constexpr size_t kMaxInputBytes = 32768;  // stays inside the socket buffer: no writer thread

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    size_t rows = 0;
    const vantor::morsk::NasCommandRow* table = vantor::morsk::NasCommandRows(&rows);
    const vantor::morsk::NasCommandRow& row = table[data[0] % rows];
    ++data;
    --size;
    if (size > kMaxInputBytes) {
        size = kMaxInputBytes;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    int sndbuf = 4 * kMaxInputBytes;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    while (sent < size) {
        ssize_t r = write(fds[1], data + sent, size - sent);
        if (r <= 0) {
            break;
        }
        sent += static_cast<size_t>(r);
    }
    close(fds[1]);

    vantor::HttpTimeouts timeouts;
    timeouts.readWait_ms = 50;
    timeouts.line_ms = 1000;
    vantor::CAPHttpClient http(timeouts);
    http.socket().Adopt(fds[0]);
    auto body = std::make_unique<char[]>(vantor::morsk::kNasHttpBodyBytes);
    const int n =
        vantor::morsk::ReadNasResponse(http, body.get(), vantor::morsk::kNasHttpBodyBytes);
    if (n >= static_cast<int>(vantor::morsk::kNasHttpBodyBytes)) {
        __builtin_trap();
    }
    if (n > 0) {
        vantor::CAPPacket packet;
        vantor::morsk::test::TouchingAnswerSink sink;
        vantor::morsk::AnswerDispatcher::DispatchType(packet, row.type, body.get(), sink);
    }
    return 0;
}
