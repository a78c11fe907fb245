// Lumeno on a private X server: pictures reach the right rectangle, the result codes of the
// channel and sub-display functions, and recovery when a window goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WaitFor.h"
#include "XvfbSession.h"
#include "lumeno.h"

using vantor_test::XvfbSession;

// The library reads VANTOR_DEBUG once, at its first trace line: set before anything runs, so
// the trace test below sees its lines on stderr however the tests are run.
static const bool kTraceOn = setenv("VANTOR_DEBUG", "1", 1) == 0;

namespace {

constexpr int kPicW = 64;
constexpr int kPicH = 48;

struct Yuv {
    uint8_t y, u, v;
};
// BT.601 limited range, as the scaler assumes.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kGreen{145, 54, 34};
constexpr Yuv kBlue{41, 240, 110};
constexpr Yuv kWhite{235, 128, 128};

// A picture of four quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right.
struct Picture {
    std::vector<uint8_t> y, u, v;
    // Chroma has half the width and half the height of luma: 64 x 48 gives 3072 luma bytes and 768
    // for each chroma plane.
    Picture() : y(kPicW * kPicH), u(kPicW * kPicH / 4), v(kPicW * kPicH / 4) {
        for (int row = 0; row < kPicH; ++row) {
            for (int col = 0; col < kPicW; ++col) {
                const Yuv& c = row < kPicH / 2 ? (col < kPicW / 2 ? kRed : kGreen)
                                               : (col < kPicW / 2 ? kBlue : kWhite);
                y[row * kPicW + col] = c.y;
                // One chroma sample serves a 2 x 2 block, written from the block's top-left pixel.
                // The quadrant borders, row 24 and column 32, are even, so no block mixes two
                // colours. Row 24, column 32 lands at index 12 * 32 + 16 = 400, the first white
                // sample.
                if (row % 2 == 0 && col % 2 == 0) {
                    u[(row / 2) * (kPicW / 2) + col / 2] = c.u;
                    v[(row / 2) * (kPicW / 2) + col / 2] = c.v;
                }
            }
        }
    }
    // One buffer with V before U, 3072 + 768 + 768 = 4608 bytes, as LUMENO_ShowImage2 takes it
    // below.
    std::vector<uint8_t> yv12() const {
        std::vector<uint8_t> b(y);
        b.insert(b.end(), v.begin(), v.end());
        b.insert(b.end(), u.begin(), u.end());
        return b;
    }
};

// Compares red, green and blue separately, because converting and scaling shift each a little.
// Against 0xFF0000 a red of 0xE3 passes (255 - 227 = 28) and 0xE2 fails.
bool near(uint32_t rgb, uint32_t want, int tolerance = 28) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = (rgb >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance) {
            return false;
        }
    }
    return true;
}

class LumenoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!XvfbSession::available()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // The server must run before LUMENO_InitObject, which is handed a window number but no
        // Display. If one of these assertions fails, the test body does not run.
        ASSERT_TRUE(x_.start());
        main_ = x_.createWindow(320, 240, 0x202020);
        ASSERT_EQ(0, LUMENO_InitObject(&h_, kPicW, kPicH, main_));
        ASSERT_NE(nullptr, h_);
    }
    void TearDown() override {
        // gtest calls TearDown after a skipped or failed SetUp too, and h_ is then still null.
        if (h_) {
            LUMENO_ReleaseObject(h_);
        }
    }

    // Puts reach the server asynchronously: wait (bounded) until the pixel shows the colour.
    uint32_t px(Window w, int x, int y, uint32_t want) {
        uint32_t p = 0;
        // The result of the wait is dropped on purpose: after a timeout p holds the last pixel
        // read, so the caller's own near() check fails and reports it.
        vantor_test::waitFor([&] { return near(p = x_.pixel(w, x, y), want); }, 3000);
        return p;
    }

    XvfbSession x_;
    Window main_ = 0;
    LUMENO_HANDLE h_ = nullptr;
    Picture pic_;
};

