#include "CameraCommandTable.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "protocol/DebugOut.h"
#include "protocol/PercentEncode.h"

namespace vantor::darvel {
namespace {

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments from the second on against the format in the first.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Formats in two passes, one to measure and one to write, so the result has no fixed length limit.
std::string Fmt(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the writing pass needs its own copy, taken beforehand.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    // A negative count (a formatting error) or zero leaves the result empty.
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The extra byte is for the terminator, which lands on the string's own. For
        // "get_misc.cgi?" n is 13 and vsnprintf may write 14 bytes.
        vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    }
    va_end(ap2);
    return out;
}

// A caller's text field, bounded by its width, as it is (for the debug output only).
template <size_t N>
std::string Raw(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// A caller's text field, bounded by its width, percent-encoded as a request value: whatever
// the user typed reaches the device as this one value.
template <size_t N>
std::string T(const char (&field)[N]) {
    return vantor::PercentEncodeField(field, N);
}

// A record given as free text of len bytes (no terminator needed), encoded as a value.
std::string FreeText(const void* data, size_t len) {
    return vantor::PercentEncodeField(static_cast<const char*>(data), len);
}

// Accepts only a record of exactly the expected size, so a caller built with a different layout is
// refused and not misread. Copying also means that the caller's data need not be aligned. R must
// be a plain structure that memcpy can fill.
template <typename R>
bool Load(const void* data, size_t len, R& rec) {
    if (data == nullptr || len != sizeof(R)) {
        return false;
    }
    memcpy(&rec, data, sizeof(R));
    return true;
}

// First int of a record of exactly `size` bytes.
bool FirstInt(const void* data, size_t len, size_t size, int32_t& v) {
    // The whole size must match although only the first four bytes are used; size itself must be
    // at least 4.
    if (data == nullptr || len != size) {
        return false;
    }
    memcpy(&v, data, sizeof(v));
    return true;
}

// Reads a record made of N ints and nothing else: for N = 3 the length has to be 12 bytes.
template <size_t N>
bool Ints(const void* data, size_t len, int32_t (&v)[N]) {
    if (data == nullptr || len != sizeof(v)) {
        return false;
    }
    memcpy(v, data, sizeof(v));
    return true;
}

// The position is the day index of the schedule, so Sunday has to stay first.
const char* const kDays[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Both ends of a time range as the device's 32-bit second counts; false when a date does not
// convert or falls outside what the request can carry (it would wrap to a wrong range).
bool RangeSeconds(const DarvelRecordSearch& r, int* from, int* to) {
    time_t a = CameraCommandTable::LocalSeconds(r.start);
    time_t b = CameraCommandTable::LocalSeconds(r.end);
    // This also catches the -1 that mktime returns on failure. Times before the epoch are refused
    // with it.
    if (a < 0 || b < 0 || a > INT32_MAX || b > INT32_MAX) {
        return false;
    }
    *from = static_cast<int>(a);
    *to = static_cast<int>(b);
    // Both outputs are written only on success; callers must not use them after false.
    return true;
}

// "&schedule_sun_0=%d...&schedule_sat_2=%d" over 21 ints.
std::string Schedule(const int32_t (&s)[21]) {
    std::string out;
    for (int d = 0; d < 7; ++d) {
        for (int w = 0; w < 3; ++w) {
            // Three ints per day, day by day: d = 2 and w = 1 take s[7] and give
            // "&schedule_tue_1=". Every piece starts with "&", so the text has to follow at least
            // one other parameter.
            out += Fmt("&schedule_%s_%d=%d", kDays[d], w, s[d * 3 + w]);
        }
    }
    return out;
}

// Declared early because the default case of BuildNetworkEtc calls it.
bool BuildSet(int type, const void* data, size_t len, std::string& c);

// Parameterless CGIs: the type asks for the name followed by "?".
struct BareCgi {
    int type;
    const char* name;
};
// Several types share get_params.cgi, so the request text alone doesn't tell which record is
// wanted; the type has to be remembered along with the request. BuildCgi searches this table
// first, so a type listed here hides any case for it in the builders, and data passed with it is
// ignored.
const BareCgi kBareCgis[] = {
    {DARVEL_GET_NETWORK, "get_params.cgi"},
    {DARVEL_GET_USERS, "get_params.cgi"},
    {DARVEL_GET_DDNS, "get_params.cgi"},
    {DARVEL_GET_FTP, "get_params.cgi"},
    {DARVEL_GET_MAIL, "get_params.cgi"},
    {DARVEL_GET_WIFI, "get_params.cgi"},
    {DARVEL_GET_DATETIME, "get_params.cgi"},
    {DARVEL_GET_ALARM, "get_params.cgi"},
    {DARVEL_GET_MISC, "get_misc.cgi"},
    {DARVEL_WIFI_SCAN, "wifi_scan.cgi"},
    {DARVEL_GET_RECORD_SCHEDULE, "get_record.cgi"},
    {DARVEL_FORMAT_SD, "set_formatsd.cgi"},
    {DARVEL_GET_CAMERA_PARAMS, "get_camera_params.cgi"},
    {DARVEL_REBOOT, "reboot.cgi"},
    {DARVEL_GET_STATUS, "get_status.cgi"},
    {DARVEL_GET_APWIFI, "get_apwifi.cgi"},
    {DARVEL_LOGIN, "login.cgi"},
    {DARVEL_WIFI_SCAN_RESULT, "get_wifi_scan_result.cgi"},
    {DARVEL_CHECK_USER, "check_user.cgi"},
    {DARVEL_GET_ONVIF, "get_onvif.cgi"},
    {DARVEL_GET_RTSP, "get_rtsp.cgi"},
    {DARVEL_GET_ONLINE_USER, "get_online_user.cgi"},
    {DARVEL_SNAPSHOT, "snapshot.cgi"},
    {DARVEL_RESTORE_FACTORY, "restore_factory.cgi"},
    {DARVEL_GET_ALARM_LINKAGE, "get_alarmpnp_cam.cgi"},
    {DARVEL_GET_DOORBELL_LANGUAGE, "door_bell_get_language.cgi"},
    {DARVEL_GET_ALARM_PTZ, "get_alarm_ptz.cgi"},
    {DARVEL_GET_DOORBELL_USER, "get_doorbell_user.cgi"},
    {DARVEL_SNAPSHOT_LOCAL, "snapshot_local.cgi"},
    {DARVEL_GET_WAKEWORD, "get_factory_param.cgi"},
    {DARVEL_GET_SWITCH_MODULE, "zel_get_wifi_modules_params.cgi"},
    {DARVEL_GET_SMART_LIGHT, "get_ismart_params.cgi"},
    {DARVEL_GET_WIFI_LIST, "get_wifilist.cgi"},
    {DARVEL_MAIL_TEST, "mailtest.cgi"},
    {DARVEL_MAIL_TEST_RESULT, "test_mail.cgi"},
    {DARVEL_DEVICE_LOG_CLEAR, "set_lxlog_clear.cgi"},
    {DARVEL_GET_SMART_RECORD, "get_smart_record.cgi"},
    {DARVEL_GET_PUSH, "get_xg_params.cgi"},
    {DARVEL_GET_PRESET_STATUS, "get_preset_status.cgi"},
    {DARVEL_GET_WEB_TELNET, "get_web_telnet_status.cgi"},
    {DARVEL_GET_BUZZER, "get_buzzer.cgi"},
    {DARVEL_GET_ALARM_TIMES, "get_alarm_times.cgi"},
    {DARVEL_FTP_TEST, "ftptest.cgi"},
    {DARVEL_FTP_TEST_RESULT, "test_ftp.cgi"},
    {DARVEL_GET_ALARM_SWITCH, "get_alarm_switch.cgi"},
    {DARVEL_GET_P2P_USER, "get_p2p_user.cgi"},
    {DARVEL_GET_BAT_DOORBELL, "get_bat_doorbell_param.cgi"},
    {DARVEL_TRANSFER_START, "p2p_transfer_firmware_start.cgi"},
    {DARVEL_TRANSFER_DATA, "p2p_transfer_firmware_data.cgi"},
    {DARVEL_TRANSFER_END, "p2p_transfer_firmware_end.cgi"},
    {DARVEL_GET_AREA_ALARM_SWITCH, "get_area_alarm_switch.cgi"},
};

// Linear search in which the first match wins. On false the string is left as it was.
bool Bare(int type, std::string& c) {
    for (const BareCgi& b : kBareCgis) {
        if (b.type == type) {
            c = Fmt("%s?", b.name);
            return true;
        }
    }
    return false;
}

bool BuildNetworkEtc(int type, const void* data, size_t len, std::string& c) {
    switch (type) {
        case DARVEL_SET_NETWORK: {
            DarvelNetworkRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            DebugOut("ip:%s,mask:%s,gateway:%s,dns1:%s,dns2:%s,dhcp:%d,port:%d", Raw(r.ip).c_str(),
                     Raw(r.mask).c_str(), Raw(r.gateway).c_str(), Raw(r.dns1).c_str(),
                     Raw(r.dns2).c_str(), r.dhcp, r.port);
            c = Fmt("set_network.cgi?ipaddr=%s&mask=%s&gateway=%s&dns1=%s&dns2=%s&dhcp=%d&port=%d",
                    T(r.ip).c_str(), T(r.mask).c_str(), T(r.gateway).c_str(), T(r.dns1).c_str(),
                    T(r.dns2).c_str(), r.dhcp, r.port);
            return true;
        }
        case DARVEL_SET_USERS: {
            DarvelUsersRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_users.cgi?user1=%s&user2=%s&user3=%s&pwd1=%s&pwd2=%s&pwd3=%s",
                    T(r.user1).c_str(), T(r.user2).c_str(), T(r.user3).c_str(), T(r.pwd1).c_str(),
                    T(r.pwd2).c_str(), T(r.pwd3).c_str());
            return true;
        }
        case DARVEL_SET_DDNS: {
            DarvelDdnsRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_ddns.cgi?service=%d&user=%s&pwd=%s&host=%s&proxy_svr=%s&proxy_port=%d&"
                    "ddns_mode=%d",
                    r.service, T(r.user).c_str(), T(r.pwd).c_str(), T(r.host).c_str(),
                    T(r.proxySvr).c_str(), r.proxyPort, r.mode);
            return true;
        }
        case DARVEL_SET_FTP: {
            DarvelFtpRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_ftp.cgi?svr=%s&port=%d&user=%s&pwd=%s&dir=%s&mode=%d&upload_interval=%d",
                    T(r.svr).c_str(), r.port, T(r.user).c_str(), T(r.pwd).c_str(), T(r.dir).c_str(),
                    r.mode, r.uploadInterval);
            return true;
        }
        case DARVEL_SET_MAIL: {
            DarvelMailRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_mail.cgi?sender=%s&receiver1=%s&receiver2=%s&receiver3=%s&receiver4=%s&"
                    "ssl=%d&svr=%s&smtpport=%d&smtpupload=%d&user=%s&pwd=%s",
                    T(r.sender).c_str(), T(r.receiver[0]).c_str(), T(r.receiver[1]).c_str(),
                    T(r.receiver[2]).c_str(), T(r.receiver[3]).c_str(), r.ssl, T(r.svr).c_str(),
                    r.port, r.smtpUpload, T(r.user).c_str(), T(r.pwd).c_str());
            return true;
        }
        case DARVEL_SET_MISC: {
            DarvelMiscRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_misc.cgi?ptz_patrol_rate=%d&ptz_patrol_up_rate=%d&ptz_patrol_down_rate=%d&"
                    "ptz_patrol_left_rate=%d&ptz_patrol_right_rate=%d&ptz_dispreset=%d&"
                    "ptz_preset=%d&led_mode=%d&ptz_run_times=%d",
                    r.patrolRate, r.patrolUpRate, r.patrolDownRate, r.patrolLeftRate,
                    r.patrolRightRate, r.dispPreset, r.presetOnStart, r.ledMode, r.ptzRunTimes);
            return true;
        }
        case DARVEL_SET_WIFI: {
            DarvelWifiRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_wifi.cgi?enable=%d&ssid=%s&mode=%d&encrypt=%d&authtype=%d&keyformat=%d&"
                    "defkey=%d&key1=%s&key2=%s&key3=%s&key4=%s&key1_bits=%d&key2_bits=%d&"
                    "key3_bits=%d&key4_bits=%d&wpa_psk=%s&channel=%d",
                    r.enable, T(r.ssid).c_str(), r.mode, r.encrypt, r.authType, r.keyFormat,
                    r.defKey, T(r.key[0]).c_str(), T(r.key[1]).c_str(), T(r.key[2]).c_str(),
                    T(r.key[3]).c_str(), r.keyBits[0], r.keyBits[1], r.keyBits[2], r.keyBits[3],
                    T(r.wpaPsk).c_str(), r.channel);
            return true;
        }
        case DARVEL_SET_DATETIME: {
            DarvelDateTimeRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            if (r.now != 0) {
                c = Fmt("set_datetime.cgi?now=%d&tz=%d&ntp_enable=%d&ntp_svr=%s", r.now, r.tz,
                        r.ntpEnable, T(r.ntpSvr).c_str());
            } else {
                c = Fmt("set_datetime.cgi?tz=%d&ntp_enable=%d&ntp_svr=%s&dst_time=%d&dst_enable=%d",
                        r.tz, r.ntpEnable, T(r.ntpSvr).c_str(), r.dstTime, r.dstEnable);
            }
            return true;
        }
        case DARVEL_SET_ALARM: {
            DarvelAlarmRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_alarm.cgi?motion_armed=%d&motion_sensitivity=%d&input_armed=%d&"
                    "ioin_level=%d&preset=%d&iolinkage=%d&ioout_level=%d&mail=%d&"
                    "upload_interval=%d&schedule_enable=%d",
                    r.motionArmed, r.motionSensitivity, r.inputArmed, r.ioinLevel, r.presetSit,
                    r.ioLinkage, r.iooutLevel, r.mail, r.uploadInterval, r.scheduleEnable);
            c += Schedule(r.schedule);
            c += Fmt("&alarm_audio=%d&alarm_temp=%d&record=%d&pirenable=%d&alarm_call_sound=%d",
                     r.audio, r.temperature, r.record, r.pirEnable, r.callSound);
            return true;
        }
        case DARVEL_SET_RECORD_SCHEDULE: {
            DarvelRecordScheduleRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_recordsch.cgi?record_cover=%d&record_timer=%d&time_schedule_enable=%d",
                    r.coverEnable, r.timer, r.timeEnable);
            c += Schedule(r.schedule);
            c += Fmt("&record_audio=%d&recordstream=%d", r.audio, r.stream);
            return true;
        }
        case DARVEL_CAMERA_CONTROL: {
            DarvelCameraControlRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            if (r.param == 38) {
                c = Fmt("camera_control.cgi?param=%d&ssid=%s", r.param, T(r.text).c_str());
            } else if (r.param == 39) {
                c = Fmt("camera_control.cgi?param=%d&passwd=%s", r.param, T(r.text).c_str());
            } else {
                c = Fmt("camera_control.cgi?param=%d&value=%d", r.param, r.value);
            }
            return true;
        }
        case DARVEL_SET_FACTORY: {
            DarvelFactoryRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_factory_param.cgi?deviceid=%s&mac=%s&wifimac=%s&server=%s&port=%d&"
                    "username=%s&userpwd=%s&heartbeat=%d&serviceindex=%d&mode=%d&pnpserver=%s&"
                    "pnpport=%d",
                    T(r.deviceId).c_str(), T(r.mac).c_str(), T(r.wifiMac).c_str(),
                    T(r.server).c_str(), r.port, T(r.userName).c_str(), T(r.userPwd).c_str(),
                    r.heartbeat, r.serviceIndex, r.mode, T(r.pnpServer).c_str(), r.pnpPort);
            return true;
        }
        default:
            return BuildSet(type, data, len, c);
    }
}

