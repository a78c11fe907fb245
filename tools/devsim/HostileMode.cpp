/*
 * Holds a device's hostile mode and makes the bytes that the sending loops use. A command's text
 * goes through Parse to set(), which publishes the mode in atomics; connection threads read it
 * from there without a lock. PadText and MediaPiece depend only on their arguments, so a run can
 * be repeated byte for byte. Each sending loop owns a HostileBudget and asks it before every send.
 */
#include "HostileMode.h"

#include <cstring>

#include "DeviceFaults.h"
#include "protocol/MediaFrameHead.h"

namespace devsim {

// All checks come before the stores, so a refused call leaves mode and arguments alone. Modes
// without an argument ignore any value that is not negative.
bool HostileMode::set(Mode m, int arg) {
    if (arg < 0) {
        return false;
    }
    if (m == Mode::kSlowLoris) {
        if (arg > kMaxTrickle_ms) {
            return false;
        }
        trickle_ms_.store(arg == 0 ? kDefaultTrickle_ms : arg);
    } else if (m == Mode::kAlarmFlood) {
        if (arg > kMaxFloodAlarms) {
            return false;
        }
        floodAlarms_.store(arg == 0 ? kDefaultFloodAlarms : arg);
    }
    // Stored last, so a thread that sees the new mode also sees the argument that belongs to it.
    mode_.store(static_cast<int>(m));
    return true;
}

namespace {

// Read in both directions, by Parse and by Name. A mode without a row here cannot be selected by
// text and is shown as "?".
const struct {
    const char* name;
    HostileMode::Mode m;
} kNames[] = {
    {"off", HostileMode::Mode::kOff},
    {"maxlen", HostileMode::Mode::kMaxLength},
    {"chunked", HostileMode::Mode::kChunked},
    {"slowloris", HostileMode::Mode::kSlowLoris},
    {"alarmflood", HostileMode::Mode::kAlarmFlood},
    {"media", HostileMode::Mode::kMedia},
};

}  // namespace

// The match is exact and case-sensitive; *m is left alone when nothing matches.
bool HostileMode::Parse(const std::string& text, Mode* m) {
    for (const auto& n : kNames) {
        if (text == n.name) {
            *m = n.m;
            return true;
        }
    }
    return false;
}

const char* HostileMode::Name(Mode m) {
    for (const auto& n : kNames) {
        if (n.m == m) {
            return n.name;
        }
    }
    return "?";
}

std::string HostileMode::PadText(const std::string& text, size_t bytes) {
    std::string out = text.substr(0, bytes);
    // Filler pairs a key/value reader skips; the last one is cut to land on `bytes`.
    while (out.size() < bytes) {
        // The current size makes each name unique: after 10 bytes of text the first pair is pad_10
        // and adds 216 bytes, so the next is pad_226.
        out += "var pad_" + std::to_string(out.size()) + "=\"";
        out.append(200, 'x');
        out += "\";\r\n";
    }
    out.resize(bytes);
    return out;
}

std::string HostileMode::MediaPiece(uint32_t n, size_t largestFrameData) {
    vantor::MediaFrameHead h;
    // Fields not set below go out as zero, which keeps the pieces the same for the same n.
    std::memset(&h, 0, sizeof h);
    h.magic = vantor::kMediaFrameMagic;
    h.sequence = n;
    h.codec = vantor::kCodecH264;
    std::string out;
    switch (n % 4) {
        case 2:  // a head that announces more than any buffer holds, and nothing behind it
            h.kind = vantor::kFrameVideoKey;
            h.dataLen = 0xFFFFFFFFu;
            return std::string(reinterpret_cast<const char*>(&h), sizeof h);
        case 0: {  // the largest frame a reader could hold, all noise
            h.kind = vantor::kFrameVideoKey;
            h.dataLen = static_cast<uint32_t>(largestFrameData);
            out.assign(reinterpret_cast<const char*>(&h), sizeof h);
            out.resize(sizeof h + largestFrameData);
            // A xorshift generator cannot leave the state 0. This seed is never 0: n is a multiple
            // of 4 here, while the constant leaves a remainder of 2.
            uint32_t x = 2463534242u ^ n;
            for (size_t i = sizeof h; i < out.size(); ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                out[i] = static_cast<char>(x);
            }
            return out;
        }
        case 3:  // bytes that are no frame at all
            out.assign(4096, '\0');
            for (size_t i = 0; i < out.size(); ++i) {
                // n shifts the pattern, so successive garbage pieces differ.
                out[i] = static_cast<char>(0xA5 ^ (i * 131 + n));
            }
            return out;
        default:  // (1) a valid head with a kind nobody knows and a tiny body
            h.kind = 0x7E;
            h.dataLen = 16;
            out.assign(reinterpret_cast<const char*>(&h), sizeof h);
            out.append(16, '\x7E');
            return out;
    }
}

HostileBudget::HostileBudget()
    : end_ms_(SteadyMillis() + HostileMode::kBudget_ms), bytesLeft_(HostileMode::kBudgetBytes) {}

bool HostileBudget::timeLeft() const {
    return SteadyMillis() < end_ms_;
}

bool HostileBudget::spend(size_t bytes) {
    // Comparing before subtracting keeps the unsigned counter from wrapping. A refused request
    // costs nothing, so a smaller one may still pass.
    if (!timeLeft() || bytes > bytesLeft_) {
        return false;
    }
    bytesLeft_ -= bytes;
    return true;
}

}  // namespace devsim
