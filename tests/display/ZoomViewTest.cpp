// The digital zoom's geometry: the point under the pointer stays put, the shown part never
// leaves the picture, limits hold, and the pixel crop is even and inside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/ZoomView.h"

namespace lumeno {
namespace {

// The picture point shown at pane fraction (px, py).
double PictureX(const ZoomView& z, double px) {
    return z.source().x + px * z.source().w;
}
double PictureY(const ZoomView& z, double py) {
    return z.source().y + py * z.source().h;
}

void ExpectInside(const ZoomView& z, const char* what) {
    const ZoomView::Rect& r = z.source();
    EXPECT_GE(r.x, 0.0) << what;
    EXPECT_GE(r.y, 0.0) << what;
    EXPECT_LE(r.x + r.w, 1.0 + 1e-12) << what;
    EXPECT_LE(r.y + r.h, 1.0 + 1e-12) << what;
    EXPECT_NEAR(r.w, 1.0 / z.zoom(), 1e-12) << what;
    EXPECT_NEAR(r.h, 1.0 / z.zoom(), 1e-12) << what;
}

TEST(ZoomView, ThePointUnderThePointerStaysWhereItIs) {
    struct Case {
        double px, py;
        int steps;
    };
    const Case cases[] = {{0.5, 0.5, 1}, {0.3, 0.7, 3}, {0.9, 0.1, 2}, {0.25, 0.25, 6}};
    for (const Case& c : cases) {
        ZoomView z;
        ASSERT_TRUE(z.zoomAt(0.6, 0.4, 2));  // start from some zoomed state
        const double bx = PictureX(z, c.px), by = PictureY(z, c.py);
        ASSERT_TRUE(z.zoomAt(c.px, c.py, c.steps));
        // Away from the edges nothing is clamped, so the point is exactly where it was.
        EXPECT_NEAR(PictureX(z, c.px), bx, 1e-9) << c.px << "," << c.py;
        EXPECT_NEAR(PictureY(z, c.py), by, 1e-9) << c.px << "," << c.py;
        ExpectInside(z, "after zoom");
    }
}

TEST(ZoomView, TheCornerUnderThePointerEnlargesAndLimitsHold) {
    ZoomView z;
    EXPECT_FALSE(z.zoomAt(0.5, 0.5, -1)) << "zooming out of the whole picture changes nothing";
    EXPECT_FALSE(z.pan(0.2, 0.2)) << "the whole picture cannot pan";
    ASSERT_TRUE(z.zoomAt(0.0, 0.0, 3));  // into the top-left corner
    EXPECT_DOUBLE_EQ(z.source().x, 0.0);
    EXPECT_DOUBLE_EQ(z.source().y, 0.0);
    EXPECT_NEAR(z.zoom(), std::pow(ZoomView::kStep, 3), 1e-12);
    const double under = PictureX(z, 1.0);
    ASSERT_TRUE(z.zoomAt(1.0, 1.0, 1000));  // far past the limit, at the other corner
    EXPECT_DOUBLE_EQ(z.zoom(), ZoomView::kMaxZoom);
    EXPECT_NEAR(z.source().x + z.source().w, under, 1e-12);
    EXPECT_FALSE(z.zoomAt(0.5, 0.5, 1));
    ExpectInside(z, "at the limit");

    // Pointer positions off the pane and non-numbers are taken as an edge or the centre.
    ZoomView odd;
    ASSERT_TRUE(odd.zoomAt(-5, std::numeric_limits<double>::quiet_NaN(), 2));
    ExpectInside(odd, "odd pointer");
    EXPECT_FALSE(odd.pan(std::numeric_limits<double>::infinity(), 0));
    ExpectInside(odd, "odd pan");

    // All the way out is the whole picture again.
    ASSERT_TRUE(z.zoomAt(0.3, 0.3, -100));
    EXPECT_FALSE(z.zoomed());
    EXPECT_EQ(z.source(), ZoomView::Rect{});
}

TEST(ZoomView, PanningFollowsThePointerAndStopsAtTheEdges) {
    ZoomView z;
    ASSERT_TRUE(z.zoomAt(0.5, 0.5, 3));  // centred, ~2x
    const ZoomView::Rect start = z.source();
    // Dragging right by a tenth of the pane shows what was a tenth of the pane further left.
    ASSERT_TRUE(z.pan(0.1, 0.0));
    EXPECT_NEAR(z.source().x, start.x - 0.1 * start.w, 1e-12);
    EXPECT_DOUBLE_EQ(z.source().y, start.y);
    ASSERT_TRUE(z.pan(0.0, -0.2));
    EXPECT_NEAR(z.source().y, start.y + 0.2 * start.h, 1e-12);
    // Far past the edge it stops there, and a further push changes nothing.
    ASSERT_TRUE(z.pan(50, 50));
    EXPECT_DOUBLE_EQ(z.source().x, 0.0);
    EXPECT_DOUBLE_EQ(z.source().y, 0.0);
    EXPECT_FALSE(z.pan(1, 1));
    ExpectInside(z, "after panning");
    z.reset();
    EXPECT_EQ(z.zoom(), 1.0);
    EXPECT_EQ(z.source(), ZoomView::Rect{});
}

TEST(ZoomView, PixelCropIsEvenAndInsideThePicture) {
    using P = ZoomView::PixelRect;
    struct Case {
        ZoomView::Rect r;
        int w, h;
        P want;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 704, 576, {0, 0, 704, 576}},
        {{0, 0, 0.5, 0.5}, 704, 576, {0, 0, 352, 288}},
        {{0.5, 0.5, 0.5, 0.5}, 704, 576, {352, 288, 352, 288}},
        {{0.5, 0.5, 0.5, 0.5}, 705, 577, {352, 288, 352, 288}},  // odd sizes: their even part
        {{0.333, 0.333, 0.25, 0.25}, 320, 240, {106, 80, 80, 60}},
        {{0.99, 0.99, 0.125, 0.125}, 320, 240, {280, 210, 40, 30}},  // pushed back inside
        {{0, 0, 0.0001, 0.0001}, 320, 240, {0, 0, 2, 2}},            // at least 2 x 2
        {{0, 0, 0.5, 0.5}, 1, 1, {0, 0, 1, 1}},                      // too small to crop
    };
    for (const Case& c : cases) {
        const P p = ZoomView::sourcePixels(c.r, c.w, c.h);
        EXPECT_EQ(p, c.want) << c.r.x << "," << c.r.y << " " << c.r.w << " of " << c.w << "x" << c.h
                             << ": got " << p.x << "," << p.y << " " << p.w << "x" << p.h;
        if (c.w >= 2) {
            EXPECT_EQ(p.x % 2 + p.y % 2 + p.w % 2 + p.h % 2, 0);
            EXPECT_LE(p.x + p.w, c.w);
            EXPECT_LE(p.y + p.h, c.h);
        }
    }
}

}  // namespace
}  // namespace lumeno
