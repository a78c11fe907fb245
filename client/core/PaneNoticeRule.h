// What a video pane says when it shows no picture: empty (and how to fill it), or the state
// of the device that waits for it (offline, connecting, account refused, ...). A pane whose
// stream stopped says "No signal since" on its own; a playing pane says nothing here.
//
// Thread: pure functions.
#pragma once

#include <cstdint>

namespace vantor::client {

class PaneNoticeRule {
  public:
    static constexpr int32_t kNoDevice = -1;
    // playing: video is bound and running in the pane. waiting_state: the connection state
    // (DevStatusContent order: 0 online ... 6 invalid ID) of the device that plays or is to
    // start in the pane, kNoDevice when none. Returns the DevNewUserText entry to show, or -1
    // for none.
    static int Entry(bool playing, int32_t waiting_state);
};

}  // namespace vantor::client
