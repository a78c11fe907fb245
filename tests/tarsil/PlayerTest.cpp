// The player on a private X server with a real H.264 stream: pictures reach the window, the
// snapshot holds the decoded picture, the overlay text shows, and a destroyed window is
// survived.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "TestMedia.h"
#include "tarsil.h"
#include "tests/display/WaitFor.h"
#include "tests/display/XvfbSession.h"

using vantor_test::AccessUnit;
using vantor_test::TestMedia;
using vantor_test::waitFor;
using vantor_test::XvfbSession;

namespace {

// 30 frames at 25 per second are 1.2 s of video, 40 ms apart.
constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFps = 25;
constexpr int kFrames = 30;

// Gives each test its own X server, encoded stream and player instance. Tests push access units
// with feed(), wait on the player's counters through shown(), then compare window pixels with the
// reference pictures. Waiting on the counters first matters, because feeding returns without
// saying that a picture has been decoded.
class TarsilPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!XvfbSession::available()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        if (!TestMedia::toolsAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        ASSERT_TRUE(x_.start());
        // The 10 is the key frame distance: units 0, 10 and 20 are key frames. Tests rely on it
        // when they feed from 0 again or expect decoding to resume at 20.
        units_ = media_.makeH264(kW, kH, kFps, kFrames, 10);
        ASSERT_EQ(static_cast<size_t>(kFrames), units_.size());
        ASSERT_TRUE(units_[0].key);
        ASSERT_EQ(1, x_player_initPlayLib());
        play_ = x_player_createPlayInstance(0);
        ASSERT_NE(0u, play_);
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed SetUp, when play_ is still 0. The instance
        // goes before the library, and both before the X server, which is a member and is
        // destroyed later.
        if (play_) {
            x_player_destroyPlayInstance(play_);
        }
        x_player_uninitPlayLib();
    }

    // Feeds units [from, to), clipped to the stream, and returns the sum of the player's answers,
    // which equals the number of frames when each is accepted with 1. Unit 5 gets the time stamp 5
    // * 1000 / 25 = 200 ms.
    int feed(size_t from, size_t to) {
        int taken = 0;
        for (size_t i = from; i < to && i < units_.size(); ++i) {
            const auto& au = units_[i].bytes;
            auto f = TestMedia::frame(units_[i].key ? 0 : 1, 1, kFps, kW, kH,
                                      static_cast<int64_t>(i) * 1000 / kFps,
                                      static_cast<uint32_t>(i), au.data(), au.size());
            taken += x_player_inputNetFrame(play_, reinterpret_cast<const char*>(f.data()),
                                            static_cast<int>(f.size()));
        }
        return taken;
    }
    // Pictures count here even with no window attached, so this measures progress through the
    // stream, not what is visible.
    uint64_t shown() {
        TarsilStats s{};
        x_player_getStatistics(play_, &s);
        return s.picturesShown;
    }
    // Mean absolute difference between the window and the reference picture, over a grid.
    double windowDifference(Window w, const uint8_t* rgb) {
        double sum = 0;
        int n = 0;
        // 15 rows of 20 points give 300 samples and n = 900 channel values, enough to tell
        // pictures apart without asking for all 76800 pixels.
        for (int y = 4; y < kH; y += 16) {
            for (int x = 4; x < kW; x += 16) {
                uint32_t p = x_.pixel(w, x, y);
                // The window pixel is packed as 0xRRGGBB, the reference as R, G, B bytes without
                // row padding: point (4, 20) starts at byte (20 * 320 + 4) * 3 = 19212.
                const uint8_t* r = rgb + (static_cast<size_t>(y) * kW + x) * 3;
                sum += std::abs(static_cast<int>((p >> 16) & 0xFF) - r[0]) +
                       std::abs(static_cast<int>((p >> 8) & 0xFF) - r[1]) +
                       std::abs(static_cast<int>(p & 0xFF) - r[2]);
                n += 3;
            }
        }
        return sum / n;
    }

    XvfbSession x_;
    TestMedia media_;
    std::vector<AccessUnit> units_;
    uint32_t play_ = 0;
};

