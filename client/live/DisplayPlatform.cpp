/*
 * Collects the environment, probes the compositor only if Qt might go to Wayland, and acts on the
 * resulting choice. The decision itself depends on nothing but its arguments, while
 * ApplyBeforeStart does all the reading, probing and writing. It has to run before the application
 * object exists, because Qt picks its platform plugin then.
 */
#include "DisplayPlatform.h"

#include <cstdio>
#include <cstdlib>

#include <wayland-client.h>

#include "lumeno_wayland.h"

namespace vantor::client {

namespace {

// Unset and empty variables look the same from here on, so an empty QT_QPA_PLATFORM does not count
// as forced.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

bool DisplayPlatform::MayRunOnWayland(const Environment& env) {
    if (!env.qt_qpa_platform.empty()) {
        return false;  // forced either way: nothing to decide
    }
    return !env.wayland_display.empty() || env.session_type == "wayland";
}

DisplayPlatform::Choice DisplayPlatform::Choose(const Environment& env, bool wayland_usable) {
    Choice choice;
    // Both strings are still empty here, which the caller takes as nothing to set and nothing to
    // print.
    if (!MayRunOnWayland(env) || wayland_usable) {
        return choice;
    }
    if (env.x_display.empty()) {
        choice.notice =
            "vantor: the Wayland compositor offers no sub-surfaces, and there is no X display "
            "to fall back to: video panes stay empty";
        return choice;
    }
    choice.force_platform = "xcb";
    choice.notice =
        "vantor: the Wayland compositor offers no sub-surfaces for video panes: running on "
        "Xwayland (DISPLAY " +
        env.x_display + ")";
    return choice;
}

void DisplayPlatform::ApplyBeforeStart() {
    Environment env{Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("DISPLAY"),
                    Env("XDG_SESSION_TYPE")};
    if (!MayRunOnWayland(env)) {
        return;
    }
    bool usable = false;
    if (wl_display* display = wl_display_connect(nullptr)) {
        usable = LUMENO_WaylandUsable(display) != 0;
        wl_display_disconnect(display);
    } else {
        // No compositor to reach: Qt will not run on Wayland either, nothing to decide.
        usable = true;
    }
    const Choice choice = Choose(env, usable);
    if (!choice.force_platform.empty()) {
        // Overwriting matters: the variable may exist with an empty value, which would otherwise
        // stay.
        setenv("QT_QPA_PLATFORM", choice.force_platform.c_str(), 1);
    }
    if (!choice.notice.empty()) {
        std::fprintf(stderr, "%s\n", choice.notice.c_str());
    }
}

}  // namespace vantor::client
