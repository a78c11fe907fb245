/*
 * Replaces an ordinary HTTP answer with one that cannot be completed, when the device is in one of
 * three modes; in other modes it writes nothing and returns false. The mode is read once, so an
 * answer keeps its form to the end. Each send is charged to a HostileBudget first and then goes
 * through SendAll, which gives up on `stop` or a failed send. True comes back even when sending
 * broke off, because the connection is unusable either way.
 */
#include "HostileHttp.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace devsim {
namespace {

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::atomic<bool>& stop, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (stop) {
            return false;
        }
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The longest header line a client's 8 192-byte line buffer still holds, terminator included.
constexpr size_t kMaxHeaderLineBytes = 8191;

}  // namespace

bool SendHostileHttpAnswer(const HostileMode& hostile, int fd, const std::atomic<bool>& stop,
                           const std::string& body) {
    using Mode = HostileMode::Mode;
    const Mode mode = hostile.mode();
    if (mode != Mode::kMaxLength && mode != Mode::kChunked && mode != Mode::kSlowLoris) {
        return false;
    }
    HostileBudget budget;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (mode == Mode::kMaxLength) {
        std::string pad = "X-Pad: ";
        // The name takes 7 bytes and the line break 2, so 8182 'x' make a line of exactly 8191
        // bytes.
        pad.append(kMaxHeaderLineBytes - pad.size() - 2, 'x');
        // The length is the largest signed 64-bit value, so the body can never reach it.
        head += pad + "\r\nContent-Length: 9223372036854775807\r\n\r\n";
        if (!budget.spend(head.size()) || !SendAll(fd, stop, head)) {
            return true;
        }
        const std::string block = HostileMode::PadText(body, 65536);
        // The 64 MiB budget equals 1024 blocks; the head has used a little of it, so at most 1023
        // go out.
        while (budget.spend(block.size()) && SendAll(fd, stop, block)) {
        }
        return true;
    }
    if (mode == Mode::kChunked) {
        head += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        if (!budget.spend(head.size()) || !SendAll(fd, stop, head)) {
            return true;
        }
        // The size line is hexadecimal: 400 is 1024, the same as the PadText length. No zero-size
        // chunk follows, so the body has no end.
        const std::string chunk = "400\r\n" + HostileMode::PadText(body, 0x400) + "\r\n";
        while (budget.spend(chunk.size()) && SendAll(fd, stop, chunk)) {
        }
        return true;
    }
    // Slow-loris: a status line, then header lines a byte at a time that never come to the
    // empty line.
    const int every_ms = hostile.trickle_ms();
    std::string line = "HTTP/1.1 200 OK\r\n";
    // Charges one byte per round; `lines` counts only the filler headers.
    for (uint64_t lines = 0; budget.spend(1);) {
        if (line.empty()) {
            char next[48];
            std::snprintf(next, sizeof next, "X-Slow-%llu: 1\r\n",
                          static_cast<unsigned long long>(++lines));
            line = next;
        }
        if (!SendAll(fd, stop, line.substr(0, 1))) {
            break;
        }
        line.erase(0, 1);
        // Waits in steps of at most 10 ms so that `stop` is noticed soon. At 50 ms per byte, the
        // 120 s time budget ends the answer after about 2400 bytes.
        for (int waited = 0; waited < every_ms && !stop; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, every_ms)));
        }
    }
    return true;
}

}  // namespace devsim
