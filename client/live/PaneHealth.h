// The numbers of a pane's health overlay: frame rate, bit rate, decode time per frame, frames
// dropped, automatic reconnects and the path to the device, from successive readings of the
// player's counters (taken about once a second while the overlay is on, never while it is off).
//
// Thread: plain value type; the pane uses it on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace vantor::client {

class PaneHealth {
  public:
    enum class Path { Unknown, Lan, Direct, Relayed };

    // The player's counters at one moment (they only grow while one player instance lives).
    struct Counters {
        int64_t at_ms = 0;
        uint64_t shown = 0;      // pictures shown
        uint64_t bytes = 0;      // media bytes taken
        uint64_t decoded = 0;    // video frames decoded
        uint64_t decode_us = 0;  // time spent on them
        uint64_t dropped = 0;    // frames refused or dropped
    };

    struct Reading {
        bool rates = false;  // false until two readings of the same player exist
        double fps = 0;
        double kbit_per_s = 0;
        double decode_ms = 0;  // average over the interval; 0 when nothing was decoded
        uint64_t dropped = 0;  // since the stream started in the pane
        int reconnects = 0;
        Path path = Path::Unknown;
    };

    // The overlay's texts: line 1 "%1 fps, %2 kbit/s, decode %3 ms", line 2 "dropped %1,
    // reconnects %2, %3" (the path's name), and the names of the paths.
    struct Texts {
        QString line1;
        QString line2;
        QString lan;
        QString direct;
        QString relayed;
    };

    // A new reading; rates are over the time since the previous one. Counters that went
    // backwards belong to a new player instance: that reading starts over (no rates yet).
    Reading Update(const Counters& now, int reconnects, Path path);
    void Reset() { have_previous_ = false; }

    // The path of a device: P2P sessions report it (path_mode 1 direct across the Internet, 2
    // relayed, 3 found and reached on the local network); a device reached by address is on
    // the local network when the address is a loopback, private or link-local IPv4 one.
    static Path PathOf(bool p2p, int path_mode, std::string_view host);

    static QString Format(const Reading& r, const Texts& texts);

  private:
    bool have_previous_ = false;
    Counters previous_;
};

}  // namespace vantor::client
