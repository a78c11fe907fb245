// Fuzz target for the recorder answer decoders: the first two bytes choose the answer ID (as
// a P2P answer) and, reused as a parameter type, the TCP dispatch; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TouchingAnswerSink.h"
#include "naslib/AnswerDispatcher.h"
#include "naslib/CommandTable.h"
#include "protocol/CAPPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t rows = 0;
    const vantor::morsk::NasCommandRow* table = vantor::morsk::NasCommandRows(&rows);
    const vantor::morsk::NasCommandRow& row = table[data[0] % rows];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    vantor::CAPPacket packet;
    vantor::morsk::test::TouchingAnswerSink sink;
    vantor::morsk::AnswerDispatcher::DispatchAnswerId(packet, row.answerId, text.c_str(), sink);
    vantor::morsk::AnswerDispatcher::DispatchType(packet, 0x2100 + data[1], text.c_str(), sink);
    return 0;
}
