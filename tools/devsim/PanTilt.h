// The pan/tilt head of a simulated camera: where its view points within the wider scene, in
// whole steps from the centre, moved by the camera's pan/tilt command numbers. A direction
// command moves one step at once and then one step every kStep_ms until its stop command or a
// limit; the diagonals move one step; cruise sweeps one axis end to end and back until stopped;
// centre and the presets jump. Time is passed in, so the position is a pure function of the
// commands and the clock.
//
// Thread: any (internally locked).
#pragma once

#include <array>
#include <cstdint>

#include "platform/sync/CriticalLock.h"

namespace devsim {

struct ViewPosition {
    int pan = 0;   // steps right of the centre (negative: left), -kPanSteps..kPanSteps
    int tilt = 0;  // steps below the centre (negative: up), -kTiltSteps..kTiltSteps
    bool operator==(const ViewPosition& o) const { return pan == o.pan && tilt == o.tilt; }
    bool operator!=(const ViewPosition& o) const { return !(*this == o); }
};

class PanTilt {
  public:
    static constexpr int kPanSteps = 8;
    static constexpr int kTiltSteps = 4;
    static constexpr int kStep_ms = 200;
    static constexpr int kPresets = 16;

    // False for a number the head does not know (nothing changes).
    bool command(int number, int64_t now_ms);
    ViewPosition position(int64_t now_ms);

  private:
    struct Axis {
        int pos = 0;
        int dir = 0;  // -1, 0, +1
        bool cruise = false;
        void advance(int64_t steps, int limit);
    };
    void advanceLocked(int64_t now_ms);

    vantor::CriticalLock mutex_;
    Axis pan_, tilt_;                               // guarded
    int64_t last_ms_ = 0;                           // guarded: when the last whole step was taken
    std::array<ViewPosition, kPresets> presets_{};  // guarded
};

}  // namespace devsim
