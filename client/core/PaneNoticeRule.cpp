#include "PaneNoticeRule.h"

#include <array>
#include <cstddef>

#include "NewUserTexts.h"

namespace vantor::client {

int PaneNoticeRule::Entry(bool playing, int32_t waiting_state) {
    if (playing) {
        return -1;
    }
    if (waiting_state == kNoDevice) {
        return kTextPaneEmpty;
    }
    // By state: online (the video is on its way), offline, connecting, refused, timed out,
    // unreachable, invalid ID.
    static constexpr std::array<int, 7> kByState = {
        kTextPaneStarting, kTextPaneOffline,     kTextPaneConnecting, kTextPaneRefused,
        kTextPaneTimedOut, kTextPaneUnreachable, kTextPaneInvalidId};
    if (waiting_state < 0 || static_cast<size_t>(waiting_state) >= kByState.size()) {
        return kTextPaneOffline;
    }
    return kByState[static_cast<size_t>(waiting_state)];
}

}  // namespace vantor::client
