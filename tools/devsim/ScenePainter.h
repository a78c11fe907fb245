// Draws a camera-like picture into YUV 4:2:0 planes: a yard seen from above a door (sky,
// a building with windows, a road, grass, a tree whose leaves sway), a person walking and a
// car driving through it, low sensor noise on every frame, and the text lines of the test
// picture (device name, format, clock) top left. Everything is placed by fractions of the
// picture, so the main and the sub-stream show the same scene. Deterministic: the same size,
// frame index and view give the same picture.
//
// The picture is a window onto a wider yard: a view of a steered camera (PanTilt) shifts the
// window by whole steps of StepX / StepY pixels; the centre view is the picture as it was
// before any steering. The text stays where a camera puts it.
//
// Thread: one painter per thread (it keeps the still background of its size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PanTilt.h"
#include "PatternPainter.h"

namespace devsim {

class ScenePainter {
  public:
    // Builds the still background for pictures of width x height (even sizes).
    ScenePainter(int width, int height);

    // frameIndex / fps is the time within the loop; loopFrames frames make one cycle of
    // every movement, so a replayed loop moves without a jump in the sway.
    void Paint(const YuvPicture& pic, int frameIndex, int loopFrames, const std::string& line1,
               const std::string& line2, const std::string& line3, ViewPosition view = {}) const;

    // Pixels the window moves per pan or tilt step (even, so the 4:2:0 planes shift whole).
    static int StepX(int width);
    static int StepY(int height);

  private:
    int width_;
    int height_;
    int marginX_;  // the yard beyond the centre view on each side
    int marginY_;
    int worldW_;  // width_ + 2 * marginX_
    int worldH_;
    std::vector<uint8_t> y_;  // background, worldW_ x worldH_
    std::vector<uint8_t> u_;  // worldW_/2 x worldH_/2
    std::vector<uint8_t> v_;
    // The tree's crown: centre (in centre-view pixels) and radius, and its leaf texture
    // (luma), drawn with a per-frame sideways shift.
    int crownX_ = 0;
    int crownY_ = 0;
    int crownR_ = 0;
    std::vector<uint8_t> leaves_;  // (2 * crownR_ + 16) wide, 2 * crownR_ high
};

}  // namespace devsim