TEST_F(LumenoTest, PictureFillsWholeWindowWithoutRectangle) {
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, main_, nullptr));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    // The 64 x 48 picture is scaled by 5 to 320 x 240, which puts the quadrant borders at x = 160
    // and y = 120. The four points are quadrant centres, far from the borders where scaling may
    // blend colours.
    EXPECT_TRUE(near(px(main_, 80, 60, 0xFF0000), 0xFF0000)) << std::hex << x_.pixel(main_, 80, 60);
    EXPECT_TRUE(near(px(main_, 240, 60, 0x00FF00), 0x00FF00));
    EXPECT_TRUE(near(px(main_, 80, 180, 0x0000FF), 0x0000FF));
    EXPECT_TRUE(near(px(main_, 240, 180, 0xFFFFFF), 0xFFFFFF));
    // Corners are drawn too: no inset.
    EXPECT_TRUE(near(px(main_, 0, 0, 0xFF0000), 0xFF0000));
    EXPECT_TRUE(near(px(main_, 319, 239, 0xFFFFFF), 0xFFFFFF));
    // With the variable set, the window is also saved as a picture for looking at; the test result
    // does not depend on it.
    if (const char* dir = std::getenv("VANTOR_SHOT_DIR")) {
        x_.savePpm(main_, std::string(dir) + "/lumeno_quadrants.ppm");
    }
}

TEST_F(LumenoTest, RectangleAndSingleBufferInsets) {
    const uint32_t bg = 0x202020;
    // The numbers in the rectangle do not place the picture: the far corner checked below, (318,
    // 221), lies well outside 100 x 100. Passing a rectangle at all is what brings the insets.
    LUMENO_RECT r{10, 10, 100, 100};
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 1, main_, &r));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 1, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    // Inset 1 left/right, 19 top, 18 bottom of the window.
    EXPECT_TRUE(near(px(main_, 1, 19, 0xFF0000), 0xFF0000));
    EXPECT_TRUE(near(px(main_, 318, 221, 0xFFFFFF), 0xFFFFFF));
    // Read after the waits above have seen the picture, so background here means that the picture
    // left the margin out, not that it has yet to arrive. The untouched margin must match exactly,
    // hence no tolerance.
    EXPECT_EQ(bg, x_.pixel(main_, 0, 100));
    EXPECT_EQ(bg, x_.pixel(main_, 319, 100));
    EXPECT_EQ(bg, x_.pixel(main_, 160, 18));
    EXPECT_EQ(bg, x_.pixel(main_, 160, 222));

    // A fresh window: the single-buffer picture without a rectangle is inset 1 on every side,
    // and its planes are Y, V, U.
    Window w = x_.createWindow(200, 100, bg);
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 2, w, nullptr));
    auto buf = pic_.yv12();
    ASSERT_EQ(0, LUMENO_ShowImage2(h_, 2, buf.data(), static_cast<int>(buf.size())));
    EXPECT_TRUE(near(px(w, 1, 1, 0xFF0000), 0xFF0000));
    // The red and blue checks also prove the plane order: red is U 90, V 240 and blue is U 240, V
    // 110, so swapped planes would turn one nearly into the other.
    EXPECT_TRUE(near(px(w, 50, 75, 0x0000FF), 0x0000FF));
    EXPECT_TRUE(near(px(w, 198, 98, 0xFFFFFF), 0xFFFFFF));
    EXPECT_EQ(bg, x_.pixel(w, 0, 0));
    EXPECT_EQ(bg, x_.pixel(w, 199, 99));
}

