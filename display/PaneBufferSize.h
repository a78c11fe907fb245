// The pixel size of a Wayland pane's buffer for the pane's size in surface units. With a
// viewport the compositor maps the buffer onto the pane, so the buffer can hold exactly the
// output's device pixels: the preferred fractional scale (wp_fractional_scale_v1, in 120ths)
// when the compositor sends one, else the window's integer scale; and never more pixels than
// the picture has, since the compositor enlarges for free and the CPU then only converts.
// Without a viewport only wl_surface.buffer_scale can say how the buffer maps, so the integer
// scale is the only choice.
// Thread: any (pure functions).
#pragma once

namespace lumeno {

class PaneBufferSize {
  public:
    static constexpr int kScaleDenominator = 120;

    struct Input {
        int width = 0;     // the pane, in surface units
        int height = 0;    //
        int scale = 1;     // the window's integer buffer scale
        int scale120 = 0;  // the compositor's preferred scale in 120ths, 0 when none was sent
        bool viewport = false;
        int pictureWidth = 0;   // the picture's pixels
        int pictureHeight = 0;  //
    };
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size& other) const {
            return width == other.width && height == other.height;
        }
    };

    static Size forPane(const Input& in);
    // Whether forPane() follows the compositor's fractional scale rather than the integer one.
    static bool fractional(const Input& in);
    // length * scale120 / 120, rounded half away from zero, as the protocol asks; at least 1
    // for a positive length.
    static int scaled(int length, int scale120);
};

}  // namespace lumeno
