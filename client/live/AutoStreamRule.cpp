#include "AutoStreamRule.h"

#include "StreamModes.h"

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

}  // namespace vantor::client
