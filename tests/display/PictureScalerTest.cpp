// The scaler's fused halving: the bands of halved rows it feeds libswscale give the picture the
// two-step path gives (every level halved into a whole picture, then one scaler call), at pane
// sizes that take none, one and several halvings, from cropped pictures whose rows are further
// apart than their width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/PictureScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumeno {
namespace {

struct Picture {
    std::vector<uint8_t> y, u, v;
    PlaneSet planes{};
};

// Smooth gradients with noise on top: block edges and fine detail, as a camera's picture has.
Picture makePicture(int width, int height, int stride) {
    Picture p;
    const int cstride = stride / 2;
    p.y.resize(static_cast<size_t>(stride) * height);
    p.u.resize(static_cast<size_t>(cstride) * (height / 2));
    p.v.resize(p.u.size());
    uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 41) - 20;
    };
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < stride; ++c) {
            p.y[static_cast<size_t>(r) * stride + c] = static_cast<uint8_t>(
                std::clamp((c * 255) / stride + (r % 32) * 2 + noise(), 0, 255));
        }
    }
    for (int r = 0; r < height / 2; ++r) {
        for (int c = 0; c < cstride; ++c) {
            const size_t i = static_cast<size_t>(r) * cstride + c;
            p.u[i] = static_cast<uint8_t>(std::clamp(64 + (r * 128) / height + noise(), 0, 255));
            p.v[i] = static_cast<uint8_t>(std::clamp(192 - (c * 128) / stride + noise(), 0, 255));
        }
    }
    p.planes =
        PlaneSet{{p.y.data(), p.u.data(), p.v.data()}, {stride, cstride, cstride}, width, height};
    return p;
}

// The two-step path: each halving a whole picture (2x2 rounded mean), then the same scaler.
std::vector<uint8_t> twoStep(const PlaneSet& source, int width, int height) {
    PlaneSet picture = source;
    std::vector<std::vector<uint8_t>> keep;
    for (int level = 0; level < PictureScaler::kMaxHalvings &&
                        PictureScaler::halves(picture.width, picture.height, width, height);
         ++level) {
        PlaneSet out{};
        out.width = (picture.width / 2) & ~1;
        out.height = (picture.height / 2) & ~1;
        const int size[3][2] = {{out.width, out.height},
                                {out.width / 2, out.height / 2},
                                {out.width / 2, out.height / 2}};
        for (int i = 0; i < 3; ++i) {
            keep.emplace_back(static_cast<size_t>(size[i][0]) * size[i][1]);
            uint8_t* dst = keep.back().data();
            for (int r = 0; r < size[i][1]; ++r) {
                const uint8_t* a =
                    picture.plane[i] + static_cast<size_t>(2 * r) * picture.stride[i];
                const uint8_t* b = a + picture.stride[i];
                for (int c = 0; c < size[i][0]; ++c) {
                    dst[static_cast<size_t>(r) * size[i][0] + c] = static_cast<uint8_t>(
                        (a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1] + 2) >> 2);
                }
            }
            out.plane[i] = dst;
            out.stride[i] = size[i][0];
        }
        picture = out;
    }
    SwsContext* sws =
        sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, width, height,
                       AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, sws);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4 * height);
    uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    if (sws) {
        sws_scale(sws, picture.plane, picture.stride, 0, picture.height, dst, dstStride);
    }
    sws_freeContext(sws);
    return pixels;
}

TEST(PictureScaler, FusedHalvingGivesTheTwoStepPicture) {
    struct Case {
        int pw, ph, stride;              // picture
        int cropX, cropY, cropW, cropH;  // 0 width: the whole picture
        int w, h;                        // pane
    } cases[] = {
        {1280, 720, 1280, 0, 0, 0, 0, 296, 206},         // 16-pane grid: one halving, rows in bands
        {1920, 1080, 1920, 0, 0, 0, 0, 296, 206},        // two halvings, the second fused
        {1920, 1080, 1984, 0, 0, 0, 0, 113, 61},         // three, odd pane, padded rows
        {1280, 720, 1344, 0, 0, 0, 0, 700, 400},         // no halving: the scaler alone
        {1280, 720, 1280, 100, 52, 740, 410, 180, 100},  // a zoomed pane's crop
        {640, 360, 640, 0, 0, 0, 0, 320, 180},           // exactly half: a last band under 16 rows
        {1280, 724, 1280, 0, 0, 0, 0, 300, 180},         // halved height not a multiple of the band
    };
    for (const Case& c : cases) {
        Picture p = makePicture(c.pw, c.ph, c.stride);
        const PlaneSet source =
            c.cropW ? PictureScaler::crop(p.planes, c.cropX, c.cropY, c.cropW, c.cropH) : p.planes;
        const std::vector<uint8_t> expected = twoStep(source, c.w, c.h);
        // Rows further apart than the pane is wide, as an X image's may be.
        const int stride = c.w * 4 + 64;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * c.h, 0xAB);
        PictureScaler scaler;
        for (int again = 0; again < 2; ++again) {  // the second time with the kept scaler
            ASSERT_TRUE(scaler.scale(source, pixels.data(), stride, c.w, c.h));
            int worst = 0;
            size_t differing = 0;
            for (int r = 0; r < c.h; ++r) {
                for (int x = 0; x < c.w * 4; ++x) {
                    const int d = std::abs(pixels[static_cast<size_t>(r) * stride + x] -
                                           expected[static_cast<size_t>(r) * c.w * 4 + x]);
                    worst = std::max(worst, d);
                    differing += d != 0 ? 1 : 0;
                }
                // Nothing written beyond the pane's row.
                EXPECT_EQ(0xAB, pixels[static_cast<size_t>(r) * stride + c.w * 4 + 63]);
            }
            // The same filter on the same samples: the bound is no difference at all.
            EXPECT_EQ(0, worst) << c.pw << "x" << c.ph << " to " << c.w << "x" << c.h << ": "
                                << differing << " bytes differ";
        }
    }
}

}  // namespace
}  // namespace lumeno