TEST_F(TarsilPlayer, StreamIsDecodedAndDrawnAndSnapshotMatches) {
    Window w = x_.createWindow(kW, kH);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    ASSERT_EQ(1, x_player_startPlay(play_));
    EXPECT_EQ(kFrames, feed(0, units_.size()));
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames); })) << shown();
    auto reference = media_.referenceRgb();
    ASSERT_EQ(static_cast<size_t>(kW) * kH * 3 * kFrames, reference.size());
    // One picture is 320 * 240 * 3 = 230400 bytes, so the last of the 30 starts at 230400 * 29.
    const uint8_t* last = reference.data() + static_cast<size_t>(kW) * kH * 3 * (kFrames - 1);
    // Polled, since the counter alone does not say that the pixels have reached the window. The
    // margin of 6 out of 255 allows for small colour conversion differences.
    EXPECT_TRUE(waitFor([&] { return windowDifference(w, last) < 6.0; }, 3000))
        << windowDifference(w, last);
    if (const char* dir = std::getenv("VANTOR_SHOT_DIR")) {
        x_.savePpm(w, std::string(dir) + "/tarsil_stream.ppm");
    }

    const std::string path = media_.dir() + "/snap.bmp";
    ASSERT_EQ(1, x_player_capturePicture(play_, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
    // A row takes 960 bytes, a multiple of 4, so the BMP needs no row padding: 54 header bytes
    // plus 230400.
    ASSERT_EQ(54u + kW * kH * 3, bmp.size());
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777) << "snapshots are private";
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ(24, bmp[28]);
    double diff = 0;
    for (int y = 0; y < kH; ++y) {
        // BMP rows are stored bottom up and pixels as B, G, R. Picture row 0 is therefore file row
        // 239, at byte 54 + 239 * 960 = 229494, and the channel indexes below are swapped.
        const uint8_t* row = bmp.data() + 54 + static_cast<size_t>(kH - 1 - y) * kW * 3;
        for (int x = 0; x < kW; ++x) {
            const uint8_t* r = last + (static_cast<size_t>(y) * kW + x) * 3;
            diff += std::abs(row[x * 3 + 2] - r[0]) + std::abs(row[x * 3 + 1] - r[1]) +
                    std::abs(row[x * 3] - r[2]);
        }
    }
    EXPECT_LT(diff / (kW * kH * 3), 3.0);
    EXPECT_EQ(0, x_player_capturePicture(play_, "/nonexistent-dir/x.bmp"));

    // Scaled to the window's current size: a larger window gets the whole picture.
    XResizeWindow(x_.display(), w, kW * 2, kH * 2);
    XSync(x_.display(), False);
    // Read after the resize, so the ten pictures waited for come on top of those already shown.
    // Feeding restarts at key frame 0, which needs nothing from the earlier frames.
    uint64_t before = shown();
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() >= before + 10; }));
    // Point (637, 477) lies outside the old 320 x 240 area, so colour there means that the picture
    // was scaled up. The mask drops the byte above the colour.
    EXPECT_TRUE(waitFor([&] { return (x_.pixel(w, kW * 2 - 3, kH * 2 - 3) & 0xFFFFFF) != 0; }));
}

TEST_F(TarsilPlayer, LastPictureShowsInNewWindowAndDetachKeepsDecoding) {
    ASSERT_EQ(1, x_player_startPlay(play_));
    feed(0, units_.size());  // no window yet: decoded, not drawn
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames); }));
    Window w = x_.createWindow(kW, kH);
    // Nothing is fed after this call, so the picture can only come from what the player kept.
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    auto reference = media_.referenceRgb();
    const uint8_t* last = reference.data() + static_cast<size_t>(kW) * kH * 3 * (kFrames - 1);
    EXPECT_TRUE(waitFor([&] { return windowDifference(w, last) < 6.0; }, 3000))
        << "the last picture is drawn at once";
    // Window 0 detaches; the count must still go from 30 to 40.
    ASSERT_EQ(1, x_player_setPlayWnd(play_, 0));
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames + 10); }));
}

