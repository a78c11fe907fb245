/*
 * Turns a parameter type and its record into complete request text, and maps the codes of incoming
 * answers to parameter types. The command table supplies the CGI text; a request function then
 * wraps it with one of two login forms and sets the final length. A refusal at any step gives 0.
 * The answer table is constant and independent of building, so the receive thread can use it
 * without the lock that guards building.
 */
#include "CAPCameraPacket.h"

#include <cstdio>
#include <string>

#include "CameraCommandTable.h"

namespace vantor::darvel {

int CAPCameraPacket::BuildCommand(int type, const void* data, int length, char* out,
                                  size_t outBytes, int* outLen) {
    // Negative lengths stop here because the cast below would turn, say, -1 into the largest
    // size_t, and the table would take the record for a huge one.
    if (out == nullptr || outLen == nullptr || length < 0) {
        return 0;
    }
    std::string cgi;
    // The table judges type and record together, so an unknown type and a record of the wrong
    // length are refused alike.
    if (!CameraCommandTable::BuildCgi(type, data, static_cast<size_t>(length), cgi)) {
        return 0;
    }
    // The login form follows from the type alone and not from the record.
    if (CameraCommandTable::UsesShortLogin(type)) {
        return BuildShortLoginRequest(cgi.c_str(), out, outBytes, outLen);
    }
    return BuildGenericRequest(cgi.c_str(), out, outBytes, outLen);
}

int CAPCameraPacket::BuildRecordPageCommand(const void* data, int length, char* out,
                                            size_t outBytes, int* outLen) {
    std::string cgi;
    // No type comes with a page request, so its own table function builds the text, and the short
    // login form is fixed below instead of being looked up.
    if (length < 0 ||
        !CameraCommandTable::BuildRecordPageCgi(data, static_cast<size_t>(length), cgi)) {
        return 0;
    }
    printf("**%s*\n", cgi.c_str());
    return BuildShortLoginRequest(cgi.c_str(), out, outBytes, outLen);
}

// Writes only as many entries as it returns, so the caller reads types[0] up to that count and
// must give room for kAnswerTypesMax. Code 0x6001 puts DARVEL_GET_STATUS into types[0] and returns
// 1.
int CAPCameraPacket::AnswerTypes(int answerCode, int types[kAnswerTypesMax]) {
    // The one code that stands for several types: 0x6002 fills types[0] with DARVEL_GET_NETWORK up
    // to types[7] with DARVEL_GET_ALARM, so the array must have all eight places.
    if (answerCode == 0x6002) {
        static const int kGetAll[8] = {DARVEL_GET_NETWORK,  DARVEL_GET_WIFI, DARVEL_GET_USERS,
                                       DARVEL_GET_FTP,      DARVEL_GET_MAIL, DARVEL_GET_DDNS,
                                       DARVEL_GET_DATETIME, DARVEL_GET_ALARM};
        for (int i = 0; i < 8; ++i) {
            types[i] = kGetAll[i];
        }
        return 8;
    }
    // The last three rows use the type itself as answer code. A new row needs a code not listed
    // yet, since the scan below takes the first match.
    static const struct {
        int code;
        int type;
    } kTable[] = {
        {0x6001, DARVEL_GET_STATUS},
        {0x6003, DARVEL_GET_CAMERA_PARAMS},
        {0x6005, DARVEL_GET_MISC},
        {0x6006, DARVEL_GET_RECORD_SCHEDULE},
        {0x6007, DARVEL_RECORD_SEARCH},
        {0x6009, DARVEL_GET_WAKEWORD},
        {0x600C, DARVEL_SET_ALARM},
        {0x600E, DARVEL_SET_USERS},
        {0x600F, DARVEL_SET_ALIAS},
        {0x6010, DARVEL_SET_MAIL},
        {0x6011, DARVEL_SET_WIFI},
        {0x6012, DARVEL_CAMERA_CONTROL},
        {0x6013, DARVEL_SET_DATETIME},
        {0x6015, DARVEL_SNAPSHOT},
        {0x6016, DARVEL_SET_DDNS},
        {0x6017, DARVEL_SET_MISC},
        {0x6018, DARVEL_FTP_TEST},
        {0x601C, DARVEL_MAIL_TEST},
        {0x601D, DARVEL_MAIL_TEST_RESULT},
        {0x601F, DARVEL_LOGIN},
        {0x6021, DARVEL_SET_NETWORK},
        {0x6022, DARVEL_FTP_TEST_RESULT},
        {0x6025, DARVEL_SET_FACTORY_PARAM},
        {0x6027, DARVEL_REBOOT},
        {0x6028, DARVEL_FORMAT_SD},
        {0x6029, DARVEL_SET_RECORD_SCHEDULE},
        {0x602A, DARVEL_WIFI_SCAN_RESULT},
        {0x602B, DARVEL_RESTORE_FACTORY},
        {0x602C, DARVEL_SET_FTP},
        {0x602D, DARVEL_SET_RTSP},
        {0x6035, DARVEL_GET_APWIFI},
        {0x6036, DARVEL_SET_APWIFI},
        {0x6067, DARVEL_RECORD_PAGE},
        {0x60A0, DARVEL_CHECK_USER},
        {0x60A6, DARVEL_SET_EXTRA},
        {0x60AA, DARVEL_GET_RTSP},
        {0x60AB, DARVEL_GET_ONVIF},
        {0x60AC, DARVEL_SET_ONVIF},
        {0x60AD, DARVEL_GET_ONLINE_USER},
        {0x60B8, DARVEL_SERIAL_TRANSPARENT},
        {0x60B9, DARVEL_SET_PUSH_STOP},
        {0x60BD, DARVEL_SET_ALARM_CAM},
        {0x60BE, DARVEL_ALARMCAM_CONTROL},
        {0x60BF, DARVEL_GET_ALARM_LINKAGE},
        {0x60C0, DARVEL_UPGRADE_FIRMWARE},
        {0x60C1, DARVEL_TRANSFER_START},
        {0x60C2, DARVEL_TRANSFER_DATA},
        {0x60C3, DARVEL_TRANSFER_END},
        {0x60C4, DARVEL_UPGRADE_CONFIRM},
        {0x60C5, DARVEL_GET_FILE_MD5},
        {0x60C6, DARVEL_SET_DOORBELL_LANGUAGE},
        {0x60C7, DARVEL_GET_DOORBELL_LANGUAGE},
        {0x60C8, DARVEL_DOORBELL_MASTER_BUSY},
        {0x60CB, DARVEL_SET_ALARM_PTZ},
        {0x60CC, DARVEL_GET_ALARM_PTZ},
        {0x60CD, DARVEL_NEW_PRESET_CONTROL},
        {0x60CE, DARVEL_GET_DOORBELL_USER},
        {0x60CF, DARVEL_SET_DOORBELL_USER},
        {0x60D0, DARVEL_CHECK_DOORBELL_USER},
        {0x60D1, DARVEL_SERIAL_ANSWER},
        {0x60D2, DARVEL_SERIAL_INPUT},
        {0x60D3, DARVEL_RECORD_JPEG},
        {0x60D4, DARVEL_SNAPSHOT_LOCAL},
        {0x60D5, DARVEL_DELETE_RECORD_FILE},
        {0x60D7, DARVEL_WIFI_MODULE_CONTROL},
        {0x60D8, DARVEL_GET_SWITCH_MODULE},
        {0x60D9, DARVEL_SET_SMART_LIGHT},
        {0x60DA, DARVEL_GET_SMART_LIGHT},
        {0x60DB, DARVEL_SET_WIFI_LIST},
        {0x60DC, DARVEL_GET_WIFI_LIST},
        {0x60DD, DARVEL_DEVICE_LOG},
        {0x60DE, DARVEL_DEVICE_LOG_CLEAR},
        {0x60DF, DARVEL_SET_SMART_RECORD},
        {0x60E0, DARVEL_GET_SMART_RECORD},
        {0x60E3, DARVEL_GET_PRESET_STATUS},
        {0x60E4, DARVEL_SET_PUSH},
        {0x60E5, DARVEL_GET_PUSH},
        {0x60E6, DARVEL_SET_WEB_TELNET},
        {0x60E7, DARVEL_GET_WEB_TELNET},
        {0x60E8, DARVEL_PRESET_CONTROL},
        {0x60E9, DARVEL_GET_BUZZER},
        {0x60EA, DARVEL_SET_BUZZER},
        {0x60EB, DARVEL_SET_ALARM_TIMES},
        {0x60EC, DARVEL_GET_ALARM_TIMES},
        {0x60ED, DARVEL_SET_ALARM_SWITCH},
        {0x60EE, DARVEL_GET_ALARM_SWITCH},
        {0x60EF, DARVEL_GET_P2P_USER},
        {0x6100, DARVEL_SET_BAT_DOORBELL},
        {0x6101, DARVEL_GET_BAT_DOORBELL},
        {0x6102, DARVEL_BAT_DOORBELL_CONTROL},
        {0x6103, DARVEL_TF_PICTURE},
        {DARVEL_SET_AREA_ALARM_SWITCH, DARVEL_SET_AREA_ALARM_SWITCH},
        {DARVEL_GET_AREA_ALARM_SWITCH, DARVEL_GET_AREA_ALARM_SWITCH},
        {DARVEL_DELETE_TF_FILES, DARVEL_DELETE_TF_FILES},
    };
    for (const auto& e : kTable) {
        if (e.code == answerCode) {
            types[0] = e.type;
            return 1;
        }
    }
    // Unlisted codes, such as 0x6004, leave types untouched, so the caller must look at the count
    // first.
    return 0;
}

}  // namespace vantor::darvel
