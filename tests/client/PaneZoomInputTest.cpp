// The pane's zoom input: wheel notches (and touchpad fractions that add up), the keys, and a
// drag that pans only once it moved and only a zoomed picture; every change reaches the player.
#include <gtest/gtest.h>

#include <vector>

#include "client/live/PaneZoomInput.h"

namespace vantor::client {
namespace {

TEST(PaneZoomInput, WheelKeysAndDragChangeThePartShown) {
    std::vector<lumeno::ZoomView::Rect> applied;
    PaneZoomInput z([&](const lumeno::ZoomView::Rect& r) { applied.push_back(r); });
    constexpr int W = 400, H = 300;

    EXPECT_FALSE(z.Wheel(120, 10, 10, 0, 0)) << "a pane of no size takes nothing";
    // Half notches add up to one step at the pointer in the top-left quarter.
    EXPECT_TRUE(z.Wheel(60, 100, 75, W, H));
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(z.Wheel(60, 100, 75, W, H));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_DOUBLE_EQ(z.view().zoom(), lumeno::ZoomView::kStep);
    // The picture point under the pointer (a quarter in) is still under it.
    EXPECT_NEAR(applied.back().x + 0.25 * applied.back().w, 0.25, 1e-12);
    EXPECT_EQ(z.Badge(), "\u00d71.2");

    // A press that moves a little is a click, not a pan.
    z.Press(200, 150);
    EXPECT_FALSE(z.Move(202, 151, W, H));
    EXPECT_FALSE(z.Release());
    const size_t before_drag = applied.size();
    z.Press(200, 150);
    EXPECT_TRUE(z.Move(240, 150, W, H));
    EXPECT_TRUE(z.Release());
    EXPECT_GT(applied.size(), before_drag);

    EXPECT_TRUE(z.Key('+', W, H));
    EXPECT_TRUE(z.Key('=', W, H));
    EXPECT_NEAR(z.view().zoom(),
                lumeno::ZoomView::kStep * lumeno::ZoomView::kStep * lumeno::ZoomView::kStep, 1e-12);
    EXPECT_TRUE(z.Key('-', W, H));
    EXPECT_FALSE(z.Key('x', W, H));
    EXPECT_TRUE(z.Key('0', W, H));
    EXPECT_FALSE(z.view().zoomed());
    EXPECT_EQ(applied.back(), lumeno::ZoomView::Rect{});
    EXPECT_EQ(z.Badge(), "");
    // Not zoomed: a drag is no pan, and 0 again sends nothing.
    const size_t settled = applied.size();
    z.Press(10, 10);
    EXPECT_FALSE(z.Move(200, 200, W, H));
    EXPECT_FALSE(z.Release());
    EXPECT_TRUE(z.Key('0', W, H));
    EXPECT_EQ(applied.size(), settled);
    // Wheel down past the whole picture changes nothing.
    EXPECT_TRUE(z.Wheel(-360, 10, 10, W, H));
    EXPECT_EQ(applied.size(), settled);
}

}  // namespace
}  // namespace vantor::client
