// Draws a camera-like picture into YUV 4:2:0 planes: a yard seen from above a door (sky,
// a building with windows, a road, grass, a tree whose leaves sway), a person walking and a
// car driving through it, low sensor noise on every frame, and the text lines of the test
// picture (device name, format, clock) top left. Everything is placed by fractions of the
// picture, so the main and the sub-stream show the same scene. Deterministic: the same size
// and frame index give the same picture.
//
// Thread: one painter per thread (it keeps the still background of its size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PatternPainter.h"

namespace devsim {

class ScenePainter {
  public:
    // Builds the still background for pictures of width x height (even sizes).
    ScenePainter(int width, int height);

    // frameIndex / fps is the time within the loop; loopFrames frames make one cycle of
    // every movement, so a replayed loop moves without a jump in the sway.
    void Paint(const YuvPicture& pic, int frameIndex, int loopFrames, const std::string& line1,
               const std::string& line2, const std::string& line3) const;

  private:
    int width_;
    int height_;
    std::vector<uint8_t> y_;  // background, width_ x height_
    std::vector<uint8_t> u_;  // width_/2 x height_/2
    std::vector<uint8_t> v_;
    // The tree's crown: centre and radius in pixels, and its leaf texture (luma), drawn with
    // a per-frame sideways shift.
    int crownX_ = 0;
    int crownY_ = 0;
    int crownR_ = 0;
    std::vector<uint8_t> leaves_;  // (2 * crownR_ + 16) wide, 2 * crownR_ high
};

}  // namespace devsim
