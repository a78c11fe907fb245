/*
 * Turns a recorder's answer text into calls on a sink. The command row is found by P2P answer ID
 * or by request type, and both routes meet in Dispatch, where the row's kind picks the decoding
 * and the sink method. Unknown IDs, unknown types and null texts produce no call.
 */
#include "NasAnswerDispatcher.h"

#include <cstdint>

#include "NasRecordDecoder.h"
#include "protocol/CAPPacket.h"

namespace vantor::morsk {
namespace {
constexpr size_t kLargestRecordBytes = sizeof(NasAccessories);
}  // namespace

void NasAnswerDispatcher::DispatchAnswerId(CAPPacket& packet, int answerId, const char* text,
                                           NasAnswerSink& sink) {
    const NasCommandRow* row = FindNasAnswer(answerId);
    if (row != nullptr)
        Dispatch(packet, *row, text, sink);
}

void NasAnswerDispatcher::DispatchType(CAPPacket& packet, int type, const char* text,
                                       NasAnswerSink& sink) {
    const NasCommandRow* row = FindNasCommand(type);
    if (row != nullptr)
        Dispatch(packet, *row, text, sink);
}

void NasAnswerDispatcher::Dispatch(CAPPacket& packet, const NasCommandRow& row, const char* text,
                                   NasAnswerSink& sink) {
    if (text == nullptr)
        return;
    switch (row.kind) {
        case NasAnswerKind::kResult:
            sink.OnResult(row.type, NasRecordDecoder::IsOk(packet, text) ? 1 : 0);
            return;
        case NasAnswerKind::kResultReboot: {
            bool ok = NasRecordDecoder::IsOk(packet, text);
            // The result is reported before the reboot is queued, so the caller hears of the
            // change before the recorder restarts.
            sink.OnResult(row.type, ok ? 1 : 0);
            if (ok)
                sink.OnFollowUp(NAS_REBOOT);
            return;
        }
        case NasAnswerKind::kFollowUp:
            // A refused answer ends here with no sink call. For 0x210F an ok answer queues 0x2209,
            // whose own answer is then delivered as record type 0x210F.
            if (NasRecordDecoder::IsOk(packet, text))
                sink.OnFollowUp(row.recordType);
            return;
        case NasAnswerKind::kRecord: {
            static_assert(kLargestRecordBytes == 6692, "the accessory table is the largest");
            // One stack buffer serves every record type; it is reused after return, so a sink that
            // keeps the data must copy it.
            alignas(8) uint8_t record[kLargestRecordBytes];
            // Protects the buffer if a table row ever names a larger record than NasAccessories.
            if (row.recordBytes > sizeof record)
                return;
            if (NasRecordDecoder::Decode(packet, row.recordType, text, record, row.recordBytes))
                sink.OnRecord(row.recordType, record, row.recordBytes);
            return;
        }
        case NasAnswerKind::kRecordFiles:
            NasRecordDecoder::DecodeRecordFiles(
                packet, text, [&sink](const NasRecordFileEntry& e) { sink.OnRecordFile(e); });
            return;
        case NasAnswerKind::kCheckUser:
            sink.OnAccountResult(NasRecordDecoder::IsOk(packet, text) ? 1 : 0);
            return;
        case NasAnswerKind::kIgnored:
        case NasAnswerKind::kNone:
            return;
    }
}

}  // namespace vantor::morsk
