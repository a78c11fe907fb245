// When a picture may be decoded with less than full care: only while it is drawn at most half
// its width and half its height, so that every pixel on the screen is the mean of four or more
// decoded ones and the loop filter's smoothing of block edges cannot be told apart. Snapshots,
// recordings (which never decode) and larger panes keep full quality, and so does every pane
// when VANTOR_FULL_DECODE is set (to anything but "0").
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

    // Whether the value of VANTOR_FULL_DECODE (null when unset) turns reduced decoding off.
    static constexpr bool fullDecodeAsked(const char* value) {
        return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
    }

    // The rule for one pane: a zoomed pane shows the part (zoomWidth, zoomHeight: fractions of
    // the picture) enlarged, and that part is what must be drawn at most half its size. A
    // maximised or full-screen pane is larger than half the picture and so decodes in full.
    static constexpr bool reduced(bool fullAsked, int pictureWidth, int pictureHeight,
                                  double zoomWidth, double zoomHeight, int areaWidth,
                                  int areaHeight) {
        return !fullAsked &&
               reducedFits(static_cast<int>(pictureWidth * zoomWidth),
                           static_cast<int>(pictureHeight * zoomHeight), areaWidth, areaHeight);
    }
};

}  // namespace tarsil
