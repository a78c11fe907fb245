/*
 * Works out the encoder's bit rate from picture size, frame rate and content kind, and parses the
 * kind's name.
 */
#include "VideoContent.h"

#include <algorithm>

namespace devsim {

int64_t VideoContent::BitRate(const StreamFormat& format) const {
    int64_t pixelRate = static_cast<int64_t>(std::max(1, format.width)) *
                        std::max(1, format.height) * std::max(1, format.fps);
    int kbit = kbit720p;
    if (kbit <= 0) {
        if (kind == ContentKind::kBars) {
            // The test picture's historical rate: a tenth of a bit per pixel.
            return pixelRate / 10;
        }
        kbit = kSceneDefaultKbit720p;
    }
    kbit = std::min(kbit, kMaxKbit720p);
    // The rate scales with pixels per second: 2048 kbit/s at 640x360 and 25 fps gives 2048000 *
    // 5760000 / 23040000 = 512000 bit/s. Multiplying in 64 bits before dividing keeps precision,
    // and tiny formats are raised to 16000.
    constexpr int64_t kPixelRate720p = 1280LL * 720 * 25;
    return std::max<int64_t>(16000, static_cast<int64_t>(kbit) * 1000 * pixelRate / kPixelRate720p);
}

bool VideoContent::ParseKind(const std::string& text, ContentKind* kind) {
    if (text == "bars") {
        *kind = ContentKind::kBars;
        return true;
    }
    if (text == "scene") {
        *kind = ContentKind::kScene;
        return true;
    }
    return false;
}

}  // namespace devsim