TEST_F(LumenoTest, SourceRectangleEnlargesThatPartBeforeScaling) {
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, main_, nullptr));
    // The green top-right quadrant's inner half, then its left and right halves again: the
    // crop is in picture pixels, clamped and made even.
    const LUMENO_RECT green{kPicW / 2, 0, kPicW, kPicH / 2};
    ASSERT_EQ(0, LUMENO_SetSourceRect(h_, 0, &green));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 120}, std::pair{314, 234}}) {
        EXPECT_TRUE(near(px(main_, x, y, 0x00FF00), 0x00FF00))
            << x << "," << y << ": " << std::hex << x_.pixel(main_, x, y);
    }
    if (const char* dir = std::getenv("VANTOR_SHOT_DIR")) {
        x_.savePpm(main_, std::string(dir) + "/lumeno_zoomed.ppm");
    }
    // Around the picture's centre at 4x: the four colours meet in the window's centre.
    const LUMENO_RECT centre{kPicW / 2 - 8, kPicH / 2 - 6, kPicW / 2 + 8, kPicH / 2 + 6};
    ASSERT_EQ(0, LUMENO_SetSourceRect(h_, 0, &centre));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    EXPECT_TRUE(near(px(main_, 40, 30, 0xFF0000), 0xFF0000));
    EXPECT_TRUE(near(px(main_, 280, 210, 0xFFFFFF), 0xFFFFFF));
    // Past the picture's corner: pushed back in, never read past the planes.
    const LUMENO_RECT outside{kPicW - 4, kPicH - 4, kPicW + 12, kPicH + 12};
    ASSERT_EQ(0, LUMENO_SetSourceRect(h_, 0, &outside));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    EXPECT_TRUE(near(px(main_, 5, 5, 0xFFFFFF), 0xFFFFFF));
    EXPECT_TRUE(near(px(main_, 314, 234, 0xFFFFFF), 0xFFFFFF));
    // Null: the whole picture again.
    ASSERT_EQ(0, LUMENO_SetSourceRect(h_, 0, nullptr));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    EXPECT_TRUE(near(px(main_, 80, 60, 0xFF0000), 0xFF0000));
    EXPECT_TRUE(near(px(main_, 240, 180, 0xFFFFFF), 0xFFFFFF));
    EXPECT_EQ(1, LUMENO_SetSourceRect(h_, 16, &green));
    EXPECT_EQ(-1, LUMENO_SetSourceRect(nullptr, 0, &green));
}

