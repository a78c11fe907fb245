#include "AlarmChime.h"

#include <algorithm>
#include <cmath>

#include "platform/tarsil/G711.h"

namespace vantor::client {

namespace {

struct Tone {
    double hz;
    int start_ms;
    int length_ms;
};

// Alarm: three short high beeps. Bell: two falling tones that ring out.
constexpr Tone kAlarmTones[] = {{1320, 0, 110}, {990, 150, 110}, {1320, 300, 110}};
constexpr Tone kBellTones[] = {{784, 0, 380}, {622, 320, 380}};

template <size_t N>
std::vector<int16_t> Render(const Tone (&tones)[N], bool ring_out) {
    int end_ms = 0;
    for (const Tone& t : tones) {
        end_ms = std::max(end_ms, t.start_ms + t.length_ms);
    }
    std::vector<double> mix(static_cast<size_t>(end_ms * AlarmChime::kRate / 1000), 0.0);
    constexpr double kPi = 3.14159265358979323846;
    for (const Tone& t : tones) {
        const size_t first = static_cast<size_t>(t.start_ms * AlarmChime::kRate / 1000);
        const size_t n = static_cast<size_t>(t.length_ms * AlarmChime::kRate / 1000);
        for (size_t i = 0; i < n && first + i < mix.size(); ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(n);
            // A soft attack and a decay (long for the bell), so no tone starts or ends in a click.
            const double attack = std::min(1.0, x * 40.0);
            const double decay = ring_out ? std::exp(-3.5 * x) : std::min(1.0, (1.0 - x) * 12.0);
            mix[first + i] +=
                attack * decay *
                std::sin(2.0 * kPi * t.hz * static_cast<double>(i) / AlarmChime::kRate);
        }
    }
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        const double v = std::clamp(mix[i] * 0.45, -1.0, 1.0);
        out[i] = static_cast<int16_t>(std::lround(v * 32000.0));
    }
    return out;
}

}  // namespace

std::vector<int16_t> AlarmChime::Samples(int index) {
    if (index == kAlarm) {
        return Render(kAlarmTones, false);
    }
    if (index == kBell) {
        return Render(kBellTones, true);
    }
    return {};
}

std::vector<uint8_t> AlarmChime::ALaw(int index) {
    const std::vector<int16_t> s = Samples(index);
    std::vector<uint8_t> out(s.size());
    if (!s.empty()) {
        tarsil::G711::encode(s.data(), s.size(), out.data());
    }
    return out;
}

int AlarmChime::DurationMs(int index) {
    return static_cast<int>(Samples(index).size() * 1000 / kRate);
}

}  // namespace vantor::client