// Reached only through the default case above. For types it doesn't know it returns false, which
// lets BuildCgi go on to BuildMore.
bool BuildSet(int type, const void* data, size_t len, std::string& c) {
    // Shared by the cases with a single int; FirstInt fills it before it is used.
    int32_t v = 0;
    switch (type) {
        case DARVEL_SET_ALIAS: {
            DarvelAliasRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_alias.cgi?alias=%s", T(r.alias).c_str());
            return true;
        }
        case DARVEL_SET_APWIFI: {
            DarvelApWifiRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c =
                Fmt("set_apwifi.cgi?apwifi_encrypt=%d&apswifi_port=%d&apwifi_key=%s&apwifi_ssid=%s&"
                    "apwifi_ipaddr=%s&apwifi_mask=%s&apwifi_startip=%s&apwifi_endip=%s",
                    r.encrypt, r.port, T(r.key).c_str(), T(r.ssid).c_str(), T(r.ipAddr).c_str(),
                    T(r.mask).c_str(), T(r.startIp).c_str(), T(r.endIp).c_str());
            return true;
        }
        case DARVEL_RECORD_SEARCH: {
            DarvelRecordSearch r;
            int from = 0;
            int to = 0;
            // The order matters: RangeSeconds may read the record only after Load has filled it. A
            // date that does not convert refuses the whole request.
            if (!Load(data, len, r) || !RangeSeconds(r, &from, &to)) {
                return false;
            }
            // Always asks for page 0 with up to 2048 entries; other pages are requested through
            // BuildRecordPageCgi.
            c =
                Fmt("get_record_file.cgi?start_date=%d&end_date=%d&file_mode=%d&file_index=%d&"
                    "PageIndex=0&PageSize=2048",
                    from, to, r.fileMode, r.fileIndex);
            return true;
        }
        case DARVEL_SET_ONVIF:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            c = Fmt("set_onvif.cgi?onvifenable=%d", v);
            return true;
        case DARVEL_SET_RTSP: {
            DarvelRtspRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_rtsp.cgi?rtspenable=%d&rtspport=%d&rtspuser=%s&rtsppwd=%s", r.enable,
                    r.port, T(r.user).c_str(), T(r.pwd).c_str());
            return true;
        }
        case DARVEL_SET_PUSH_PARAM:
        case DARVEL_SET_PUSH_STOP: {
            DarvelTokenRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Both types take the same token record and differ only in the CGI name.
            c = Fmt(type == DARVEL_SET_PUSH_PARAM ? "set_ios_pushparam.cgi?token=%s"
                                                  : "set_ios_pushstop.cgi?token=%s",
                    T(r.token).c_str());
            return true;
        }
        case DARVEL_ALARMCAM_CONTROL: {
            int32_t a[2];
            if (!Ints(data, len, a)) {
                return false;
            }
            c = Fmt("alarmcam_control.cgi?command=%d&value=%d", a[0], a[1]);
            return true;
        }
        case DARVEL_SET_ALARM_CAM: {
            int32_t a[3];
            if (!Ints(data, len, a)) {
                return false;
            }
            // Twelve bytes in the fixed order zone, sit, clearall; the ints carry no names, so the
            // order is the whole contract with the caller.
            c = Fmt("set_alarm_cam.cgi?zone=%d&sit=%d&clearall=%d", a[0], a[1], a[2]);
            return true;
        }
        case DARVEL_SERIAL_TRANSPARENT:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            // Only zero or nonzero counts here: any nonzero value selects the first command text,
            // zero the second. The number itself is not sent.
            c = Fmt("serial_transparent.cgi?cfgmode=1&cmdhex=%s",
                    v != 0 ? "4C4F434B30" : "4C4F434B31");
            return true;
        case DARVEL_UPGRADE_FIRMWARE: {
            DarvelTransferRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // The file name sent is the record's deviceName field.
            c =
                Fmt("p2p_upgrade_firmware.cgi?filename=%s&filetype=%d&filever=%s&filesize=%d&"
                    "filemd5=%s&forceflag=%d",
                    T(r.deviceName).c_str(), r.fileType, T(r.version).c_str(), r.fileSize,
                    T(r.md5).c_str(), r.force);
            return true;
        }
        case DARVEL_UPGRADE_CONFIRM:
            // The record has to be 36 bytes long, though only its first int is sent. The doorbell
            // language and busy requests below have the same form.
            if (!FirstInt(data, len, 36, v)) {
                return false;
            }
            c = Fmt("p2p_upgrade_confirm.cgi?confirm=%d", v);
            return true;
        case DARVEL_GET_FILE_MD5:
            if (data == nullptr) {
                return false;
            }
            // Free text has no fixed size to check, so null is the only refusal; an empty name
            // gives "filename=" with nothing after it.
            c = Fmt("p2p_get_file_md5.cgi?filename=%s", FreeText(data, len).c_str());
            return true;
        case DARVEL_SET_DOORBELL_LANGUAGE:
            if (!FirstInt(data, len, 36, v)) {
                return false;
            }
            c = Fmt("door_bell_set_language.cgi?language=%d", v);
            return true;
        case DARVEL_DOORBELL_MASTER_BUSY:
            if (!FirstInt(data, len, 36, v)) {
                return false;
            }
            c = Fmt("door_bell_master_busy.cgi?busy_flag=%d", v);
            return true;
        case DARVEL_SET_EXTRA: {
            DarvelExtraRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = Fmt("set_extra.cgi?close_ap=%d&close_mic=%d&maxfilecnt=%d", r.closeAp, r.closeMic,
                    r.maxFileCount);
            return true;
        }
        case DARVEL_SET_ALARM_PTZ: {
            DarvelAlarmPtzEntry r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Carries a single entry, so a list of positions needs one request for each.
            c =
                Fmt("set_alarm_ptz.cgi?clear=%d&sit=%d&zone=%d&bound=%d&ptzspeed=%d&scenetype=%d&"
                    "number=%d&name=%s",
                    r.clear, r.sit, r.zone, r.bound, r.ptzSpeed, r.sceneType, r.number,
                    T(r.name).c_str());
            return true;
        }
        case DARVEL_NEW_PRESET_CONTROL:
            // The record is two ints long, but only the first is sent.
            if (!FirstInt(data, len, 8, v)) {
                return false;
            }
            c = Fmt("new_preset_control.cgi?number=%d", v);
            return true;
        case DARVEL_SET_DOORBELL_USER:
        case DARVEL_CHECK_DOORBELL_USER: {
            DarvelDoorbellUserRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Setting and checking the account take the same record; the type picks the CGI name.
            c = Fmt(type == DARVEL_SET_DOORBELL_USER
                        ? "set_doorbell_user.cgi?doorbell_user=%s&doorbell_pwd=%s"
                        : "check_doorbell_user.cgi?doorbell_user=%s&doorbell_pwd=%s",
                    T(r.user).c_str(), T(r.pwd).c_str());
            return true;
        }
        case DARVEL_SERIAL_INPUT:
            if (data == nullptr) {
                return false;
            }
            // The length parameter is the byte count the caller gave, not a count made from the
            // text.
            c = Fmt("serial_input.cgi?serialbuf=%s&length=%d", FreeText(data, len).c_str(),
                    static_cast<int>(len));
            return true;
        case DARVEL_RECORD_JPEG:
        case DARVEL_DELETE_RECORD_FILE:
        case DARVEL_TF_PICTURE:
            if (data == nullptr) {
                return false;
            }
            // Three requests that take a file name as free text. The picture from the TF card
            // names its parameter tf_filename, the other two filename.
            c = Fmt(type == DARVEL_RECORD_JPEG          ? "getrecordjpg.cgi?filename=%s"
                    : type == DARVEL_DELETE_RECORD_FILE ? "del_record_file.cgi?filename=%s"
                                                        : "get_tf_picture.cgi?tf_filename=%s",
                    FreeText(data, len).c_str());
            return true;
        case DARVEL_SET_FACTORY_PARAM: {
            DarvelWakewordRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Sends the wake word alone; the other values that this CGI takes in BuildNetworkEtc
            // are not mentioned.
            c = Fmt("set_factory_param.cgi?wakeword=%s", T(r.wakeword).c_str());
            return true;
        }
        default:
            break;
    }
    return false;
}

