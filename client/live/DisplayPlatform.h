// Which Qt platform the client runs on, chosen before Qt starts. Video panes draw through the
// display server Qt runs on (X11 windows, or sub-surfaces of Wayland windows). Qt picks its
// wayland plugin on a Wayland session by itself; the one thing to decide here is the fallback:
// a compositor without sub-surfaces cannot show panes, so the client then runs on Xwayland
// (when there is one) instead of showing a blank grid. QT_QPA_PLATFORM always wins.
// Thread: the main thread, before QApplication exists.
#pragma once

#include <string>

namespace vantor::client {

class DisplayPlatform {
  public:
    struct Environment {
        std::string qt_qpa_platform;  // QT_QPA_PLATFORM
        std::string wayland_display;  // WAYLAND_DISPLAY
        std::string x_display;        // DISPLAY
        std::string session_type;     // XDG_SESSION_TYPE
    };
    struct Choice {
        std::string force_platform;  // what to set QT_QPA_PLATFORM to; empty: leave Qt alone
        std::string notice;          // a line for the user; empty: nothing to say
    };
    // Whether the Wayland compositor would be probed for these settings (Qt may go there).
    static bool MayRunOnWayland(const Environment& env);
    // The decision, given whether the compositor offers what video panes need.
    static Choice Choose(const Environment& env, bool wayland_usable);

    // Reads the environment, probes the compositor when it matters, sets QT_QPA_PLATFORM and
    // writes the notice to stderr once.
    static void ApplyBeforeStart();
};

}  // namespace vantor::client