// A window nobody sees costs no decoding: while it is unmapped only the frames since the last
// key frame are kept, and when it shows again they are decoded at once, so its first picture
// is the newest one and correct (a P-frame decoded without them would be garbage).
TEST_F(TarsilPlayer, HiddenWindowIsNotDecodedAndShowsTheNewestPictureAgain) {
    auto stats = [&] {
        TarsilStats s{};
        x_player_getStatistics(play_, &s);
        return s;
    };
    Window w = x_.createWindow(kW, kH);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    ASSERT_EQ(1, x_player_startPlay(play_));
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == 10; }));
    XUnmapWindow(x_.display(), w);
    // Makes the server carry out the unmapping before the next frame is fed.
    XSync(x_.display(), False);
    feed(10, 11);  // the first picture after the unmapping learns it
    ASSERT_TRUE(waitFor([&] { return stats().framesDecoded == 11; }));
    feed(11, 26);  // 11..19 lead nowhere; 20 is a key frame, kept with 21..25
    // Both conditions are needed: all 26 frames taken in and none still waiting, otherwise a
    // decoded count of 11 could just mean that the player had not reached the rest.
    ASSERT_TRUE(waitFor([&] { return stats().framesQueued == 0 && stats().framesAccepted == 26; }));
    EXPECT_EQ(11u, stats().framesDecoded) << "nothing is decoded while hidden";

    XMapWindow(x_.display(), w);
    XSync(x_.display(), False);
    // The player looks again at most every 100 ms, at a frame: go on feeding at about the
    // cameras' pace until a picture shows.
    size_t next = 26;
    const uint64_t before = shown();
    ASSERT_TRUE(waitFor(
        [&] {
            if (shown() > before) {
                return true;
            }
            // next runs on past the stream while feed() clips at its end, so the index wraps: 30
            // becomes 0, again a key frame.
            feed(next % units_.size(), next % units_.size() + 1);
            ++next;
            std::this_thread::sleep_for(std::chrono::milliseconds(35));
            return false;
        },
        5000));
    // The picture that ended the loop may belong to an older frame than the last one fed; once the
    // queue is empty the window can be compared with the newest.
    ASSERT_TRUE(waitFor([&] { return stats().framesQueued == 0; }));
    auto reference = media_.referenceRgb();
    // next already points past the last frame fed: 28 gives 27, and 31 gives 30 % 30 = 0.
    const size_t newest = (next - 1) % units_.size();
    const uint8_t* want = reference.data() + static_cast<size_t>(kW) * kH * 3 * newest;
    EXPECT_TRUE(waitFor([&] { return windowDifference(w, want) < 6.0; }, 3000))
        << "frame " << newest << ": " << windowDifference(w, want);
    EXPECT_LT(stats().framesDecoded, stats().framesAccepted) << "frames 11..19 were skipped";
}

TEST_F(TarsilPlayer, DestroyedWindowIsSurvived) {
    Window w = x_.createWindow(kW, kH);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    ASSERT_EQ(1, x_player_startPlay(play_));
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == 10; }));
    XDestroyWindow(x_.display(), w);
    // The window is gone on the server before frames 10 to 29 arrive, so the player meets it while
    // still attached.
    XSync(x_.display(), False);
    feed(10, units_.size());
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames); }));
    // Attaching the dead window afresh: no display can be made for it; decoding goes on.
    ASSERT_EQ(1, x_player_setPlayWnd(play_, 0));
    // Attaching answers 1 even for the dead window; failure to draw must not stop the count from
    // reaching 40.
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames + 10); }));
    // A new window brings the drawing back.
    Window again = x_.createWindow(kW, kH);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, again));
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == static_cast<uint64_t>(kFrames + 20); }));
    // Only shows that something was drawn at the centre, not that the picture is right.
    EXPECT_TRUE(waitFor([&] { return x_.pixel(again, kW / 2, kH / 2) != 0; }));
}

