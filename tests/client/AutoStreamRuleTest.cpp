// Which stream a pane on "Auto" asks for as it grows and shrinks.
#include <gtest/gtest.h>

#include "AutoStreamRule.h"

namespace vantor::client {
namespace {

constexpr uint32_t Size(int w, int h) {
    return (static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(h);
}

TEST(AutoStreamRule, SubWhileThePaneFitsTheSubPictureMainWhenClearlyLarger) {
    struct Case {
        const char* what;
        int w, h;
        uint32_t sub;
        int current;
        int want;
    } cases[] = {
        {"a 4x4 cell of a 1280x720 window", 320, 180, Size(640, 360), 1, 1},
        {"nothing plays yet, small pane", 320, 180, Size(640, 360), -1, 1},
        {"exactly the sub picture", 640, 360, Size(640, 360), 1, 1},
        {"maximised in 1280x720", 1280, 720, Size(640, 360), 1, 0},
        {"full screen, sub size not known yet", 1920, 1080, 0, -1, 0},
        {"taller than the picture only", 600, 500, Size(640, 360), 1, 0},
        // In the margin the stream that plays stays, so a drag of the edge does not flap.
        {"just past the sub picture, sub plays", 700, 400, Size(640, 360), 1, 1},
        {"just past the sub picture, main plays", 700, 400, Size(640, 360), 0, 0},
        {"back within the sub picture", 630, 350, Size(640, 360), 0, 1},
        {"a small sub-stream (320x180)", 640, 360, Size(320, 180), 1, 0},
        {"a pane without a size", 0, 0, Size(640, 360), -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoStreamRule::Choose(c.w, c.h, c.sub, c.current), c.want) << c.what;
    }
}

}  // namespace
}  // namespace vantor::client
