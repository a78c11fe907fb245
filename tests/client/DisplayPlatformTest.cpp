// The platform choice before Qt starts: Qt is left alone unless it would run on a Wayland
// compositor that cannot host video panes; then the client falls back to Xwayland, or says
// that video cannot show when there is no X display either. A forced platform always wins.
#include <gtest/gtest.h>

#include "client/live/DisplayPlatform.h"

using vantor::client::DisplayPlatform;

TEST(DisplayPlatform, ChoosesFromTheEnvironmentAndTheCompositor) {
    struct Case {
        const char* what;
        DisplayPlatform::Environment env;  // QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY, session
        bool usable;
        const char* force;
        bool notice;
    } cases[] = {
        {"X11 session", {"", "", ":0", "x11"}, false, "", false},
        {"Wayland with sub-surfaces", {"", "wayland-0", ":0", "wayland"}, true, "", false},
        {"Wayland without sub-surfaces", {"", "wayland-0", ":1", "wayland"}, false, "xcb", true},
        {"only WAYLAND_DISPLAY set", {"", "wl-test", ":1", ""}, false, "xcb", true},
        {"no Xwayland to fall back to", {"", "wayland-0", "", "wayland"}, false, "", true},
        {"forced xcb", {"xcb", "wayland-0", ":0", "wayland"}, false, "", false},
        {"forced wayland", {"wayland", "wayland-0", ":0", "wayland"}, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DisplayPlatform::Choice choice = DisplayPlatform::Choose(c.env, c.usable);
        EXPECT_EQ(choice.force_platform, c.force);
        EXPECT_EQ(!choice.notice.empty(), c.notice) << choice.notice;
    }
}

TEST(DisplayPlatform, ProbesOnlyWhenQtMayPickWayland) {
    EXPECT_FALSE(DisplayPlatform::MayRunOnWayland({"", "", ":0", "x11"}));
    EXPECT_FALSE(DisplayPlatform::MayRunOnWayland({"xcb", "wayland-0", ":0", "wayland"}));
    EXPECT_TRUE(DisplayPlatform::MayRunOnWayland({"", "wayland-0", ":0", ""}));
    EXPECT_TRUE(DisplayPlatform::MayRunOnWayland({"", "", ":0", "wayland"}));
}
