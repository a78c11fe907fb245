// What the simulator's video shows and at what rate it is encoded. "Bars" is the test picture
// (colour bars, a moving square, text): cheap to encode and decode, easy to recognise in a
// test. "Scene" looks like a camera: a textured yard with a building, a swaying tree, a walker
// and a car, and sensor noise, so decoding it costs what a real camera's stream costs.
//
// Thread: a plain value; copy freely.
#pragma once

#include <cstdint>
#include <string>

#include "DeviceProfile.h"

namespace devsim {

enum class ContentKind { kBars, kScene };

struct VideoContent {
    ContentKind kind = ContentKind::kBars;
    // Target rate of a 1280x720 25 fps stream in kbit/s; other formats get the same rate per
    // pixel per second (640x360 at 25 fps: a quarter). 0: the default of the kind.
    int kbit720p = 0;

    static constexpr int kSceneDefaultKbit720p = 2048;
    static constexpr int kMaxKbit720p = 100000;

    // The encoder's target in bit/s for a stream of `format`.
    int64_t BitRate(const StreamFormat& format) const;

    // "bars" or "scene"; false for anything else.
    static bool ParseKind(const std::string& text, ContentKind* kind);
};

}  // namespace devsim
