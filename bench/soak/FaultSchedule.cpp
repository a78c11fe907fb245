/*
 * Draws an endless random series of faults for a soak run, as text commands for the caller to
 * send. Each call to Next picks a device, then a weighted kind of fault, then any durations or
 * modes it needs, all from one generator. The same seed and device list therefore repeat the same
 * series, while an added or reordered draw changes everything after it. Faults that last carry
 * undo commands and a delay in ms; the others leave undo empty.
 */
#include "FaultSchedule.h"

#include <utility>

namespace vantor::soak {

namespace {

const char* const kMalformedModes[] = {"badstart", "truncated", "garbage",
                                       "badmagic", "oversize",  "shortalarm"};

}  // namespace

FaultSchedule::FaultSchedule(uint32_t seed, std::vector<SoakDevice> devices)
    : rng_(seed), devices_(std::move(devices)) {}

// The order is fixed: Next uses one index for the label, the weight and the switch case.
const std::vector<std::string>& FaultSchedule::Labels() {
    static const std::vector<std::string> labels = {"drop",  "offline", "reboot",
                                                    "stall", "delay",   "malformed",
                                                    "alarm", "notice",  "unreachable"};
    return labels;
}

Fault FaultSchedule::Next() {
    Fault f;
    // Without this check, size() - 1 would wrap around and the draw would index an empty list.
    if (devices_.empty()) {
        return f;
    }
    const SoakDevice& d =
        devices_[std::uniform_int_distribution<size_t>(0, devices_.size() - 1)(rng_)];
    f.device = d.id;
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); };
    // Weights: losses of every sort most often, one-shot oddities in between.
    static const int kWeights[] = {4, 3, 2, 2, 1, 3, 2, 1, 2};
    // The weights add up to 20, so drop comes up in 4 of 20 draws and delay in 1.
    std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    const int which = pick(rng_);
    f.label = Labels()[static_cast<size_t>(which)];
    const std::string& id = d.id;
    switch (which) {
        case 0:
            f.commands = {"drop " + id};
            break;
        case 1:
            f.commands = {"offline " + id, "drop " + id};
            // Only offline is reversed; the drop has no counterpart.
            f.undo = {"online " + id};
            f.undo_after_ms = between(2000, 12000);
            break;
        case 2:
            f.commands = {"reboot " + id};
            break;
        case 3:  // the video channel goes silent for a while
            f.commands = {"stall " + id + " 1 " + std::to_string(between(3000, 9000))};
            break;
        case 4:
            f.commands = {"delay " + id + " " + std::to_string(between(300, 2500))};
            f.undo = {"delay " + id + " 0"};
            f.undo_after_ms = between(4000, 10000);
            break;
        case 5:
            f.commands = {
                "malformed " + id + " " +
                kMalformedModes[between(0, static_cast<int>(std::size(kMalformedModes)) - 1)]};
            break;
        case 6:
            f.commands = {"alarm " + id + " motion"};
            break;
        case 7:
            f.commands = {"notice " + id + " " + std::to_string(between(200, 204))};
            break;
        default:
            f.commands = {"unreachable " + id + " 1", "drop " + id};
            f.undo = {"unreachable " + id + " 0"};
            f.undo_after_ms = between(3000, 9000);
            break;
    }
    return f;
}

}  // namespace vantor::soak
