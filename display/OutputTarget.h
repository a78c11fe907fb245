// The drawing end of one channel, whatever the display server: a rectangle that YUV 4:2:0
// pictures are scaled onto. One implementation per server (WindowTarget for X11 windows,
// WaylandTarget for panes registered through lumeno_wayland.h); the display object picks the
// one the channel's window handle belongs to.
// Thread: the owning display's lock is held for every call.
#pragma once

#include "PictureScaler.h"

namespace lumeno {

class OutputTarget {
  public:
    virtual ~OutputTarget() = default;

    // The window or pane went away for good: the channel reports it (8) and forgets the target.
    virtual bool gone() const = 0;
    // Something the target was built on broke since it last drew (an X error, a new parent
    // surface): the owner makes a fresh target before the next picture.
    virtual bool stale() const = 0;
    // The drawable area, in the window's own coordinates.
    virtual int x() const = 0;
    virtual int y() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Scales the picture into (x, y, width, height) of the target and hands it to the server.
    // False on a failure seen at once. The planes are only read during the call. A target may
    // skip a picture the server has no use for (hidden, not yet shown the last one): true.
    virtual bool put(const PlaneSet& picture, int x, int y, int width, int height) = 0;

    // Whether the server shows the target at all: false while it is unmapped, fully covered,
    // on a minimised window, or the compositor has stopped asking for pictures. Callers use it
    // to stop decoding what nobody sees; a target that cannot tell says true.
    virtual bool seen() { return true; }
    // Device pixels per unit of width() and height() (a HiDPI output's buffer scale).
    virtual int scale() const { return 1; }
    // The pixels the output has for the target: width() x height() at its scale, which may be
    // a fractional one.
    virtual void deviceSize(int* width, int* height) const {
        *width = this->width() * scale();
        *height = this->height() * scale();
    }
};

}  // namespace lumeno
