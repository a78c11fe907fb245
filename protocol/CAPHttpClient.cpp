/*
 * Reads HTTP responses from a blocking socket into caller-supplied buffers under several time
 * limits. ReadResponse() starts the exchange clock, collects the header lines through ReadLine(),
 * then reads the body with ReadExact() or chunk by chunk. Both readers wait in waitReadable(), the
 * one place where the exchange deadline is applied. Bytes are consumed as they are read, so the
 * calls must follow the order of the response.
 */
#include "CAPHttpClient.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "DebugOut.h"

namespace vantor {
namespace {

constexpr int kLineTooLong = -3;
// Caps the lines skipped after the last chunk, so endless trailers cannot hold the reader.
constexpr int kTrailerLinesMax = 64;

// Appends what fits and keeps dst terminated. With dstBytes 8 and *used 5, room is 2: two bytes
// are copied, *used becomes 7, and later calls return at once.
void appendCut(char* dst, size_t dstBytes, size_t* used, const char* src, size_t n) {
    if (dstBytes == 0 || *used >= dstBytes - 1) {
        return;
    }
    size_t room = dstBytes - 1 - *used;
    if (n > room) {
        n = room;
    }
    std::memcpy(dst + *used, src, n);
    *used += n;
    dst[*used] = 0;
}

bool isBlankLine(const char* line) {
    return std::strcmp(line, "\r\n") == 0 || std::strcmp(line, "\n") == 0;
}

void logReadTimeout() {
    DebugOut("---------------------http socket read timeout");
}

}  // namespace

CAPHttpClient::CAPHttpClient(const HttpTimeouts& timeouts)
    : timeouts_(timeouts), socket_(timeouts.connect_ms) {}

CAPHttpClient::~CAPHttpClient() = default;

void CAPHttpClient::BeginExchange() {
    deadlineSet_ = timeouts_.exchange_ms > 0;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.exchange_ms);
}

// Shortens the wait to the time left: with 700 ms remaining and a 2000 ms step it waits 700 ms. If
// that times out, the next call finds nothing left and returns kExchangeOver.
int CAPHttpClient::waitReadable() {
    int wait_ms = timeouts_.readWait_ms;
    if (deadlineSet_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline_ - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            DebugOut("http exchange gave up after %d ms\n", timeouts_.exchange_ms);
            return kExchangeOver;
        }
        if (left < wait_ms) {
            wait_ms = static_cast<int>(left);
        }
    }
    return socket_.WaitReadable(wait_ms);
}

// retries counts silent waits over the whole read and is not renewed when data arrives. At the
// defaults, 15 waits of 2 s allow 30 s of silence in total.
int CAPHttpClient::ReadExact(char* buffer, size_t bufferBytes, size_t size, int retries) {
    if (buffer == nullptr || bufferBytes < size + 1) {
        return -1;
    }
    size_t got = 0;
    while (got < size) {
        if (retries <= 0) {
            return 0;
        }
        int w = waitReadable();
        if (w == kExchangeOver) {
            return 0;
        }
        if (w < 0) {
            return -1;
        }
        if (w == 0) {
            logReadTimeout();
            --retries;
            continue;
        }
        int r = socket_.Recv(buffer + got, size - got);
        if (r < 0) {
            return -1;
        }
        if (r == 0) {
            return 0;
        }
        got += static_cast<size_t>(r);
    }
    buffer[size] = 0;
    return static_cast<int>(size);
}

int CAPHttpClient::ReadLine(char* buffer, size_t bufferBytes) {
    if (buffer == nullptr || bufferBytes < 2) {
        return kLineTooLong;
    }
    buffer[0] = 0;
    const auto start = std::chrono::steady_clock::now();
    int count = 0;
    for (;;) {
        char c = 0;
        bool got = false;
        // Only time-outs count towards lineByteWaits, and the count starts afresh for each byte.
        for (int waits = 0; waits < timeouts_.lineByteWaits && !got;) {
            int w = waitReadable();
            if (w == kExchangeOver) {
                return -2;
            }
            if (w < 0) {
                return -1;
            }
            if (w == 0) {
                logReadTimeout();
                ++waits;
                continue;
            }
            int r = socket_.Recv(&c, 1);
            if (r < 0) {
                return -1;
            }
            if (r == 0) {
                return count;
            }
            got = true;
        }
        if (!got) {
            return count;
        }
        // Room is needed for this byte and the NUL. A 4-byte buffer holds three characters, line
        // feed included; a fourth gives kLineTooLong, and that byte is already gone from the
        // socket.
        if (static_cast<size_t>(count) + 2 > bufferBytes) {
            return kLineTooLong;
        }
        buffer[count] = c;
        buffer[count + 1] = 0;
        if (c == '\n') {
            return count + 1;
        }
        ++count;
        // Bounds a line that trickles in, which the per-byte waits would not stop because they
        // restart with every byte.
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > std::chrono::milliseconds(timeouts_.line_ms)) {
            return -2;
        }
    }
}

