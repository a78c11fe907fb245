// When a picture may be decoded with less than full care: only while it is drawn at most half
// its width and half its height, so that every pixel on the screen is the mean of four or more
// decoded ones and the loop filter's smoothing of block edges cannot be told apart. Snapshots,
// recordings (which never decode) and larger panes keep full quality.
// Thread: pure functions.
#pragma once

namespace tarsil {

class DecodeQuality {
  public:
    static constexpr bool reducedFits(int pictureWidth, int pictureHeight, int areaWidth,
                                      int areaHeight) {
        return pictureWidth > 0 && pictureHeight > 0 && areaWidth > 0 && areaHeight > 0 &&
               areaWidth * 2 <= pictureWidth && areaHeight * 2 <= pictureHeight;
    }
};

}  // namespace tarsil