// Last builder in the chain: a false return from here is the final refusal of BuildCgi.
bool BuildMore(int type, const void* data, size_t len, std::string& c) {
    int32_t v = 0;
    switch (type) {
        case DARVEL_WIFI_MODULE_CONTROL: {
            int32_t a[2];
            if (!Ints(data, len, a)) {
                return false;
            }
            // Eight bytes, command first and value second.
            c = Fmt("zel_control_wifi_modules.cgi?cmd=%d&value=%d", a[0], a[1]);
            return true;
        }
        case DARVEL_SET_SMART_LIGHT: {
            DarvelSmartLightRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // All six values go out together, so a caller that wants to change one has to fill in
            // the others as well.
            c = Fmt(
                "set_ismart_params.cgi?light_switch=%d&light_manul_time=%d&light_auto_time=%d&"
                "light_intensity=%d&adc_value=%d&pir_intensity=%d",
                r.lightSwitch, r.manualTime, r.autoTime, r.intensity, r.adcValue, r.pirIntensity);
            return true;
        }
        case DARVEL_SET_WIFI_LIST: {
            DarvelWifiListRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = "set_wifilist.cgi?";
            // Always sends five networks, numbered from 0, with empty values for unused places.
            // The "&" goes before each pair except the first, giving
            // "ssid0=...&pwd0=...&ssid1=...".
            for (int i = 0; i < 5; ++i) {
                c += Fmt("%sssid%d=%s&pwd%d=%s", i == 0 ? "" : "&", i, T(r.nets[i].ssid).c_str(), i,
                         T(r.nets[i].pwd).c_str());
            }
            return true;
        }
        case DARVEL_DEVICE_LOG: {
            DarvelRecordSearch r;
            int from = 0;
            int to = 0;
            // Takes the same record as the file search but uses only its start and end; file mode
            // and index are ignored.
            if (!Load(data, len, r) || !RangeSeconds(r, &from, &to)) {
                return false;
            }
            c = Fmt("get_lxlog.cgi?lx700_start_time=%d&lx700_end_time=%d", from, to);
            return true;
        }
        case DARVEL_SET_SMART_RECORD:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            c = Fmt("set_smart_record.cgi?smart_record=%d", v);
            return true;
        case DARVEL_SET_PUSH: {
            DarvelPushEntry r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Describes one push registration; the ids and keys are text bounded by their fields,
            // the last three parameters plain ints.
            c =
                Fmt("set_xg_params.cgi?access_id=%s&device_token=%s&secret_key=%s&phone_id=%s&"
                    "environment=%d&appdevicetype=%d&used=%d",
                    T(r.accessId).c_str(), T(r.deviceToken).c_str(), T(r.secretKey).c_str(),
                    T(r.phoneId).c_str(), r.environment, r.appDeviceType, r.used);
            return true;
        }
        case DARVEL_SET_WEB_TELNET: {
            int32_t a[2];
            if (!Ints(data, len, a)) {
                return false;
            }
            // Both switches go out each time, so a caller changing one must pass the wanted state
            // of the other too.
            c = Fmt("set_web_telnet_status.cgi?WWWSwitch=%d&TelnetSwitch=%d", a[0], a[1]);
            return true;
        }
        case DARVEL_PRESET_CONTROL: {
            int32_t a[2];
            if (!Ints(data, len, a)) {
                return false;
            }
            // The preset number comes first, then the status to give it.
            c = Fmt("control_preset.cgi?presetnum=%d&presetstatus=%d", a[0], a[1]);
            return true;
        }
        case DARVEL_SET_BUZZER:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            c = Fmt("set_buzzer.cgi?buzzer=%d", v);
            return true;
        case DARVEL_SET_ALARM_TIMES: {
            DarvelAlarmTimesRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = "set_alarm_times.cgi?";
            for (int d = 0; d < 7; ++d) {
                for (int p = 0; p < 4; ++p) {
                    // Four periods per day, stored day by day: d = 2 and p = 3 read periods[11].
                    // All 28 are sent, including unused ones.
                    const auto& q = r.periods[d * 4 + p];
                    // Each piece ends in "&", so the finished request ends in one as well, unlike
                    // the requests that put the separator in front.
                    c +=
                        Fmt("wday[%d]time[%d]starthour=%d&wday[%d]time[%d]startmin=%d&"
                            "wday[%d]time[%d]endhour=%d&wday[%d]time[%d]endmin=%d&",
                            d, p, q.startHour, d, p, q.startMin, d, p, q.endHour, d, p, q.endMin);
                }
            }
            return true;
        }
        case DARVEL_SET_ALARM_SWITCH:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            c = Fmt("set_alarm_switch.cgi?alarmswitch=%d", v);
            return true;
        case DARVEL_BAT_DOORBELL_CONTROL:
            if (!FirstInt(data, len, 4, v)) {
                return false;
            }
            c = Fmt("bat_door_control.cgi?conntrol_type=%d", v);
            return true;
        case DARVEL_SET_BAT_DOORBELL: {
            DarvelBatDoorbellRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Seven ints sent in this order; none is range-checked here, so the values go to the
            // device as the caller set them.
            c =
                Fmt("set_bat_doorbell_param.cgi?messagerecord=%d&messagerecord_times=%d&"
                    "pir_enable=%d&pir_alarm_count=%d&broenable=%d&bat_low_alert=%d&"
                    "pir_alarm_record=%d",
                    r.messageRecord, r.messageRecordTimes, r.pirEnable, r.pirAlarmCount,
                    r.broEnable, r.batLowAlert, r.pirAlarmRecord);
            return true;
        }
        case DARVEL_TRANS_RECORD_PLANS: {
            // Layout of the 25 ints: a[0] to a[2] are cmd, command and mark, a[3] to a[23] the 21
            // plans, and a[24] the enable flag.
            int32_t a[25];
            if (!Ints(data, len, a)) {
                return false;
            }
            c = Fmt("trans_cmd_string.cgi?cmd=%d&command=%d&mark=%d", a[0], a[1], a[2]);
            // Plan numbers start at 1 and follow three leading ints, hence the offset of 2: plan 1
            // is a[3] and plan 21 is a[23].
            for (int i = 1; i <= 21; ++i) {
                // The device firmware expects the stray comma after plan 15.
                c += Fmt("&motion_push_plan%d=%d%s", i, a[2 + i], i == 15 ? "," : "");
            }
            c += Fmt("&motion_push_plan_enable=%d", a[24]);
            return true;
        }
        case DARVEL_TRANS_RECORD_PLAN: {
            int32_t a[5];
            if (!Ints(data, len, a)) {
                return false;
            }
            // The short form with one plan: a[3] always goes out as record_plan1 and a[4] as the
            // enable flag, 20 bytes in all.
            c =
                Fmt("trans_cmd_string.cgi?cmd=%d&command=%d&mark=%d&record_plan1=%d&"
                    "record_plan_enable=%d",
                    a[0], a[1], a[2], a[3], a[4]);
            return true;
        }
        case DARVEL_TRANS_COMMAND_FIRST: {
            int32_t a[4];
            if (!Ints(data, len, a)) {
                return false;
            }
            // Sixteen bytes; the first three ints mean the same as in the plan requests above, and
            // the fourth is sent as type.
            c = Fmt("trans_cmd_string.cgi?cmd=%d&command=%d&mark=%d&type=%d", a[0], a[1], a[2],
                    a[3]);
            return true;
        }
        case DARVEL_PLAYBACK: {
            DarvelPlaybackRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            // Playback uses the live stream CGI; the file name and offset added to the stream id
            // make it a request for a recording. The id is passed on as given.
            c = Fmt("livestream.cgi?streamid=%d&filename=%s&offset=%d", r.streamId,
                    T(r.fileName).c_str(), r.offset);
            return true;
        }
        case DARVEL_SET_AREA_ALARM_SWITCH: {
            int32_t a[16];
            if (!Ints(data, len, a)) {
                return false;
            }
            c = "set_area_alarm_switch.cgi?";
            // All 16 switches are sent, numbered from 0. As with the alarm times, each piece
            // brings its own trailing "&".
            for (int i = 0; i < 16; ++i) {
                c += Fmt("alarmswitch[%d]=%d&", i, a[i]);
            }
            return true;
        }
        case DARVEL_DELETE_TF_FILES: {
            DarvelTfDeleteRecord r;
            if (!Load(data, len, r)) {
                return false;
            }
            c = "delete_tf_file.cgi?";
            // Every one of the DARVEL_TF_NAMES places is sent, so an unused name appears as an
            // empty value, for instance "&file_3=".
            for (int i = 0; i < DARVEL_TF_NAMES; ++i) {
                c += Fmt("%sfile_%d=%s", i == 0 ? "" : "&", i, T(r.names[i]).c_str());
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Converts calendar fields, read in the local time zone of this machine, to seconds since the
// epoch. A result of -1 means failure, which RangeSeconds turns into a refused request. mktime
// also normalizes fields that are out of range, so month 13 becomes January of the next year and
// is not an error.
time_t CameraCommandTable::LocalSeconds(const DarvelDateTime& t) {
    struct tm tmv {};
    // struct tm counts years from 1900 and months from 0: year 2024 and month 3 become 124 and 2.
    tmv.tm_year = t.year - 1900;
    tmv.tm_mon = t.month - 1;
    tmv.tm_mday = t.day;
    tmv.tm_hour = t.hour;
    tmv.tm_min = t.minute;
    tmv.tm_sec = t.second;
    // Zero tells mktime to read the fields as standard time, whatever the season.
    tmv.tm_isdst = 0;
    return mktime(&tmv);
}

// Names the requests whose own text already has parameters called user and pwd. The text from
// BuildCgi does not depend on this answer; it is for the code that completes the request.
bool CameraCommandTable::UsesShortLogin(int type) {
    return type == DARVEL_SET_DDNS || type == DARVEL_SET_FTP || type == DARVEL_SET_MAIL;
}

// Separate from BuildCgi, which has no case for DARVEL_RECORD_PAGE. It uses the same CGI name as
// the search but sends only the page index and size, without dates. On refusal the string keeps
// its old content, whereas BuildCgi leaves it empty.
bool CameraCommandTable::BuildRecordPageCgi(const void* data, size_t len, std::string& cgi) {
    DarvelRecordPage r;
    if (!Load(data, len, r)) {
        return false;
    }
    cgi = Fmt("get_record_file.cgi?PageIndex=%d&PageSize=%d", r.pageIndex, r.pageSize);
    return true;
}

bool CameraCommandTable::BuildCgi(int type, const void* data, size_t len, std::string& cgi) {
    // The builders assign the string only after their checks have passed, so clearing it here
    // guarantees that a refused request leaves it empty.
    cgi.clear();
    // Requests without parameters are settled first and never look at data, so null with length 0
    // is fine for them.
    if (Bare(type, cgi)) {
        return true;
    }
    // BuildMore runs only if the first chain returned false. A new type needs a case in one of the
    // builders, or a table entry if it has no parameters; otherwise it is refused here.
    return BuildNetworkEtc(type, data, len, cgi) || BuildMore(type, data, len, cgi);
}

}  // namespace vantor::darvel
