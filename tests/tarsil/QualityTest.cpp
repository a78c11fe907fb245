// Reduced decoding for small panes: when it applies, that the pictures stay indistinguishable
// at the size they are drawn at, and that a snapshot of a small pane is still decoded in full.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestMedia.h"
#include "platform/tarsil/DecodeQuality.h"
#include "platform/tarsil/MediaFrame.h"
#include "platform/tarsil/VideoDecoder.h"
#include "tarsil.h"
#include "tests/display/WaitFor.h"
#include "tests/display/XvfbSession.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using tarsil::DecodeQuality;
using vantor_test::AccessUnit;
using vantor_test::TestMedia;
using vantor_test::waitFor;
using vantor_test::XvfbSession;

namespace {

TEST(TarsilQuality, ReducedOnlyWhereEveryShownPixelIsFourDecodedOnes) {
    struct Case {
        int pw, ph, aw, ah;
        bool reduced;
    } cases[] = {
        {1280, 720, 296, 206, true},    // a 16-pane grid
        {1280, 720, 640, 360, true},    // exactly half
        {1280, 720, 641, 360, false},   // a pixel wider
        {1280, 720, 640, 361, false},   // a pixel taller
        {1280, 720, 1440, 877, false},  // maximised
        {640, 360, 296, 206, false},    // a sub-stream in a 16-pane grid
        {1920, 1080, 0, 0, false},      // size not known
        {0, 0, 100, 100, false},        // no picture yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reduced, DecodeQuality::reducedFits(c.pw, c.ph, c.aw, c.ah))
            << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    }
}

// The whole rule for a pane: the switch for full decoding, the zoom, the pane's size in the
// layouts a user meets (grids, maximised, full screen) on a 1280x720 picture.
TEST(TarsilQuality, ReducedOnlyForSmallPanesUnlessFullDecodingIsAsked) {
    struct Case {
        const char* env;  // VANTOR_FULL_DECODE, null when unset
        double zoom;      // fraction of the picture shown each way
        int aw, ah;
        bool reduced;
        const char* what;
    } cases[] = {
        {nullptr, 1.0, 296, 206, true, "16-pane grid"},
        {nullptr, 1.0, 395, 275, true, "9-pane grid"},
        {nullptr, 1.0, 593, 413, false, "4-pane grid"},
        {nullptr, 1.0, 1440, 877, false, "maximised"},
        {nullptr, 1.0, 1920, 1080, false, "full screen"},
        {nullptr, 0.9, 296, 206, true, "16-pane grid, zoomed a little"},
        {nullptr, 0.5, 296, 206, false, "16-pane grid, zoomed in twice"},
        {"1", 1.0, 296, 206, false, "16-pane grid, full decoding asked"},
        {"yes", 1.0, 296, 206, false, "16-pane grid, full decoding asked"},
        {"0", 1.0, 296, 206, true, "16-pane grid, switch set to 0"},
        {"", 1.0, 296, 206, true, "16-pane grid, switch empty"},
        {"00", 1.0, 296, 206, false, "16-pane grid, switch set to 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reduced, DecodeQuality::reduced(DecodeQuality::fullDecodeAsked(c.env), 1280,
                                                    720, c.zoom, c.zoom, c.aw, c.ah))
            << c.what;
    }
}

tarsil::MediaFrame toFrame(const AccessUnit& au, int index) {
    auto bytes = TestMedia::frame(au.key ? 0 : 1, 1, 25, 1280, 720, index * 40,
                                  static_cast<uint32_t>(index), au.bytes.data(), au.bytes.size());
    tarsil::MediaFrame f;
    EXPECT_EQ(tarsil::ParseResult::Ok, tarsil::MediaFrame::parse(bytes.data(), bytes.size(), f));
    return f;
}

