// Which stream a pane on "Auto" asks for as it grows and shrinks.
#include <gtest/gtest.h>

#include "client/live/AutoStreamRule.h"

namespace vantor::client {
namespace {

// Tables of pane sizes and the stream the rule must pick: 0 is main, 1 is sub, and -1 as the
// current stream means nothing plays. Size packs width into the upper 16 bits and height into the
// lower 16, with 0 for a size not known. Choose decides from the pane, the sub picture and the
// current stream; ChooseAfter also takes the pane size at the last decision and ignores the
// current stream when Jumped finds the change too large for a drag.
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

TEST(AutoStreamRule, ARestoredPaneStartsAfreshInsideTheMargin) {
    // The margin is a quarter, so this picture's reaches 540 by 380. The 471 by 337 cell lies
    // inside it, where the current stream would normally stay.
    const uint32_t sub = Size(432, 304);
    const uint32_t cell = Size(471, 337);  // a 2x2 cell: inside the margin of that picture
    const uint32_t maximised = Size(943, 676);
    struct Case {
        const char* what;
        uint32_t last, pane;
        int current;
        int want;
    } cases[] = {
        {"restored from maximised while main plays", maximised, cell, 0, 1},
        {"restored from full screen", Size(1600, 900), cell, 0, 1},
        {"a small drag of the edge keeps main", Size(500, 350), cell, 0, 0},
        {"a small drag keeps sub", Size(440, 310), cell, 1, 1},
        {"no earlier decision: the margin holds", 0, cell, 0, 0},
        {"maximised: main", cell, maximised, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoStreamRule::ChooseAfter(c.last, c.pane, sub, c.current), c.want) << c.what;
    }
    EXPECT_FALSE(AutoStreamRule::Jumped(Size(400, 300), Size(500, 375)));  // exactly the margin
    EXPECT_TRUE(AutoStreamRule::Jumped(Size(400, 300), Size(400, 376)));
    // Shrinking counts too: 399 plus a quarter is 498.75, less than 500. One side changing is
    // enough.
    EXPECT_TRUE(AutoStreamRule::Jumped(Size(500, 300), Size(399, 300)));
}

}  // namespace
}  // namespace vantor::client
