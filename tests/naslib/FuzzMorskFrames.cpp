// Fuzz target for the recorder's channel framing: the same bytes go through the command/alarm
// head reader, a media channel reader (audio bound) and the TCP stream framer in pieces.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "naslib/ChannelReaders.h"
#include "protocol/MediaStreamFramer.h"

// Each reader gets the input from its first byte. The static readers keep their buffers between
// inputs, so only what is reset here starts fresh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    // Stands in for a channel read: a full read returns 0, a short one returns -3 with the smaller
    // count, and an exhausted input returns -14 with none.
    vantor::ChannelReadFn read = [&](int, char* d, int* n, uint32_t) {
        size_t left = size - at;
        if (left == 0) {
            *n = 0;
            return -14;
        }
        size_t take = std::min(left, static_cast<size_t>(*n));
        std::memcpy(d, data + at, take);
        at += take;
        if (static_cast<int>(take) < *n) {
            *n = static_cast<int>(take);
            return -3;
        }
        return 0;
    };
    std::atomic<bool> running{true};
    size_t sum = 0;
    static vantor::morsk::NasHeadReader heads;  // buffers reused across inputs
    heads.Run(read, 0, running, [&](const vantor::morsk::NasCmdHead&, const char* p, int n) {
        int code = 0;
        vantor::morsk::NasAlarmFromPayload(p, n, &code);
        // Touching p[n] checks that the byte behind the payload is readable too.
        sum += static_cast<size_t>(n) + static_cast<unsigned char>(p[n]);
    });
    // Rewinds the input that the head reader has used up.
    at = 0;
    static vantor::morsk::NasMediaReader media(2048);
    media.Run(read, 2, running,
              [&](const char* f, int n) { sum += static_cast<unsigned char>(f[n - 1]); });

    static vantor::BufferedStreamFramer framer;
    framer.Reset();
    if (!framer.Ensure()) {
        return 0;
    }
    // The first byte also sets the piece size, 1 to 61: a value of 130 gives 130 % 61 + 1 = 9.
    // Empty input never reads data[0].
    size_t chunk = size > 0 ? (data[0] % 61) + 1 : 1;
    for (size_t off = 0; off < size; off += chunk) {
        size_t n = std::min({chunk, size - off, framer.spaceBytes()});
        std::memcpy(framer.space(), data + off, n);
        if (!framer.Commit(n, [&](const char* f, int len) {
                sum += static_cast<unsigned char>(f[len - 1]);
            })) {
            break;
        }
    }
    // Using the sum keeps the reads above from being optimised away.
    return sum == 0xFFFFFFFF ? 1 : 0;
}
