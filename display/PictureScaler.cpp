#include "PictureScaler.h"

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumeno {

namespace {

// Each output sample is the rounded mean of a 2x2 block of the source.
void halvePlane(const uint8_t* src, int srcStride, uint8_t* dst, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = src + static_cast<size_t>(2 * y) * srcStride;
        const uint8_t* b = a + srcStride;
        uint8_t* out = dst + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] =
                static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        }
    }
}

}  // namespace

PlaneSet PictureScaler::crop(const PlaneSet& picture, int x, int y, int width, int height) {
    const int evenW = picture.width & ~1;
    const int evenH = picture.height & ~1;
    if (evenW < 2 || evenH < 2) {
        return picture;
    }
    width = std::clamp(width & ~1, 2, evenW);
    height = std::clamp(height & ~1, 2, evenH);
    x = std::clamp(x & ~1, 0, evenW - width);
    y = std::clamp(y & ~1, 0, evenH - height);
    PlaneSet out = picture;
    out.plane[0] = picture.plane[0] + static_cast<size_t>(y) * picture.stride[0] + x;
    for (int i = 1; i < 3; ++i) {
        out.plane[i] = picture.plane[i] + static_cast<size_t>(y / 2) * picture.stride[i] + x / 2;
    }
    out.width = width;
    out.height = height;
    return out;
}

PictureScaler::~PictureScaler() {
    sws_freeContext(scaler_);
}

bool PictureScaler::halves(int pictureWidth, int pictureHeight, int width, int height) {
    return pictureWidth >= 2 * width && pictureHeight >= 2 * height && pictureWidth >= 8 &&
           pictureHeight >= 8;
}

PlaneSet PictureScaler::halve(const PlaneSet& src, int level) {
    PlaneSet out{};
    out.width = (src.width / 2) & ~1;
    out.height = (src.height / 2) & ~1;
    const int cw = out.width / 2;
    const int ch = out.height / 2;
    std::vector<uint8_t>& buf = halves_[level];
    buf.resize(static_cast<size_t>(out.width) * out.height + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* y = buf.data();
    uint8_t* u = y + static_cast<size_t>(out.width) * out.height;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    halvePlane(src.plane[0], src.stride[0], y, out.width, out.height);
    halvePlane(src.plane[1], src.stride[1], u, cw, ch);
    halvePlane(src.plane[2], src.stride[2], v, cw, ch);
    out.plane[0] = y;
    out.plane[1] = u;
    out.plane[2] = v;
    out.stride[0] = out.width;
    out.stride[1] = out.stride[2] = cw;
    return out;
}

bool PictureScaler::scale(const PlaneSet& original, uint8_t* pixels, int stride, int width,
                          int height) {
    if (width <= 0 || height <= 0 || original.width <= 0 || original.height <= 0) {
        return false;
    }
    PlaneSet picture = original;
    for (int level = 0;
         level < kMaxHalvings && halves(picture.width, picture.height, width, height); ++level) {
        picture = halve(picture, level);
    }
    // Our own key: the scaler adjusts its flags while it sets itself up, so libswscale's
    // cached-context check would rebuild it for every picture.
    if (!scaler_ || scalerKey_[0] != picture.width || scalerKey_[1] != picture.height ||
        scalerKey_[2] != width || scalerKey_[3] != height) {
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, width, height,
                                 AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        scalerKey_[0] = picture.width;
        scalerKey_[1] = picture.height;
        scalerKey_[2] = width;
        scalerKey_[3] = height;
    }
    if (!scaler_) {
        return false;
    }
    uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(scaler_, picture.plane, picture.stride, 0, picture.height, dst, dstStride);
    return true;
}

}  // namespace lumeno
