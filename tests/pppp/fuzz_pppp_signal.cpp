// Fuzz target: offers and answers anyone who may publish on the broker can send.
#include <cstddef>
#include <cstdint>

#include "platform/pppp/SignalMessage.h"

using namespace vantor::pppp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SignalMessage m;
    if (!SignalMessage::decode(data, size, &m)) {
        return 0;
    }
    if (checkDeviceId(m.deviceId) != IdCheck::kValid ||
        m.candidates.size() > SignalMessage::kMaxCandidates) {
        __builtin_trap();
    }
    // What decodes re-encodes to something that decodes to the same fields.
    std::string again = m.encode();
    SignalMessage back;
    if (!SignalMessage::decode(reinterpret_cast<const uint8_t*>(again.data()), again.size(),
                               &back) ||
        back.nonce != m.nonce || back.candidates.size() != m.candidates.size()) {
        __builtin_trap();
    }
    return 0;
}
