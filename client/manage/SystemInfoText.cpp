#include "SystemInfoText.h"

namespace vantor::client {

std::string SystemInfoText::Version(uint32_t v) {
    return std::to_string((v >> 24) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) + "." +
           std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

}  // namespace vantor::client
