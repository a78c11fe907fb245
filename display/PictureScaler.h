// Scales a YUV 4:2:0 picture into a 32-bit BGR0 pixel buffer of any size: big reductions first
// halve the picture with a 2x2 box filter (cheaper than letting the scaler filter every source
// line, and it averages properly), then libswscale converts and scales the rest. The last
// halving is fused with the scaler: it feeds it bands of halved rows that stay in the cache.
// Shared by every output backend, so each one only decides where the pixels go.
// Thread: one caller at a time (the owning target's lock).
#pragma once

#include <cstdint>
#include <vector>

struct SwsContext;

namespace lumeno {

struct PlaneSet {
    const uint8_t* plane[3];  // Y, U, V
    int stride[3];
    int width;
    int height;
};

class PictureScaler {
  public:
    static constexpr int kMaxHalvings = 3;
    static constexpr int kBandRows = 16;  // even: whole chroma rows of 4:2:0

    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Writes width x height pixels (BGR0, rows `stride` bytes apart) to `pixels`. False when
    // the scaler cannot be made for these sizes.
    bool scale(const PlaneSet& picture, uint8_t* pixels, int stride, int width, int height);

    // The part (x, y, width, height) of the picture, sharing its planes: a crop costs nothing
    // and the scaler then reads only what is shown. Clamped into the picture and made even
    // (4:2:0 chroma); at least 2 x 2.
    static PlaneSet crop(const PlaneSet& picture, int x, int y, int width, int height);

    // Whether a picture of this size is halved before scaling to width x height.
    static bool halves(int pictureWidth, int pictureHeight, int width, int height);

  private:
    PlaneSet halve(const PlaneSet& src, int level);
    bool ensureScaler(int sourceWidth, int sourceHeight, int width, int height);

    SwsContext* scaler_ = nullptr;
    int scalerKey_[4] = {0, 0, 0, 0};                // source w, h, destination w, h of scaler_
    std::vector<uint8_t> halves_[kMaxHalvings - 1];  // halved pictures before the last halving
    std::vector<uint8_t> band_;                      // the last halving's rows, kBandRows high
};

}  // namespace lumeno
