/*
 * Turns one answer text into calls on the sink. The two lookup entries differ only in the key that
 * finds the command row, and both end in Dispatch, where the row's kind decides how the text is
 * read and which sink method hears of it. Reading the text is left to RecordDecoder, and nothing
 * is kept between calls.
 */
#include "AnswerDispatcher.h"

#include <cstdint>

#include "RecordDecoder.h"
#include "protocol/CAPPacket.h"

namespace vantor::morsk {
namespace {
constexpr size_t kLargestRecordBytes = sizeof(NasAccessories);
}  // namespace

void AnswerDispatcher::DispatchAnswerId(CAPPacket& packet, int answerId, const char* text,
                                        NasAnswerSink& sink) {
    const NasCommandRow* row = FindNasAnswer(answerId);
    if (row != nullptr) {
        Dispatch(packet, *row, text, sink);
    }
}

void AnswerDispatcher::DispatchType(CAPPacket& packet, int type, const char* text,
                                    NasAnswerSink& sink) {
    const NasCommandRow* row = FindNasCommand(type);
    if (row != nullptr) {
        Dispatch(packet, *row, text, sink);
    }
}

void AnswerDispatcher::Dispatch(CAPPacket& packet, const NasCommandRow& row, const char* text,
                                NasAnswerSink& sink) {
    if (text == nullptr) {
        return;
    }
    switch (row.kind) {
        case NasAnswerKind::kResult:
            sink.OnResult(row.type, RecordDecoder::IsOk(packet, text) ? 1 : 0);
            return;
        case NasAnswerKind::kResultReboot: {
            // The verdict is kept because it is used twice: the result is reported first, and the
            // reboot is requested only after a success.
            bool ok = RecordDecoder::IsOk(packet, text);
            sink.OnResult(row.type, ok ? 1 : 0);
            if (ok) {
                sink.OnFollowUp(NAS_REBOOT);
            }
            return;
        }
        case NasAnswerKind::kFollowUp:
            if (RecordDecoder::IsOk(packet, text)) {
                sink.OnFollowUp(row.recordType);
            }
            return;
        case NasAnswerKind::kRecord: {
            static_assert(kLargestRecordBytes == 6692, "the accessory table is the largest");
            // The record lives on this stack frame, so a sink that needs it after OnRecord returns
            // must copy it.
            alignas(8) uint8_t record[kLargestRecordBytes];
            // A row larger than the buffer is dropped here, before the decoder is given a size it
            // could write past.
            if (row.recordBytes > sizeof record) {
                return;
            }
            // A failed decode reports nothing, so the sink never sees a half-filled record.
            if (RecordDecoder::Decode(packet, row.recordType, text, record, row.recordBytes)) {
                sink.OnRecord(row.recordType, record, row.recordBytes);
            }
            return;
        }
        case NasAnswerKind::kRecordFiles:
            RecordDecoder::DecodeRecordFiles(
                packet, text, [&sink](const NasRecordFileEntry& e) { sink.OnRecordFile(e); });
            return;
        case NasAnswerKind::kCheckUser:
            if (RecordDecoder::IsOk(packet, text)) {
                sink.OnAccountResult(1);
            } else {
                // A text that holds a result other than ok gives 0, and one without any result
                // gives -3.
                sink.OnAccountResult(
                    CAPPacket::HasResult(text) ? 0 : NasAnswerSink::kAccountUnreadable);
            }
            return;
        case NasAnswerKind::kIgnored:
        case NasAnswerKind::kNone:
            return;
    }
}

}  // namespace vantor::morsk
