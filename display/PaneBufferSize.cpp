#include "PaneBufferSize.h"

#include <algorithm>
#include <cstdint>

namespace lumeno {

int PaneBufferSize::scaled(int length, int scale120) {
    if (length <= 0 || scale120 <= 0) {
        return 0;
    }
    // 64 bits: a huge pane times a huge scale must not wrap.
    const int64_t pixels =
        (static_cast<int64_t>(length) * scale120 + kScaleDenominator / 2) / kScaleDenominator;
    return static_cast<int>(std::clamp<int64_t>(pixels, 1, INT32_MAX));
}

bool PaneBufferSize::fractional(const Input& in) {
    // A compositor may send anything; past 8x (or below 1/8) it is not a real output.
    return in.viewport && in.scale120 >= kScaleDenominator / 8 &&
           in.scale120 <= 8 * kScaleDenominator;
}

PaneBufferSize::Size PaneBufferSize::forPane(const Input& in) {
    if (in.width <= 0 || in.height <= 0) {
        return {};
    }
    const int scale = std::clamp(in.scale, 1, 8);
    const int scale120 = fractional(in) ? in.scale120 : scale * kScaleDenominator;
    Size size{scaled(in.width, scale120), scaled(in.height, scale120)};
    if (in.viewport) {
        if (in.pictureWidth > 0) {
            size.width = std::min(size.width, in.pictureWidth);
        }
        if (in.pictureHeight > 0) {
            size.height = std::min(size.height, in.pictureHeight);
        }
    }
    return size;
}

}  // namespace lumeno
