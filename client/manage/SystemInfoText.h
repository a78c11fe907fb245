// Texts of the system information dialog that are computed rather than translated.
//
// Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

class SystemInfoText {
  public:
    // "%d.%d.%d.%d" from the four bytes of the number, most significant first.
    static std::string Version(uint32_t version);
};

}  // namespace vantor::client
