#include "PictureScaler.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumeno {

namespace {

// Each output sample is the rounded mean of a 2x2 block of the rows a and b.
void halveRow(const uint8_t* a, const uint8_t* b, uint8_t* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    // Sixteen samples at a time: the even and odd bytes of each row as 16-bit lanes, summed
    // exactly, so the result is the same as the plain loop's.
    const __m128i low = _mm_set1_epi16(0x00ff);
    const __m128i two = _mm_set1_epi16(2);
    auto pairs = [&](const uint8_t* row) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
    };
    for (; x + 16 <= width; x += 16) {
        const uint8_t* pa = a + 2 * x;
        const uint8_t* pb = b + 2 * x;
        const __m128i first = _mm_add_epi16(_mm_add_epi16(pairs(pa), pairs(pb)), two);
        const __m128i second = _mm_add_epi16(_mm_add_epi16(pairs(pa + 16), pairs(pb + 16)), two);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srli_epi16(first, 2), _mm_srli_epi16(second, 2)));
    }
#endif
    for (; x < width; ++x) {
        out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
}

// Rows [first, first + count) of the halved plane into dst (rows dstStride apart).
void halveRows(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int first,
               int count) {
    for (int y = 0; y < count; ++y) {
        const uint8_t* a = src + static_cast<size_t>(2 * (first + y)) * srcStride;
        halveRow(a, a + srcStride, dst + static_cast<size_t>(y) * dstStride, width);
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
    halveRows(src.plane[0], src.stride[0], y, out.width, out.width, 0, out.height);
    halveRows(src.plane[1], src.stride[1], u, cw, cw, 0, ch);
    halveRows(src.plane[2], src.stride[2], v, cw, cw, 0, ch);
    out.plane[0] = y;
    out.plane[1] = u;
    out.plane[2] = v;
    out.stride[0] = out.width;
    out.stride[1] = out.stride[2] = cw;
    return out;
}

bool PictureScaler::ensureScaler(int sourceWidth, int sourceHeight, int width, int height) {
    // Our own key: the scaler adjusts its flags while it sets itself up, so libswscale's
    // cached-context check would rebuild it for every picture.
    if (!scaler_ || scalerKey_[0] != sourceWidth || scalerKey_[1] != sourceHeight ||
        scalerKey_[2] != width || scalerKey_[3] != height) {
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_YUV420P, width, height,
                                 AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        scalerKey_[0] = sourceWidth;
        scalerKey_[1] = sourceHeight;
        scalerKey_[2] = width;
        scalerKey_[3] = height;
    }
    return scaler_ != nullptr;
}

bool PictureScaler::scale(const PlaneSet& original, uint8_t* pixels, int stride, int width,
                          int height) {
    if (width <= 0 || height <= 0 || original.width <= 0 || original.height <= 0) {
        return false;
    }
    int levels = 0;
    for (int w = original.width, h = original.height;
         levels < kMaxHalvings && halves(w, h, width, height); ++levels) {
        w = (w / 2) & ~1;
        h = (h / 2) & ~1;
    }
    PlaneSet picture = original;
    for (int level = 0; level + 1 < levels; ++level) {
        picture = halve(picture, level);
    }
    uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (levels == 0) {
        if (!ensureScaler(picture.width, picture.height, width, height)) {
            return false;
        }
        sws_scale(scaler_, picture.plane, picture.stride, 0, picture.height, dst, dstStride);
        return true;
    }
    // The last halving goes to the scaler a band of rows at a time, while the band is still in
    // the cache: no halved picture is written out and read back.
    const int halfW = (picture.width / 2) & ~1;
    const int halfH = (picture.height / 2) & ~1;
    const int cw = halfW / 2;
    if (!ensureScaler(halfW, halfH, width, height)) {
        return false;
    }
    band_.resize(static_cast<size_t>(halfW) * kBandRows +
                 2 * static_cast<size_t>(cw) * (kBandRows / 2));
    uint8_t* y = band_.data();
    uint8_t* u = y + static_cast<size_t>(halfW) * kBandRows;
    uint8_t* v = u + static_cast<size_t>(cw) * (kBandRows / 2);
    const uint8_t* const planes[3] = {y, u, v};
    const int strides[3] = {halfW, cw, cw};
    for (int row = 0; row < halfH; row += kBandRows) {
        // Even, as 4:2:0 slices must be: halfH and kBandRows both are.
        const int rows = std::min(kBandRows, halfH - row);
        halveRows(picture.plane[0], picture.stride[0], y, halfW, halfW, row, rows);
        halveRows(picture.plane[1], picture.stride[1], u, cw, cw, row / 2, rows / 2);
        halveRows(picture.plane[2], picture.stride[2], v, cw, cw, row / 2, rows / 2);
        // Slices in order from the top: the scaler keeps the lines it still filters with.
        sws_scale(scaler_, planes, strides, row, rows, dst, dstStride);
    }
    return true;
}

}  // namespace lumeno