TEST_F(LumenoTest, ChannelResultCodes) {
    const uint8_t* y = pic_.y.data();
    const uint8_t* u = pic_.u.data();
    const uint8_t* v = pic_.v.data();
    // The table below counts on channels 3 and 4 being open and on channels 1 and 7 being closed.
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 4, main_, nullptr));
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 3, main_, nullptr));
    struct Case {
        const char* what;
        int got;
        int want;
    };
    // The calls run while the array is being filled, in the order of the rows, so the table is a
    // script and not a set of independent cases. Channel 3 is shown, survives an open without a
    // window, is closed and is then found closed. Moving a row can change the results of the rows
    // after it.
    const Case cases[] = {
        {"show on channel 4 even when open", LUMENO_ShowImage(h_, 4, y, u, v), 9},
        {"show on channel 15", LUMENO_ShowImage(h_, 15, y, u, v), 9},
        {"show on negative channel", LUMENO_ShowImage(h_, -1, y, u, v), 9},
        {"show on closed channel 1", LUMENO_ShowImage(h_, 1, y, u, v), 1},
        {"show without planes", LUMENO_ShowImage(h_, 3, y, nullptr, v), 1},
        {"show on open channel 3", LUMENO_ShowImage(h_, 3, y, u, v), 0},
        {"open without window", LUMENO_OpenChannel(h_, 3, 0, nullptr), 1},
        {"channel 3 still open", LUMENO_GetChannel(h_, 3), 0},
        {"open channel 16", LUMENO_OpenChannel(h_, 16, main_, nullptr), 1},
        {"get channel 16", LUMENO_GetChannel(h_, 16), 1},
        {"get closed channel 7", LUMENO_GetChannel(h_, 7), 1},
        {"close channel 16", LUMENO_CloseChannel(h_, 16), 1},
        {"close channel 3", LUMENO_CloseChannel(h_, 3), 0},
        {"channel 3 closed", LUMENO_GetChannel(h_, 3), 1},
        {"null handle open", LUMENO_OpenChannel(nullptr, 0, main_, nullptr), -1},
        {"null handle show", LUMENO_ShowImage(nullptr, 0, y, u, v), -1},
        {"null handle get", LUMENO_GetChannel(nullptr, 0), -1},
        {"destroy sub index 7", LUMENO_DestroySubDX(h_, 7), 0},
        {"destroy inactive sub", LUMENO_DestroySubDX(h_, 1), 0},
        {"start sub index 5", LUMENO_StartVideoSubDX(h_, 5, main_, nullptr), -2},
        {"start inactive sub", LUMENO_StartVideoSubDX(h_, 0, main_, nullptr), -2},
        {"stop sub index 9", LUMENO_StopVideoSubDX(h_, 9), 0},
    };
    // Nothing is called here any more; the loop compares the codes collected above.
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, c.got) << c.what;
    }

    // Starts as a non-null value, so that the check after the failed call proves the handle was
    // set to null.
    LUMENO_HANDLE other = reinterpret_cast<LUMENO_HANDLE>(1);
    EXPECT_EQ(3, LUMENO_InitObject(&other, kPicW, kPicH, 0x7FFFFF));
    EXPECT_EQ(nullptr, other);
    // Both ends of the size range give the same code: a side of 0, and a side one above
    // kLumenoMaxPictureSide.
    EXPECT_EQ(5, LUMENO_InitObject(&other, 0, kPicH, main_));
    EXPECT_EQ(5, LUMENO_InitObject(&other, kPicW, kLumenoMaxPictureSide + 1, main_));
    EXPECT_EQ(-1, LUMENO_InitObject(nullptr, kPicW, kPicH, main_));
    LUMENO_ReSetHandle(nullptr, main_);  // does nothing
    LUMENO_ReleaseObject(nullptr);
}

TEST_F(LumenoTest, DestroyedWindowIsReportedAndResetRecovers) {
    Window doomed = x_.createWindow(100, 100);
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, doomed, nullptr));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    XDestroyWindow(x_.display(), doomed);
    // XDestroyWindow alone may stay in Xlib's buffer. XSync returns after the server has carried
    // it out, so the next picture meets a window that is really gone.
    XSync(x_.display(), False);
    EXPECT_EQ(8, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    // The second call shows that the loss is a lasting state and is not reported just once.
    EXPECT_EQ(8, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));

    // Resetting onto a window that does not exist leaves no surfaces.
    LUMENO_ReSetHandle(h_, doomed);
    // The code changes from 8 to 9: a window lost while drawing is told apart from having no
    // surfaces at all.
    EXPECT_EQ(9, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));

    // A reset onto a live window opens channel 0 there with the rectangle insets.
    Window fresh = x_.createWindow(160, 120, 0x202020);
    LUMENO_ReSetHandle(h_, fresh);
    EXPECT_EQ(0, LUMENO_GetChannel(h_, 0));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    // In this 160 x 120 window the insets leave rows 19 to 101, so (10, 25) is in the red
    // quadrant, while (80, 5) on the next line is in the top margin and keeps the background.
    EXPECT_TRUE(near(px(fresh, 10, 25, 0xFF0000), 0xFF0000));
    EXPECT_EQ(0x202020u, x_.pixel(fresh, 80, 5));
}

