// Fuzz target for download request blocks as they arrive over the window endpoint: a block
// that decodes must keep every text inside its field and encode back to the same bytes
// (padding after a text's terminator is not kept, so the comparison is on re-decoding).
#include <cstddef>
#include <cstdint>
#include <span>

#include "client/ipc/PellionRequest.h"

using namespace vantor::client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PellionRequest r;
    if (DecodePellionRequest(std::span<const uint8_t>(data, size), &r) !=
        PellionRequestError::kOk) {
        return 0;
    }
    if (r.device_id.size() >= kPellionIdBytes || r.user.size() >= kPellionUserBytes ||
        r.password.size() >= kPellionPasswordBytes || r.file_name.size() >= kPellionFileBytes ||
        r.host.size() >= kPellionHostBytes || r.record_folder.size() >= kPellionFolderBytes) {
        __builtin_trap();
    }
    const auto bytes = EncodePellionRequest(r);
    PellionRequest again;
    if (bytes.size() != (r.clip ? kPellionClipRequestBytes : kPellionRequestBytes) ||
        DecodePellionRequest(bytes, &again) != PellionRequestError::kOk || !(again == r)) {
        __builtin_trap();
    }
    return 0;
}
