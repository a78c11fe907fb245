// The Wayland buffer ring's bookkeeping: buffers are reused at the same size, a free one is
// remade for another size, one the compositor holds is never written, and a picture finding
// every buffer held is dropped.
#include <gtest/gtest.h>

#include "display/BufferRing.h"

using lumeno::BufferRing;

namespace {

// Acquires, makes when asked and attaches: what a draw does. The slot, or -1.
int show(BufferRing& ring, int w, int h, bool* remade = nullptr) {
    bool remake = false;
    const int slot = ring.acquire(w, h, &remake);
    if (slot >= 0) {
        if (remake) {
            ring.made(slot, w, h);
        }
        ring.attached(slot);
    }
    if (remade) {
        *remade = remake;
    }
    return slot;
}

}  // namespace

TEST(BufferRing, FillsEverySlotThenDropsWhileTheCompositorHoldsThemAll) {
    BufferRing ring;
    bool remade = false;
    int a = show(ring, 320, 180, &remade);
    EXPECT_TRUE(remade);
    int b = show(ring, 320, 180, &remade);
    EXPECT_TRUE(remade);
    int c = show(ring, 320, 180, &remade);
    EXPECT_TRUE(remade);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(ring.heldCount(), BufferRing::kSlots);
    bool remake = true;
    EXPECT_EQ(ring.acquire(320, 180, &remake), -1);  // dropped, not waited for
    EXPECT_FALSE(remake);

    // The first one released comes back as it is: no new buffer.
    ring.released(b);
    EXPECT_EQ(show(ring, 320, 180, &remade), b);
    EXPECT_FALSE(remade);
}

TEST(BufferRing, SteadyStreamReusesBuffersWithoutMakingNewOnes) {
    BufferRing ring;
    int made = 0;
    // The compositor releases each buffer when the next one is shown, as weston does.
    int previous = -1;
    for (int i = 0; i < 100; ++i) {
        bool remade = false;
        const int slot = show(ring, 640, 360, &remade);
        ASSERT_GE(slot, 0) << i;
        made += remade;
        if (previous >= 0) {
            ring.released(previous);
        }
        previous = slot;
    }
    EXPECT_LE(made, 2);
    EXPECT_EQ(ring.heldCount(), 1);
}

TEST(BufferRing, NewSizeRemakesAFreeBufferAndNeverAHeldOne) {
    struct Case {
        const char* what;
        int held;  // slots still held when the size changes
    } cases[] = {{"all released", 0}, {"one held", 1}, {"two held", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BufferRing ring;
        int slots[BufferRing::kSlots];
        for (int& s : slots) {
            s = show(ring, 320, 180);
        }
        for (int i = c.held; i < BufferRing::kSlots; ++i) {
            ring.released(slots[i]);
        }
        bool remake = false;
        const int slot = ring.acquire(640, 360, &remake);
        ASSERT_GE(slot, 0);
        EXPECT_TRUE(remake);
        EXPECT_FALSE(ring.slot(slot).held);
        ring.made(slot, 640, 360);
        EXPECT_EQ(ring.slot(slot).width, 640);
        EXPECT_EQ(ring.slot(slot).height, 360);
        for (int i = 0; i < c.held; ++i) {
            EXPECT_NE(slot, slots[i]);
            EXPECT_EQ(ring.slot(slots[i]).width, 320);  // untouched
        }
    }
}

TEST(BufferRing, ClearForgetsEveryBuffer) {
    BufferRing ring;
    show(ring, 320, 180);
    show(ring, 320, 180);
    ring.clear();
    EXPECT_EQ(ring.heldCount(), 0);
    bool remake = false;
    EXPECT_GE(ring.acquire(320, 180, &remake), 0);
    EXPECT_TRUE(remake);  // the buffers are gone with the surface
}
