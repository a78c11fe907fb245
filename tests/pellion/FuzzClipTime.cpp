// Fuzz target for clip in/out points as typed on the command line: whatever is accepted is a
// time the formatter gives back (offsets), and a range check on it never reads garbage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pellion/ClipTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pellion::ClipTime t;
    std::string error;
    if (!pellion::ParseClipTime(text, &t, &error)) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (t.seconds < 0) {
        __builtin_trap();
    }
    if (t.kind == pellion::ClipTime::Kind::kOffset) {
        pellion::ClipTime again;
        if (!pellion::ParseClipTime(pellion::FormatClipOffset(t.seconds), &again, &error) ||
            again.seconds != t.seconds) {
            __builtin_trap();
        }
    }
    int64_t in = 0, out = 0;
    const pellion::ClipTime zero;
    if (pellion::ResolveClipRange(zero, t, 1, 1 << 30, &in, &out, &error) && out <= in) {
        __builtin_trap();
    }
    return 0;
}
