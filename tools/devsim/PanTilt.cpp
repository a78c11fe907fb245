#include "PanTilt.h"

#include <algorithm>

#include "platform/sync/LockGuard.h"

namespace devsim {

void PanTilt::Axis::advance(int64_t steps, int limit) {
    if (dir == 0 || steps <= 0) {
        return;
    }
    if (!cruise) {
        const int64_t to = pos + dir * std::min<int64_t>(steps, 2 * limit);
        pos = static_cast<int>(std::clamp<int64_t>(to, -limit, limit));
        return;
    }
    // A sweep end to end and back repeats every 4 * limit steps from wherever it is.
    for (int64_t i = steps % (4 * static_cast<int64_t>(limit)); i > 0; --i) {
        if (pos + dir > limit || pos + dir < -limit) {
            dir = -dir;
        }
        pos += dir;
    }
}

void PanTilt::advanceLocked(int64_t now_ms) {
    if (now_ms <= last_ms_) {
        return;
    }
    const int64_t steps = (now_ms - last_ms_) / kStep_ms;
    pan_.advance(steps, kPanSteps);
    tilt_.advance(steps, kTiltSteps);
    last_ms_ += steps * kStep_ms;
}

bool PanTilt::command(int number, int64_t now_ms) {
    vantor::LockGuard g(mutex_);
    advanceLocked(now_ms);
    // A move starts its step count now, so a short press still moves one step.
    const auto start = [this, now_ms](Axis& a, int dir, int limit) {
        a.cruise = false;
        a.dir = dir;
        a.pos = std::clamp(a.pos + dir, -limit, limit);
        last_ms_ = now_ms;
    };
    const auto step = [](Axis& a, int dir, int limit) {
        a.cruise = false;
        a.dir = 0;
        a.pos = std::clamp(a.pos + dir, -limit, limit);
    };
    const auto halt = [](Axis& a) {
        a.dir = 0;
        a.cruise = false;
    };
    switch (number) {
        case 0:
            start(tilt_, -1, kTiltSteps);
            return true;
        case 2:
            start(tilt_, 1, kTiltSteps);
            return true;
        case 4:
            start(pan_, -1, kPanSteps);
            return true;
        case 6:
            start(pan_, 1, kPanSteps);
            return true;
        case 1:
        case 3:
        case 27:  // vertical cruise stop
            halt(tilt_);
            return true;
        case 5:
        case 7:
        case 29:  // horizontal cruise stop
            halt(pan_);
            return true;
        case 25:
            pan_ = {};
            tilt_ = {};
            return true;
        case 26:
            tilt_.cruise = true;
            tilt_.dir = tilt_.dir != 0 ? tilt_.dir : 1;
            last_ms_ = now_ms;
            return true;
        case 28:
            pan_.cruise = true;
            pan_.dir = pan_.dir != 0 ? pan_.dir : 1;
            last_ms_ = now_ms;
            return true;
        case 90:
        case 91:
        case 92:
        case 93:
            step(pan_, number == 90 || number == 92 ? -1 : 1, kPanSteps);
            step(tilt_, number == 90 || number == 91 ? -1 : 1, kTiltSteps);
            return true;
        default:
            break;
    }
    if (number >= 30 && number < 30 + 2 * kPresets) {
        ViewPosition& p = presets_[static_cast<size_t>((number - 30) / 2)];
        if ((number - 30) % 2 == 0) {
            p = {pan_.pos, tilt_.pos};
        } else {
            halt(pan_);
            halt(tilt_);
            pan_.pos = p.pan;
            tilt_.pos = p.tilt;
        }
        return true;
    }
    return false;
}

ViewPosition PanTilt::position(int64_t now_ms) {
    vantor::LockGuard g(mutex_);
    advanceLocked(now_ms);
    return {pan_.pos, tilt_.pos};
}

}  // namespace devsim