int CAPHttpClient::ReadResponse(char* header, size_t headerBytes, char* body, size_t bodyBytes) {
    BeginExchange();
    int r = readResponse(header, headerBytes, body, bodyBytes);
    // Clears the deadline so that later piecewise reads are not cut off by this exchange's clock.
    EndExchange();
    return r;
}

int CAPHttpClient::readResponse(char* header, size_t headerBytes, char* body, size_t bodyBytes) {
    if (header == nullptr || headerBytes == 0 || body == nullptr || bodyBytes == 0) {
        return -1;
    }
    header[0] = 0;
    body[0] = 0;
    size_t headerLen = 0;
    long contentLength = 0;
    bool chunked = false;
    char line[kHttpLineBytes];
    for (;;) {
        int n = ReadLine(line, sizeof line);
        if (n < 0) {
            return n;
        }
        if (n == 0) {
            break;
        }
        // Only the stored copy is cut; parsing below uses the complete line, so a small header
        // buffer does not hide the body length.
        appendCut(header, headerBytes, &headerLen, line, static_cast<size_t>(n));
        const char* cl = std::strstr(line, "Content-length:");
        if (cl == nullptr) {
            cl = std::strstr(line, "Content-Length:");
        }
        if (cl != nullptr) {
            // Both spellings matched above have the same length, so one offset serves for either.
            contentLength = std::strtol(cl + std::strlen("Content-Length:"), nullptr, 10);
        }
        if (std::strstr(line, "Transfer-Encoding: chunked") != nullptr) {
            chunked = true;
        }
        if (std::strcmp(line, "\r\n") == 0) {
            break;
        }
    }
    // Chunked coding takes precedence over any Content-Length that was also sent.
    if (chunked) {
        return readChunked(body, bodyBytes);
    }
    // Without a length the body is not read up to the close of the connection; it counts as empty.
    if (contentLength <= 0) {
        return 0;
    }
    // The value is positive here, so the cast is exact. One byte of the buffer is kept for the
    // NUL.
    if (static_cast<unsigned long>(contentLength) > bodyBytes - 1) {
        DebugOut("http body of %ld bytes exceeds the %zu-byte buffer\n", contentLength,
                 bodyBytes - 1);
        return -1;
    }
    int r = ReadExact(body, bodyBytes, static_cast<size_t>(contentLength), timeouts_.bodyRetries);
    if (r <= 0) {
        return r;
    }
    if (r != contentLength) {
        return -1;
    }
    return r;
}

// Each chunk is its size line, exactly that many data bytes (which may hold line feeds) and a
// CRLF. The body bound also bounds the work: every chunk but the last adds at least one byte.
int CAPHttpClient::readChunked(char* body, size_t bodyBytes) {
    char line[kHttpLineBytes];
    size_t total = 0;
    for (size_t chunks = 0;; ++chunks) {
        // The closing zero-size chunk counts too, so at most 65535 data chunks fit.
        if (chunks >= kHttpMaxChunks) {
            return -1;
        }
        if (ReadLine(line, sizeof line) <= 0) {
            return 0;
        }
        char* end = nullptr;
        const char* digits = line;
        // Skipping the prefix makes "0x" without digits fail the test below; strtoul would
        // otherwise read its "0" as the end of the body.
        if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits += 2;
        }
        unsigned long size = std::strtoul(digits, &end, 16);
        // strtoul accepts a minus sign and wraps the value, hence the separate test. Text after
        // the digits is ignored: "1A;x" gives 26.
        if (end == digits || line[0] == '-') {
            return 0;  // not a chunk size: unusable
        }
        if (size == 0) {
            for (int i = 0; i < kTrailerLinesMax; ++i) {
                if (ReadLine(line, sizeof line) <= 0 || isBlankLine(line)) {
                    break;
                }
            }
            return static_cast<int>(total);
        }
        // total never exceeds bodyBytes - 1, so the subtraction cannot wrap, while total + size
        // could. With bodyBytes 101 and total 60, a chunk of 40 fits and 41 is refused.
        if (size > bodyBytes - 1 - total) {
            DebugOut("http chunked body exceeds the %zu-byte buffer\n", bodyBytes - 1);
            return -1;
        }
        // Each read puts its NUL after the chunk and the next chunk overwrites it, so the body is
        // terminated at every stage.
        int r = ReadExact(body + total, bodyBytes - total, size, timeouts_.bodyRetries);
        if (r < 0) {
            return -1;
        }
        if (r == 0) {
            return 0;
        }
        total += size;
        // Consumes the line end after the data. Anything else there means the chunk size and the
        // stream disagree, so the body is given up.
        if (ReadLine(line, sizeof line) <= 0 || !isBlankLine(line)) {
            return 0;
        }
    }
}

}  // namespace vantor
