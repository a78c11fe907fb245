// The soak's faults: a seeded sequence of simulator control commands, each with the command
// that ends it (if any) and when.
//
// Thread: plain value type, one owner.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantor::soak {

struct SoakDevice {
    std::string id;
    std::string kind;  // the simulator's kind name
};

struct Fault {
    std::string device;                 // the device it hits
    std::vector<std::string> commands;  // sent now, in order
    std::vector<std::string> undo;      // sent undo_after_ms later (empty: nothing to undo)
    int undo_after_ms = 0;
    std::string label;  // "drop", "offline", ... for the report
};

class FaultSchedule {
  public:
    FaultSchedule(uint32_t seed, std::vector<SoakDevice> devices);

    // The next fault; every fault kind comes up with its weight.
    Fault Next();

    static const std::vector<std::string>& Labels();

  private:
    std::mt19937 rng_;
    std::vector<SoakDevice> devices_;
};

}  // namespace vantor::soak