TEST_F(LumenoTest, FiveSubDisplaysMirrorAndTheSixthIsRefused) {
    std::vector<Window> windows;
    for (int i = 0; i < LUMENO_SUBDISPLAY_COUNT; ++i) {
        windows.push_back(x_.createWindow(80, 60, 0x202020));
        int index = -1;
        ASSERT_EQ(0, LUMENO_CreateSubDX(h_, windows.back(), &index));
        // Indexes are handed out in rising order from 0. The index starts at -1 so that a call
        // which fails to write it is noticed.
        EXPECT_EQ(i, index);
        ASSERT_EQ(0, LUMENO_StartVideoSubDX(h_, index, windows.back(), nullptr));
    }
    int index = -1;
    // All LUMENO_SUBDISPLAY_COUNT slots are taken at this point, so a valid window is still turned
    // down.
    EXPECT_EQ(-2, LUMENO_CreateSubDX(h_, x_.createWindow(80, 60), &index));

    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, main_, nullptr));
    // One picture on channel 0 also paints the started sub-displays; no drawing call names them.
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    for (Window w : windows) {
        EXPECT_TRUE(near(px(w, 60, 45, 0xFFFFFF), 0xFFFFFF));
        EXPECT_TRUE(near(px(w, 10, 10, 0xFF0000), 0xFF0000));
    }
    // A stopped sub-display no longer mirrors; a destroyed slot is reused.
    EXPECT_EQ(0, LUMENO_StopVideoSubDX(h_, 1));
    // The window still shows the earlier picture, so it is wiped to the background first. Without
    // that, an old red pixel could not be told from a new one. The XSync puts the wipe ahead of
    // the next picture.
    Window clearMe = windows[1];
    XSetWindowBackground(x_.display(), clearMe, 0x202020);
    XClearWindow(x_.display(), clearMe);
    XSync(x_.display(), False);
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    EXPECT_EQ(0x202020u, x_.pixel(clearMe, 10, 10));
    EXPECT_EQ(0, LUMENO_DestroySubDX(h_, 2));
    EXPECT_EQ(0, LUMENO_CreateSubDX(h_, windows[2], &index));
    // Slot 2 is the one free slot, because a stopped sub-display such as 1 keeps its place until
    // it is destroyed.
    EXPECT_EQ(2, index);
}

TEST_F(LumenoTest, SubDisplayTeardownDuringDrawing) {
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, main_, nullptr));
    Window sub = x_.createWindow(80, 60);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // The thread counts failures and leaves the judging to the main thread, which reads the count
    // after the join. It ends after 2000 pictures or once stop is set, whichever comes first.
    std::thread drawer([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            if (LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()) != 0) {
                ++failures;
            }
        }
    });
    // Each round attaches and removes a sub-display while pictures are being drawn. The window
    // itself stays alive throughout, so a non-zero result cannot be put down to a lost window.
    for (int round = 0; round < 20; ++round) {
        int index = -1;
        ASSERT_EQ(0, LUMENO_CreateSubDX(h_, sub, &index));
        ASSERT_EQ(0, LUMENO_StartVideoSubDX(h_, index, sub, nullptr));
        EXPECT_EQ(0, LUMENO_DestroySubDX(h_, index));
    }
    stop = true;
    drawer.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace

// The channel trace is a trace line (stderr under VANTOR_DEBUG), never a write to standard
// output, which belongs to the program using the library.
TEST_F(LumenoTest, ChannelTraceGoesToTheTraceLinesNotStandardOutput) {
    ASSERT_TRUE(kTraceOn);
    Window w = x_.createWindow(100, 80, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, LUMENO_OpenChannel(h_, 2, w, nullptr));
    EXPECT_EQ(0, LUMENO_CloseChannel(h_, 2));
    // Both captures end before the text is checked, so that a failure message from the checks
    // below reaches the real output.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // The trace prints the window number as a decimal int, so the expected text is built with the
    // same cast.
    EXPECT_NE(err.find("Set 2 channel info,ShowHWND=" + std::to_string(static_cast<int>(w))),
              std::string::npos)
        << err;
}

