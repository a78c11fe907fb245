// The camera-like content: its rate follows the configured figure per pixel per second, the
// encoded loop decodes frame by frame, and the picture moves where things move and only
// flickers with noise elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tools/devsim/ScenePainter.h"
#include "tools/devsim/VideoContent.h"
#include "tools/devsim/VideoLoop.h"

namespace devsim {
namespace {

// The kbit figure applies to 1280x720 at 25 and scales with pixels per second. 1920x1080 at 30 has
// 2.7 times as many, so 4000 kbit becomes 10800000; 640x360 at 25 has a quarter, so 1024 becomes
// 256000. A figure of 0 selects the kind's own default.
TEST(VideoContent, RateFollowsPixelsPerSecond) {
    struct Case {
        ContentKind kind;
        int kbit;
        StreamFormat format;
        int64_t bitRate;
    } cases[] = {
        {ContentKind::kScene, 0, {1280, 720, 25}, 2048000},
        {ContentKind::kScene, 0, {640, 360, 25}, 512000},
        {ContentKind::kScene, 4000, {1920, 1080, 30}, 10800000},
        {ContentKind::kScene, 1000, {64, 64, 1}, 16000},    // floor for tiny formats
        {ContentKind::kBars, 0, {1280, 720, 25}, 2304000},  // the test picture's own rate
        {ContentKind::kBars, 1024, {640, 360, 25}, 256000},
    };
    for (const auto& c : cases) {
        VideoContent content{c.kind, c.kbit};
        EXPECT_EQ(content.BitRate(c.format), c.bitRate)
            << c.format.width << "x" << c.format.height << "@" << c.format.fps;
    }
    ContentKind k;
    EXPECT_TRUE(VideoContent::ParseKind("scene", &k));
    EXPECT_EQ(k, ContentKind::kScene);
    EXPECT_FALSE(VideoContent::ParseKind("noise", &k));
}

// Both codecs a simulated camera offers: the loop holds its rate, starts with a key frame that
// carries its parameter sets (a client joining there decodes it alone), and every frame decodes.
TEST(VideoContent, SceneLoopHoldsItsRateAndDecodesInEitherCodec) {
    for (const bool h265 : {false, true}) {
        SCOPED_TRACE(h265 ? "H.265" : "H.264");
        const StreamFormat format{640, 360, 25, h265};
        VideoContent content{ContentKind::kScene, 0};
        auto loop = VideoLoop::Encode(format, "Yard", content);
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->format().h265, h265);
        ASSERT_EQ(loop->frames().size(), static_cast<size_t>(format.fps * VideoLoop::kLoopSeconds));
        ASSERT_TRUE(loop->frames().front().key);
        double ratio = static_cast<double>(loop->bytesPerSecond() * 8) / content.BitRate(format);
        EXPECT_GT(ratio, 0.6);
        EXPECT_LT(ratio, 1.25);
        if (h265) {
            // NAL type 32 (VPS) right after the first start code.
            const std::string& first = loop->frames().front().data;
            const size_t at = first.find(std::string("\0\0\1", 3));
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ((static_cast<uint8_t>(first[at + 3]) >> 1) & 0x3F, 32);
        }

        const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        ASSERT_NE(codec, nullptr);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int decoded = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                EXPECT_EQ(frame->width, format.width);
                ++decoded;
            }
        };
        for (const auto& f : loop->frames()) {
            std::vector<uint8_t> data(f.data.begin(), f.data.end());
            data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            pkt->data = data.data();
            pkt->size = static_cast<int>(f.data.size());
            EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
            drain();
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        EXPECT_EQ(decoded, static_cast<int>(loop->frames().size()));
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
}

// Owns a 4:2:0 picture, with a quarter of the luma size for each chroma plane. pic points into
// this object's own vectors, so the pic of a copy would still refer to the original.
struct Planes {
    std::vector<uint8_t> y, u, v;
    YuvPicture pic;
    Planes(int w, int h) : y(static_cast<size_t>(w) * h), u(y.size() / 4), v(y.size() / 4) {
        pic = {w, h, y.data(), u.data(), v.data(), w, w / 2};
    }
    // Compares luma only, over a rectangle that excludes x1 and y1. It must not be empty, as its
    // area is the divisor, and both pictures need the same width.
    double MeanDiff(const Planes& o, int x0, int y0, int x1, int y1) const {
        long sum = 0;
        for (int yy = y0; yy < y1; ++yy) {
            for (int xx = x0; xx < x1; ++xx) {
                size_t i = static_cast<size_t>(yy) * pic.width + xx;
                sum += std::abs(y[i] - o.y[i]);
            }
        }
        return static_cast<double>(sum) / ((x1 - x0) * (y1 - y0));
    }
};

TEST(VideoContent, SceneMovesOnlyWhereThingsMove) {
    const int w = 640, h = 360;
    ScenePainter painter(w, h);
    Planes a(w, h), b(w, h), again(w, h);
    // Frames 0 and 12 are 0.48 seconds apart at 25 frames per second, matching the time text.
    painter.Paint(a.pic, 0, 50, "CAM", "640X360", "T+00.00");
    painter.Paint(b.pic, 12, 50, "CAM", "640X360", "T+00.48");
    painter.Paint(again.pic, 12, 50, "CAM", "640X360", "T+00.48");
    EXPECT_EQ(b.y, again.y);  // deterministic
    EXPECT_EQ(b.u, again.u);
    // Where the car is by frame 12 (it starts beyond the right edge): large change.
    EXPECT_GT(a.MeanDiff(b, w * 73 / 100, h * 74 / 100, w * 87 / 100, h * 79 / 100), 10.0);
    // Open sky at the right: sensor noise only.
    double sky = a.MeanDiff(b, w * 55 / 100, h * 4 / 100, w * 70 / 100, h * 12 / 100);
    // The lower limit shows that the noise changes from frame to frame, the upper one that nothing
    // moves through this area.
    EXPECT_GT(sky, 0.5);
    EXPECT_LT(sky, 4.0);
}

}  // namespace
}  // namespace devsim
