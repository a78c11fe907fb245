// Fuzz target: any bytes as a request to the simulator's CGI handlers (a camera's and a
// recorder's), as firmware data, and as a value through the request encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/PercentEncode.h"
#include "tools/devsim/CgiHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static devsim::CgiHandler* handler = [] {
        devsim::DeviceProfile p;
        p.id = "VSIM000001SIMAA";
        p.password = "pw";
        p.recordings = 3;
        return new devsim::CgiHandler(p, 5000, 2);
    }();
    static devsim::CgiHandler* recorder = [] {
        devsim::DeviceProfile p;
        p.id = "VSIM000002SIMAA";
        p.kind = devsim::DeviceKind::kNas;
        p.password = "pw";
        p.recordings = 2;
        return new devsim::CgiHandler(p, 5000, 2, {1000, 2000, 3000, 4000});
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    devsim::CgiAnswer n = recorder->handle(text);
    if (n.body.size() > devsim::CgiHandler::kMaxAnswerBytes) {
        __builtin_trap();
    }
    devsim::CgiRequest r = devsim::CgiRequest::Parse(text);
    for (const auto& [k, v] : r.params()) {
        if (k.empty() || k.size() > devsim::CgiRequest::kMaxKeyBytes ||
            v.size() > devsim::CgiRequest::kMaxValueBytes) {
            __builtin_trap();
        }
    }
    // Any bytes as a value survive the clients' encoding and the simulator's decoding whole,
    // and the encoding is request syntax-free.
    const std::string wire = vantor::PercentEncode(text);
    if (wire.find_first_of("&=? +;#\r\n") != std::string::npos ||
        devsim::PercentDecode(wire) != text) {
        __builtin_trap();
    }
    devsim::CgiAnswer a = handler->handle(text);
    if (a.answered && a.body.size() > devsim::CgiHandler::kMaxAnswerBytes && !a.binary) {
        __builtin_trap();
    }
    if (size > 0 && data[0] == 0xFF) {
        handler->handleFileData(data, size);
    }
    return 0;
}
