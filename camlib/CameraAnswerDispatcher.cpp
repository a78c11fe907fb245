/*
 * Routes a camera answer to the sink according to its parameter type. Dispatch sends picture
 * payloads on as raw bytes and copies everything else into a terminated string for DispatchText.
 * There the record types are tried first, then the types with handling of their own, and last the
 * group that only reports success or failure; a type that matches none of these is dropped without
 * a call. Operations in two steps, such as the wireless scan and the mail and FTP tests, queue
 * their second request through the sink, and its answer comes back here as a separate type.
 */
#include "CameraAnswerDispatcher.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "CAPCameraPacket.h"
#include "CameraRecordDecoder.h"
#include "protocol/DebugOut.h"

namespace vantor::darvel {
namespace {

// Types whose text is decoded into a fixed binary record. DispatchText asks this before anything
// else, so a type listed here never reaches the result path, even when it also lies in the numeric
// range of IsGenericResultType, as DARVEL_GET_STATUS does.
bool IsRecordType(int type) {
    switch (type) {
        case DARVEL_GET_NETWORK:
        case DARVEL_GET_USERS:
        case DARVEL_GET_DDNS:
        case DARVEL_GET_FTP:
        case DARVEL_GET_MAIL:
        case DARVEL_GET_MISC:
        case DARVEL_GET_WIFI:
        case DARVEL_GET_DATETIME:
        case DARVEL_GET_ALARM:
        case DARVEL_GET_RECORD_SCHEDULE:
        case DARVEL_GET_CAMERA_PARAMS:
        case DARVEL_GET_STATUS:
        case DARVEL_GET_APWIFI:
        case DARVEL_LOGIN:
        case DARVEL_GET_RTSP:
        case DARVEL_GET_ALARM_LINKAGE:
        case DARVEL_GET_ALARM_PTZ:
        case DARVEL_GET_DOORBELL_USER:
        case DARVEL_GET_WAKEWORD:
        case DARVEL_GET_WIFI_LIST:
        case DARVEL_GET_PUSH:
        case DARVEL_GET_PRESET_STATUS:
        case DARVEL_GET_ALARM_TIMES:
        case DARVEL_GET_BAT_DOORBELL:
        case DARVEL_GET_ONVIF:
        case DARVEL_GET_ONLINE_USER:
        case DARVEL_GET_DOORBELL_LANGUAGE:
        case DARVEL_GET_SWITCH_MODULE:
        case DARVEL_GET_SMART_LIGHT:
        case DARVEL_GET_SMART_RECORD:
        case DARVEL_GET_WEB_TELNET:
        case DARVEL_GET_BUZZER:
        case DARVEL_GET_ALARM_SWITCH:
        case DARVEL_GET_P2P_USER:
        case DARVEL_GET_AREA_ALARM_SWITCH:
            return true;
        default:
            return false;
    }
}

// Types answered by a plain 1 or 0. The exclusions are tested first so that they win over both the
// list and the range below.
bool IsGenericResultType(int type) {
    if (type == 0x270F || type == DARVEL_TRANSFER_PROGRESS || type == DARVEL_TRANS_RECORD_PLANS ||
        (type >= DARVEL_TRANS_COMMAND_FIRST && type <= DARVEL_TRANS_COMMAND_LAST)) {
        return false;
    }
    switch (type) {
        case DARVEL_SET_NETWORK:
        case DARVEL_SET_USERS:
        case DARVEL_SET_DDNS:
        case DARVEL_SET_FTP:
        case DARVEL_SET_MAIL:
        case DARVEL_SET_MISC:
        case DARVEL_SET_WIFI:
        case DARVEL_SET_DATETIME:
        case DARVEL_SET_ALARM:
        case DARVEL_SET_RECORD_SCHEDULE:
        case DARVEL_FORMAT_SD:
        case DARVEL_CAMERA_CONTROL:
        case DARVEL_REBOOT:
        case DARVEL_SET_AREA_ALARM_SWITCH:
        case DARVEL_DELETE_TF_FILES:
            return true;
        default:
            // Both ends of the range are included, but DispatchText has already handled
            // DARVEL_GET_STATUS and DARVEL_RECORD_PAGE by then; the range catches the types
            // between them that have no handling of their own.
            return type >= DARVEL_GET_STATUS && type <= DARVEL_RECORD_PAGE;
    }
}

// Types after which DispatchText queues a reboot, provided the camera reported success.
bool RebootsAfterSuccess(int type) {
    return type == DARVEL_SET_USERS || type == DARVEL_SET_WIFI || type == DARVEL_SET_ONVIF ||
           type == DARVEL_RESTORE_FACTORY;
}

}  // namespace

void CameraAnswerDispatcher::DispatchAnswerCode(int answerCode, const uint8_t* data, size_t len,
                                                AnswerSink& sink) {
    int types[kAnswerTypesMax];
    // One code may stand for several types; each gets the same payload. The count returned must
    // not exceed kAnswerTypesMax, the size of the array.
    int n = CAPCameraPacket::AnswerTypes(answerCode, types);
    for (int i = 0; i < n; ++i) {
        Dispatch(types[i], data, len, sink);
    }
}

void CameraAnswerDispatcher::Dispatch(int type, const uint8_t* data, size_t len, AnswerSink& sink) {
    if (data == nullptr || len == 0) {
        return;
    }
    // Pictures have to leave before the text path, which would cut them at their first zero byte.
    if (type == DARVEL_SNAPSHOT || type == DARVEL_RECORD_JPEG || type == DARVEL_TF_PICTURE) {
        // Pictures go on as they came; the caller gets their exact length.
        if (len <= static_cast<size_t>(INT32_MAX)) {
            // The length check above keeps this cast from overflowing; a longer payload is
            // dropped.
            sink.OnParamData(type, reinterpret_cast<const char*>(data), static_cast<int>(len));
        }
        return;
    }
    // Plain answers arrive without a terminator and may hold zero bytes: the text ends at the
    // first zero or at the payload's end.
    const char* p = reinterpret_cast<const char*>(data);
    size_t textLen = strnlen(p, len);
    // The copy supplies the terminator that the text functions rely on. A payload of 'a', 'b', 0,
    // 'c' gives the text "ab" and textLen 2.
    std::string text(p, textLen);
    DispatchText(type, text.c_str(), textLen, sink);
}

bool CameraAnswerDispatcher::DecodeAndDeliver(int type, const char* text, AnswerSink& sink) {
    // The record lives on this stack frame, so the pointer given to the sink is valid only during
    // OnParamData. kDecodedRecordMax has to cover the largest record the decoder writes.
    alignas(8) uint8_t record[kDecodedRecordMax];
    CameraRecordDecoder decoder(x_);
    size_t size = decoder.Decode(type, text, record);
    // Size 0 means the decoder produced no record; the sink is then not called at all.
    if (size == 0) {
        return false;
    }
    // The scan result is delivered under the type of the scan request, so the sink never sees the
    // type of the follow-up.
    int deliverType = type == DARVEL_WIFI_SCAN_RESULT ? DARVEL_WIFI_SCAN : type;
    sink.OnParamData(deliverType, reinterpret_cast<const char*>(record), static_cast<int>(size));
    return true;
}

void CameraAnswerDispatcher::DispatchText(int type, const char* text, size_t textLen,
                                          AnswerSink& sink) {
    if (IsRecordType(type) || type == DARVEL_WIFI_SCAN_RESULT) {
        DecodeAndDeliver(type, text, sink);
        return;
    }
    switch (type) {
        case DARVEL_WIFI_SCAN:
            // This answer only confirms the scan request; the list comes with the answer to the
            // follow-up. A failed scan request ends here without a call to the sink.
            if (CAPPacket::IsResultOk(text)) {
                sink.QueueFollowUp(DARVEL_WIFI_SCAN_RESULT);
            }
            return;
        case DARVEL_RECORD_SEARCH:
        case DARVEL_RECORD_PAGE: {
            CameraRecordDecoder decoder(x_);
            int n = decoder.RecordCount(text);
            DarvelRecordListEntry entry;
            // An empty list still produces one call, with an all-zero entry, so the sink hears
            // about a search that found nothing.
            if (n == 0) {
                memset(&entry, 0, sizeof(entry));
                sink.OnRecordFile(entry);
                return;
            }
            for (int i = 0; i < n; ++i) {
                // The same entry object is refilled for each record, so a reference kept by the
                // sink would change with the next one.
                decoder.RecordEntry(text, n, i, &entry);
                sink.OnRecordFile(entry);
            }
            return;
        }
        case DARVEL_CHECK_USER:
            DebugOut("CHECK_USER return msg:%s\n", text);
            // Three outcomes are kept apart: accepted, a result that is not acceptance, and text
            // with no result at all. The last must not count as a refusal.
            if (CAPPacket::IsAccountCheckOk(text)) {
                sink.OnAccountAccepted();
            } else if (CAPPacket::HasResult(text)) {
                sink.OnAccountRefused();
            } else {
                sink.OnAccountAnswerUnreadable();
            }
            return;
        case DARVEL_SERIAL_ANSWER:
            // Longer text is dropped whole, not cut: 1023 characters pass, 1024 do not.
            if (textLen < kSerialAnswerMax) {
                sink.OnParamData(type, text, static_cast<int>(textLen));
            }
            return;
        case DARVEL_GET_FILE_MD5: {
            // Zeroed first, so that strlen finds an end even if no digest is written; the sink
            // then gets length 0.
            char md5[kFileMd5TextBytes] = {};
            x_.GetFileMd5(text, md5, sizeof(md5));
            sink.OnParamData(type, md5, static_cast<int>(strlen(md5)));
            return;
        }
        case DARVEL_UPGRADE_FIRMWARE:
        case DARVEL_TRANSFER_START:
        case DARVEL_TRANSFER_DATA:
        case DARVEL_TRANSFER_END: {
            // These four steps share one path: the type only selects the debug text, and the sink
            // gets the step value without the type.
            int step = x_.GetStepResult(text);
            const char* fmt = type == DARVEL_UPGRADE_FIRMWARE ? "recv 1 ret:%s\n"
                              : type == DARVEL_TRANSFER_START ? "recv 2 ret:%s\n"
                              : type == DARVEL_TRANSFER_DATA  ? "recv data ret:%s\n"
                                                              : "recv 4 ret:%s\n";
            DebugOut(fmt, text);
            sink.OnTransferStep(step);
            return;
        }
        case DARVEL_UPGRADE_CONFIRM: {
            int step = x_.GetStepResult(text);
            DebugOut("recv confirm ret:%s\n", text);
            // Unlike the generic results, this passes the step value as extracted and does not
            // reduce it to 1 or 0.
            sink.OnParamResult(DARVEL_UPGRADE_CONFIRM, step);
            return;
        }
        case DARVEL_MAIL_TEST:
            if (CAPPacket::IsResultOk(text)) {
                sink.QueueFollowUp(DARVEL_MAIL_TEST_RESULT);
            }
            return;
        case DARVEL_MAIL_TEST_RESULT:
            // The outcome is reported under the type of the test request, as the FTP test below
            // does with its own.
            sink.OnParamResult(DARVEL_MAIL_TEST, CAPPacket::IsResultOk(text) ? 1 : 0);
            return;
        case DARVEL_FTP_TEST:
            if (CAPPacket::IsResultOk(text)) {
                sink.QueueFollowUp(DARVEL_FTP_TEST_RESULT);
            }
            return;
        case DARVEL_FTP_TEST_RESULT:
            sink.OnParamResult(DARVEL_FTP_TEST, CAPPacket::IsResultOk(text) ? 1 : 0);
            return;
        case DARVEL_DEVICE_LOG: {
            int n = 0;
            if (x_.GetIntValue(text, "logcnt=", &n) == 0 || n <= 0) {
                return;
            }
            // The capped count is also what the sink receives as the total, so its index always
            // stays below its total.
            if (n > kAnswerListMax) {
                n = kAnswerListMax;
            }
            char key[64];
            for (int i = 0; i < n; ++i) {
                // Set anew in each round, so that no value carries over from the previous entry.
                int logType = -1;
                int time = 0;
                snprintf(key, sizeof(key), "type[%d]=", i);
                x_.GetIntValue(text, key, &logType);
                snprintf(key, sizeof(key), "time[%d]=", i);
                x_.GetIntValue(text, key, &time);
                sink.OnDeviceLog(logType, n, i, time);
            }
            return;
        }
        default:
            break;
    }
    if (IsGenericResultType(type)) {
        int result = CAPPacket::IsResultOk(text) ? 1 : 0;
        sink.OnParamResult(type, result);
        // The result is delivered before the reboot is queued, and a failed setting queues none.
        if (result == 1 && RebootsAfterSuccess(type)) {
            sink.QueueFollowUp(DARVEL_REBOOT);
        }
    }
}

}  // namespace vantor::darvel