// A pane nobody sees is not drawn and says so, whichever way it is hidden: its own window
// unmapped, its top-level window unmapped (minimised), or covered by another window; it is
// seen again as soon as it shows.
TEST_F(LumenoTest, ChannelSeenFollowsMappingAndCovering) {
    Display* d = x_.display();
    Window top = x_.createWindow(200, 150, 0x000000);
    Window pane = XCreateSimpleWindow(d, top, 10, 10, 160, 120, 0, 0, 0x000000);
    XMapWindow(d, pane);
    XSync(d, False);
    ASSERT_EQ(-1, LUMENO_GetChannelSeen(h_, 1)) << "a channel that is not open";
    ASSERT_EQ(-1, LUMENO_GetChannelSeen(nullptr, 0));
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 1, pane, nullptr));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 1, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    ASSERT_TRUE(near(px(pane, 20, 20, 0xFF0000), 0xFF0000));
    EXPECT_EQ(1, LUMENO_GetChannelSeen(h_, 1));

    auto seenBecomes = [&](int want) {
        return vantor_test::waitFor([&] { return LUMENO_GetChannelSeen(h_, 1) == want; }, 3000);
    };
    auto hide = [&](const char* how) -> Window {
        if (std::string(how) == "pane unmapped") {
            XUnmapWindow(d, pane);
        } else if (std::string(how) == "top-level unmapped") {
            XUnmapWindow(d, top);
        } else {
            XWindowAttributes at;
            XGetWindowAttributes(d, top, &at);
            Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), at.x - 5, at.y - 5,
                                               at.width + 10, at.height + 10, 0, 0, 0x00FF00);
            XMapRaised(d, cover);
            XSync(d, False);
            return cover;
        }
        XSync(d, False);
        return 0;
    };
    for (const char* how : {"pane unmapped", "top-level unmapped", "covered"}) {
        SCOPED_TRACE(how);
        Window cover = hide(how);
        EXPECT_TRUE(seenBecomes(0));
        // Not drawn while hidden (and not an error): the picture below stays as it was.
        const Picture before;
        EXPECT_EQ(0, LUMENO_ShowImage(h_, 1, before.y.data(), before.u.data(), before.v.data()));
        if (cover) {
            XDestroyWindow(d, cover);
        } else {
            XMapWindow(d, top);
            XMapWindow(d, pane);
        }
        XSync(d, False);
        EXPECT_TRUE(seenBecomes(1));
        ASSERT_EQ(0, LUMENO_ShowImage(h_, 1, pic_.y.data(), pic_.u.data(), pic_.v.data()));
        EXPECT_TRUE(near(px(pane, 20, 20, 0xFF0000), 0xFF0000));
    }

    // An active sub-display that mirrors the channel onto a window that shows keeps it seen.
    Window mirror = x_.createWindow(100, 80, 0);
    int slot = -1;
    ASSERT_EQ(0, LUMENO_CreateSubDX(h_, mirror, &slot));
    ASSERT_EQ(0, LUMENO_StartVideoSubDX(h_, slot, mirror, nullptr));
    ASSERT_EQ(0, LUMENO_CloseChannel(h_, 1));
    ASSERT_EQ(0, LUMENO_OpenChannel(h_, 0, pane, nullptr));
    ASSERT_EQ(0, LUMENO_ShowImage(h_, 0, pic_.y.data(), pic_.u.data(), pic_.v.data()));
    XUnmapWindow(d, pane);
    XSync(d, False);
    EXPECT_TRUE(vantor_test::waitFor([&] { return LUMENO_GetChannelSeen(h_, 0) == 1; }, 1000));
    EXPECT_EQ(0, LUMENO_StopVideoSubDX(h_, slot));
    EXPECT_TRUE(vantor_test::waitFor([&] { return LUMENO_GetChannelSeen(h_, 0) == 0; }, 3000));
    EXPECT_EQ(0, LUMENO_DestroySubDX(h_, slot));
}