// Every picture of the stream, luma reduced to w x h with an area filter, as a pane shows it.
std::vector<std::vector<uint8_t>> decodeAtPaneSize(const std::vector<AccessUnit>& units,
                                                   bool reduced, int w, int h) {
    tarsil::VideoDecoder decoder;
    decoder.setSkipLoopFilter(reduced);
    std::vector<std::vector<uint8_t>> out;
    SwsContext* sws = nullptr;
    for (size_t i = 0; i < units.size(); ++i) {
        decoder.decode(toFrame(units[i], static_cast<int>(i)), [&](const AVFrame* p) {
            sws = sws_getCachedContext(sws, p->width, p->height, AV_PIX_FMT_GRAY8, w, h,
                                       AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
            std::vector<uint8_t> small(static_cast<size_t>(w) * h);
            uint8_t* dst[4] = {small.data(), nullptr, nullptr, nullptr};
            int stride[4] = {w, 0, 0, 0};
            const uint8_t* src[4] = {p->data[0], nullptr, nullptr, nullptr};
            int srcStride[4] = {p->linesize[0], 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, p->height, dst, stride);
            out.push_back(std::move(small));
        });
    }
    sws_freeContext(sws);
    return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A camera-like 720p stream (deblocking on, sensor noise), one key frame in two seconds: the
// difference that grows through the group stays far below what the eye sees at pane size.
TEST(TarsilQuality, ReducedDecodeKeepsThePanePictureAbove35dB) {
    if (!TestMedia::toolsAvailable()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TestMedia media;
    auto units =
        media.makeH264(1280, 720, 25, 50, 50, "-preset superfast -b:v 2M", ",noise=alls=8:allf=t");
    ASSERT_EQ(50u, units.size());
    const auto full = decodeAtPaneSize(units, false, 296, 206);
    const auto reduced = decodeAtPaneSize(units, true, 296, 206);
    ASSERT_EQ(full.size(), reduced.size());
    ASSERT_EQ(50u, full.size());
    double worst = 99, identical = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        const double p = psnr(full[i], reduced[i]);
        worst = std::min(worst, p);
        identical += p >= 99.0 ? 1 : 0;
    }
    RecordProperty("worst_psnr_db", std::to_string(worst));
    std::printf("reduced decode at 296x206: worst frame %.1f dB over %zu frames\n", worst,
                full.size());
    EXPECT_GE(worst, 35.0);
    EXPECT_LT(identical, 49) << "the switch changed nothing: is deblocking on in the stream?";
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A snapshot of a small pane is decoded in full from the kept group: byte for byte what a
// player drawing at full size writes, although the pane itself shows the reduced decode.
TEST(TarsilQuality, SnapshotOfASmallPaneIsDecodedInFull) {
    if (!XvfbSession::available() || !TestMedia::toolsAvailable()) {
        GTEST_SKIP() << "Xvfb or ffmpeg is not installed";
    }
    XvfbSession x;
    ASSERT_TRUE(x.start());
    TestMedia media;
    constexpr int kW = 640, kH = 480, kFrames = 40;
    auto units = media.makeH264(kW, kH, 25, kFrames, 50, "-preset superfast -b:v 1M",
                                ",noise=alls=8:allf=t");
    ASSERT_EQ(static_cast<size_t>(kFrames), units.size());
    ASSERT_EQ(1, x_player_initPlayLib());
    const uint32_t small = x_player_createPlayInstance(0);
    const uint32_t large = x_player_createPlayInstance(0);
    ASSERT_NE(0u, small);
    ASSERT_NE(0u, large);
    ASSERT_EQ(1, x_player_setPlayWnd(small, x.createWindow(kW / 4, kH / 4)));
    ASSERT_EQ(1, x_player_setPlayWnd(large, x.createWindow(kW, kH)));
    for (uint32_t play : {small, large}) {
        ASSERT_EQ(1, x_player_startPlay(play));
    }
    auto shown = [](uint32_t play) {
        TarsilStats s{};
        x_player_getStatistics(play, &s);
        return s.picturesShown;
    };
    for (int i = 0; i < kFrames; ++i) {
        auto f =
            TestMedia::frame(units[i].key ? 0 : 1, 1, 25, kW, kH, i * 40, static_cast<uint32_t>(i),
                             units[i].bytes.data(), units[i].bytes.size());
        for (uint32_t play : {small, large}) {
            x_player_inputNetFrame(play, reinterpret_cast<const char*>(f.data()),
                                   static_cast<int>(f.size()));
        }
        // One at a time, so the small player has drawn (and learnt its size) before most.
        ASSERT_TRUE(waitFor([&] { return shown(small) == static_cast<uint64_t>(i + 1); }));
    }
    ASSERT_TRUE(waitFor([&] { return shown(large) == static_cast<uint64_t>(kFrames); }));
    const std::string a = media.dir() + "/small.bmp", b = media.dir() + "/large.bmp";
    ASSERT_EQ(1, x_player_capturePicture(small, a.c_str()));
    ASSERT_EQ(1, x_player_capturePicture(large, b.c_str()));
    const auto sa = readFile(a), sb = readFile(b);
    ASSERT_EQ(sb.size(), sa.size());
    ASSERT_GT(sa.size(), 54u);
    size_t differing = 0;
    for (size_t i = 54; i < sa.size(); ++i) {
        differing += sa[i] != sb[i] ? 1 : 0;
    }
    EXPECT_EQ(0u, differing) << "of " << sa.size() - 54 << " bytes";
    x_player_destroyPlayInstance(small);
    x_player_destroyPlayInstance(large);
    x_player_uninitPlayLib();
}

}  // namespace
