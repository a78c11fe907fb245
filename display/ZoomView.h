// The digital zoom of one video pane: which part of the picture the pane shows, as fractions of
// the picture, changed by the user's wheel, keys and drags.
//
// The zoom runs from 1 (the whole picture) to kMaxZoom. Zooming keeps the picture point under
// the pointer where it is on the pane; panning moves the shown part with the pointer (dragging
// right shows more of the left); the shown part never leaves the picture. sourcePixels turns the
// shown part into the even-aligned pixel rectangle a YUV 4:2:0 crop needs.
//
// Thread: a plain value; one thread at a time.
#pragma once

namespace lumeno {

class ZoomView {
  public:
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kStep = 1.25;  // one wheel notch or key press

    struct Rect {
        double x = 0, y = 0, w = 1, h = 1;  // fractions of the picture
        bool operator==(const Rect&) const = default;
    };
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const PixelRect&) const = default;
    };

    double zoom() const { return zoom_; }
    bool zoomed() const { return zoom_ > 1.0; }
    const Rect& source() const { return source_; }

    // steps > 0 zooms in, < 0 out, by kStep each; (px, py) the pointer as fractions of the pane
    // (outside 0..1 is taken as its edge). False when nothing changed (at a limit).
    bool zoomAt(double px, double py, int steps);
    // The pointer moved by (dx, dy) fractions of the pane while dragging. False when the shown
    // part could not move (not zoomed, or at the picture's edge).
    bool pan(double dx, double dy);
    void reset();

    // The shown part of a picture of width x height: even origin and size, at least 2 x 2,
    // inside the picture. The whole picture for sizes below 2.
    static PixelRect sourcePixels(const Rect& source, int width, int height);

  private:
    void clamp();

    double zoom_ = 1.0;
    Rect source_;
};

}  // namespace lumeno
