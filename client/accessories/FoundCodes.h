// The accessory codes the recorder heard during a search, from its found-codes record.
//
// Thread: any (pure function). The count comes from the device: it is clamped to the codes
// the record can hold and to the bytes actually received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::client {

class FoundCodes {
  public:
    static constexpr int kMax = 16;
    static std::vector<int32_t> Parse(const unsigned char* data, size_t length);
};

}  // namespace vantor::client
