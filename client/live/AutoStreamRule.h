// Which stream a pane on "Auto" plays: the sub-stream while the pane shows no more than the
// sub-stream's picture holds, the main stream once the pane is clearly larger (maximised, full
// screen, a big window). The margin keeps a pane whose size sits near the sub picture from
// switching back and forth while the user drags the window edge.
//
// Thread: pure function.
#pragma once

#include <cstdint>

namespace vantor::client {

class AutoStreamRule {
  public:
    // A sub-stream picture size before the stream has said its own.
    static constexpr int kDefaultSubWidth = 640;
    static constexpr int kDefaultSubHeight = 360;
    // The pane must exceed the sub picture by this factor (percent) to take the main stream,
    // and fall to the sub picture's size to go back.
    static constexpr int kUpPercent = 125;

    // pane_w/h: the pane's size in pixels; sub_size: the sub-stream's picture, width << 16 |
    // height, 0 when not known; current: the sub-stream argument now playing (0 main, 1 sub),
    // -1 before the first start. Returns 0 (main) or 1 (sub).
    static int Choose(int pane_w, int pane_h, uint32_t sub_size, int current);

    // Choose for a pane whose size was last_pane (width << 16 | height, 0 when never decided)
    // at the previous decision. The margin holds only against small changes: after a jump by
    // more than the margin (a maximised or full-screen pane restored, a re-split) the choice
    // starts afresh, so a pane that comes back to a size inside the margin takes the
    // sub-stream as a pane newly started there does, instead of keeping the main stream.
    static int ChooseAfter(uint32_t last_pane, uint32_t pane, uint32_t sub_size, int current);
    // The size changed by more than the margin in either direction.
    static bool Jumped(uint32_t last_pane, uint32_t pane);
};

}  // namespace vantor::client
