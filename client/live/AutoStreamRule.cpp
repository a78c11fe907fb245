#include "AutoStreamRule.h"

#include "client/devices/StreamModes.h"

namespace vantor::client {

int AutoStreamRule::Choose(int pane_w, int pane_h, uint32_t sub_size, int current) {
    int sub_w = static_cast<int>(sub_size >> 16);
    int sub_h = static_cast<int>(sub_size & 0xFFFF);
    if (sub_w <= 0 || sub_h <= 0) {
        sub_w = kDefaultSubWidth;
        sub_h = kDefaultSubHeight;
    }
    // Compared in area-free terms: the side that outgrows the picture first decides, as the
    // picture is scaled to fill the pane.
    const bool clearly_larger = static_cast<int64_t>(pane_w) * 100 > int64_t{sub_w} * kUpPercent ||
                                static_cast<int64_t>(pane_h) * 100 > int64_t{sub_h} * kUpPercent;
    const bool within = pane_w <= sub_w && pane_h <= sub_h;
    if (clearly_larger) {
        return kStreamMain;
    }
    if (within) {
        return kStreamSub;
    }
    // In the margin: keep what plays (the sub-stream when nothing does yet).
    return current == kStreamMain ? kStreamMain : kStreamSub;
}

bool AutoStreamRule::Jumped(uint32_t last_pane, uint32_t pane) {
    if (last_pane == 0) {
        return false;
    }
    const int64_t sides[2][2] = {{last_pane >> 16, pane >> 16},
                                 {last_pane & 0xFFFF, pane & 0xFFFF}};
    for (const auto& s : sides) {
        const int64_t before = s[0], now = s[1];
        if (now * 100 > before * kUpPercent || before * 100 > now * kUpPercent) {
            return true;
        }
    }
    return false;
}

int AutoStreamRule::ChooseAfter(uint32_t last_pane, uint32_t pane, uint32_t sub_size, int current) {
    return Choose(static_cast<int>(pane >> 16), static_cast<int>(pane & 0xFFFF), sub_size,
                  Jumped(last_pane, pane) ? -1 : current);
}

}  // namespace vantor::client
