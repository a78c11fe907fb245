// The pixel size of a Wayland pane's buffers: the output's fractional scale when the compositor
// sends one (rounded as the protocol asks), the integer scale otherwise, never more than the
// picture under a viewport; and the ring makes buffers again only when that size really changes.
#include <gtest/gtest.h>

#include <climits>

#include "display/BufferRing.h"
#include "display/PaneBufferSize.h"

using lumeno::BufferRing;
using lumeno::PaneBufferSize;

namespace {

PaneBufferSize::Input pane(int w, int h, int scale, int scale120, bool viewport, int pw = 1920,
                           int ph = 1080) {
    PaneBufferSize::Input in;
    in.width = w;
    in.height = h;
    in.scale = scale;
    in.scale120 = scale120;
    in.viewport = viewport;
    in.pictureWidth = pw;
    in.pictureHeight = ph;
    return in;
}

}  // namespace

TEST(PaneBufferSize, FractionalScalesRoundHalfAwayFromZeroOnOddSizes) {
    struct Case {
        int scale120;
        int w, h;
        int bw, bh;
    } cases[] = {
        {120, 427, 241, 427, 241}, {150, 427, 241, 534, 301}, {180, 427, 241, 641, 362},
        {210, 427, 241, 747, 422}, {240, 427, 241, 854, 482}, {180, 333, 187, 500, 281},
        {150, 1, 1, 1, 1},         {180, 1, 1, 2, 2},         {210, 1, 1, 2, 2},
        {150, 3, 5, 4, 6},  // 3.75 and 6.25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.scale120 << "/120");
        // The window's integer scale is what Qt without fractional scaling picks for a 1.25 to
        // 2.0 output (2): the compositor's fractional scale wins over it.
        const PaneBufferSize::Size s = PaneBufferSize::forPane(pane(c.w, c.h, 2, c.scale120, true));
        EXPECT_EQ(s.width, c.bw);
        EXPECT_EQ(s.height, c.bh);
        EXPECT_TRUE(PaneBufferSize::fractional(pane(c.w, c.h, 2, c.scale120, true)));
    }
}

TEST(PaneBufferSize, IntegerScaleWithoutAFractionalScaleOrWithoutAViewport) {
    struct Case {
        const char* what;
        PaneBufferSize::Input in;
        int bw, bh;
        bool fractional;
    } cases[] = {
        {"no fractional scale sent", pane(427, 241, 2, 0, true), 854, 482, false},
        {"no viewport: buffer_scale only", pane(427, 241, 2, 180, false), 854, 482, false},
        {"no viewport, scale 1", pane(427, 241, 1, 180, false), 427, 241, false},
        {"no viewport: the picture does not bound", pane(427, 241, 2, 0, false, 320, 180), 854, 482,
         false},
        {"viewport, no picture: the output's own pixels", pane(427, 241, 1, 180, true, 0, 0), 641,
         362, true},
        {"silly scale from the compositor", pane(427, 241, 1, 100000, true), 427, 241, false},
        {"zero scale from the compositor", pane(427, 241, 1, 0, true), 427, 241, false},
        {"integer scale clamped", pane(10, 10, 50, 0, false), 80, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PaneBufferSize::Size s = PaneBufferSize::forPane(c.in);
        EXPECT_EQ(s.width, c.bw);
        EXPECT_EQ(s.height, c.bh);
        EXPECT_EQ(PaneBufferSize::fractional(c.in), c.fractional);
    }
}

TEST(PaneBufferSize, ViewportNeverAsksForMorePixelsThanThePictureHas) {
    // A 640x360 stream in a 427x241 pane on a 1.5 output: 641x362 would only blow it up.
    EXPECT_EQ(PaneBufferSize::forPane(pane(427, 241, 1, 180, true, 640, 360)),
              (PaneBufferSize::Size{640, 360}));
    // Only the side that is too big is held back.
    EXPECT_EQ(PaneBufferSize::forPane(pane(427, 241, 1, 180, true, 1280, 300)),
              (PaneBufferSize::Size{641, 300}));
    EXPECT_EQ(PaneBufferSize::forPane(pane(427, 241, 2, 0, true, 640, 360)),
              (PaneBufferSize::Size{640, 360}));
}

TEST(PaneBufferSize, EmptyPanesAndHugeSizesStayInRange) {
    EXPECT_EQ(PaneBufferSize::forPane(pane(0, 241, 1, 180, true)), (PaneBufferSize::Size{0, 0}));
    EXPECT_EQ(PaneBufferSize::forPane(pane(-5, 241, 1, 180, true)), (PaneBufferSize::Size{0, 0}));
    EXPECT_EQ(PaneBufferSize::scaled(INT_MAX, 960), INT_MAX);  // no wrap to a negative size
    EXPECT_EQ(PaneBufferSize::scaled(INT_MAX / 2, 240), INT_MAX - 1);
}

TEST(PaneBufferSize, RingRemakesBuffersOnlyWhenThePreferredScaleChangesTheSize) {
    // The compositor's scale events as a stream of pictures sees them: before the first event
    // (integer scale 2), then 1.5, then 181/120 (the same pixels for this pane), then 2.0
    // through the fractional path (the same pixels as the start), then 1.25.
    struct Phase {
        int scale120;
        bool newSize;
    } phases[] = {{0, true}, {180, true}, {181, false}, {240, true}, {240, false}, {150, true}};
    BufferRing ring;
    int previous = -1;
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.scale120);
        int remakes = 0;
        const PaneBufferSize::Size size =
            PaneBufferSize::forPane(pane(40, 30, 2, p.scale120, true));
        for (int frame = 0; frame < 30; ++frame) {
            bool remake = false;
            const int slot = ring.acquire(size.width, size.height, &remake);
            ASSERT_GE(slot, 0);
            if (remake) {
                ring.made(slot, size.width, size.height);
                ++remakes;
            }
            ring.attached(slot);
            // The compositor lets go of a buffer once the next one is shown.
            if (previous >= 0) {
                ring.released(previous);
            }
            previous = slot;
        }
        // A stream whose buffers come back one picture later keeps two buffers going: a new
        // size remakes at most those two (one, when a buffer of that size is still there).
        if (p.newSize) {
            EXPECT_GE(remakes, 1);
            EXPECT_LE(remakes, 2);
        } else {
            EXPECT_EQ(remakes, 0);
        }
    }
}
