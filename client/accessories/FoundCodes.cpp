/*
 * Copies the record into a zeroed one and returns its leading codes, as many as count allows
 * within the limits.
 */
#include "FoundCodes.h"

#include <algorithm>
#include <cstring>

#include "morsk_records.h"

namespace vantor::client {

std::vector<int32_t> FoundCodes::Parse(const unsigned char* data, size_t length) {
    NasAlarmList list{};
    if (data != nullptr) {
        std::memcpy(&list, data, std::min(length, sizeof list));
    }
    // Only codes that arrived count, whatever the count word claims.
    const auto received = static_cast<int32_t>(std::min(length, sizeof list.keyValue) / 4);
    const int32_t n = std::clamp<int32_t>(list.count, 0, std::min<int32_t>(kMax, received));
    return std::vector<int32_t>(list.keyValue, list.keyValue + n);
}

}  // namespace vantor::client