TEST_F(TarsilPlayer, OverlayTextIsDrawnAndRemoved) {
    Window w = x_.createWindow(kW, kH);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    ASSERT_EQ(1, x_player_startPlay(play_));
    OsdTextItem item{};
    item.color[0] = 255;
    item.left = 5;
    item.top = 5;
    item.right = 325;
    item.bottom = 35;
    std::snprintf(item.text, sizeof item.text, "%s", "Garage . REC");
    item.reserved3 = 10;
    auto reference = media_.referenceRgb();
    ASSERT_EQ(static_cast<size_t>(kW) * kH * 3 * kFrames, reference.size());
    // Pixels inside the placement (scaled to the 320 x 240 window) that differ clearly from
    // the decoded picture number `index`.
    auto changedPixels = [&](int index) {
        const uint8_t* pic = reference.data() + static_cast<size_t>(kW) * kH * 3 * index;
        int changed = 0;
        // The placement's edges 325 and 35 land near 148 and 15 in this window, so the scan covers
        // 13 rows of 146 pixels, 1898 in all.
        for (int y = 2; y < 15; ++y) {
            for (int x = 2; x < 148; ++x) {
                uint32_t p = x_.pixel(w, x, y);
                const uint8_t* r = pic + (static_cast<size_t>(y) * kW + x) * 3;
                // One channel off by more than 80 is enough; ordinary decoding differences stay
                // far below that.
                if (std::abs(static_cast<int>((p >> 16) & 0xFF) - r[0]) > 80 ||
                    std::abs(static_cast<int>((p >> 8) & 0xFF) - r[1]) > 80 ||
                    std::abs(static_cast<int>(p & 0xFF) - r[2]) > 80) {
                    ++changed;
                }
            }
        }
        return changed;
    };
    // The stream is fed in three groups of ten: before, with and after the text. Each wait ends on
    // the group's last picture, so the window is compared with 9, 19 and 29.
    feed(0, 10);
    ASSERT_TRUE(waitFor([&] { return shown() == 10; }));
    // The baseline: without text the area must match, or the later count of over 100 would prove
    // nothing.
    EXPECT_TRUE(waitFor([&] { return changedPixels(9) < 10; }, 3000));
    ASSERT_EQ(1, x_player_setOsdString(play_, 0, &item));
    feed(10, 20);
    ASSERT_TRUE(waitFor([&] { return shown() == 20; }));
    EXPECT_TRUE(waitFor([&] { return changedPixels(19) > 100; }, 3000)) << changedPixels(19);
    if (const char* dir = std::getenv("VANTOR_SHOT_DIR")) {
        x_.savePpm(w, std::string(dir) + "/tarsil_osd.ppm");
    }
    ASSERT_EQ(1, x_player_removeOsdstring(play_, 0));
    feed(20, 30);
    ASSERT_TRUE(waitFor([&] { return shown() == 30; }));
    EXPECT_TRUE(waitFor([&] { return changedPixels(29) < 10; }, 3000)) << changedPixels(29);
}

TEST_F(TarsilPlayer, CreateAndDestroyWhileFeeding) {
    Window w = x_.createWindow(kW, kH);
    for (int round = 0; round < 5; ++round) {
        // A second instance beside the fixture's play_, created with 0 and 1 in turn.
        uint32_t p = x_player_createPlayInstance(round & 1);
        ASSERT_NE(0u, p);
        x_player_setPlayWnd(p, w);
        x_player_startPlay(p);
        x_player_openSound(p);  // may fail without a sound device
        for (size_t i = 0; i < units_.size(); ++i) {
            auto f = TestMedia::frame(units_[i].key ? 0 : 1, 1, kFps, kW, kH, 0, 0,
                                      units_[i].bytes.data(), units_[i].bytes.size());
            x_player_inputNetFrame(p, reinterpret_cast<const char*>(f.data()),
                                   static_cast<int>(f.size()));
        }
        // No wait for the counters here: frames may still be queued or in decoding, and destroying
        // must cope with that and answer 1.
        EXPECT_EQ(1, x_player_destroyPlayInstance(p));
    }
}

}  // namespace
