// One descriptor table per parameter record of the camera library (darvel_records.h) and the
// recorder library (morsk_records.h): each field's name, byte offset, kind and width. The
// command line's record printer and the client's settings pages both read their layouts from
// here, so a field's place in its record is written down once.
//
// Names are the command line's (scripts read its "name = value" lines, so they stay as they
// are); a field the command line never listed is kept with listed = false.
//
// Thread: any (constant tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::records {

enum class FieldType : uint8_t {
    kText,      // NUL-terminated bytes in a fixed field of `width` bytes
    kInt,       // 32-bit little-endian int (width 4)
    kSchedule,  // 21 ints: day d (sunday 0) part p at [d * 3 + p]; width 84
};

struct FieldDesc {
    const char* name;
    size_t offset;
    size_t width;  // of one element
    FieldType type;
    // More than 1: `count` elements `width` apart, named name + index (from 0) + suffix.
    int count = 1;
    const char* suffix = "";
    bool listed = true;  // false: the command line neither prints nor sets it
};

struct RecordDesc {
    const char* name;  // the command line's name
    int get_type;      // 0: nothing to ask for
    int set_type;      // 0: read-only
    size_t size;
    std::span<const FieldDesc> fields;
    // More than 1: the fields repeat `repeat` times `stride` bytes apart, each run's names
    // prefixed with prefix + index + "_".
    int repeat = 1;
    size_t stride = 0;
    const char* prefix = "";
};

namespace detail {
// Not constexpr: a lookup of a name the table lacks stops the compilation where it is used in
// a constant expression.
[[noreturn]] inline void NoSuchField() {
    std::abort();
}
}  // namespace detail

// The field of this name; element `index` of an array field.
constexpr FieldDesc Field(std::span<const FieldDesc> fields, std::string_view name) {
    for (const FieldDesc& f : fields) {
        if (name == f.name) {
            return f;
        }
    }
    detail::NoSuchField();
}
constexpr size_t Offset(std::span<const FieldDesc> fields, std::string_view name, int index = 0) {
    const FieldDesc f = Field(fields, name);
    if (index < 0 || index >= f.count) {
        detail::NoSuchField();
    }
    return f.offset + f.width * static_cast<size_t>(index);
}
constexpr size_t Width(std::span<const FieldDesc> fields, std::string_view name) {
    return Field(fields, name).width;
}

// ---- camera library ----

inline constexpr FieldDesc kDarvelNetwork[] = {
    {"ip", offsetof(DarvelNetworkRecord, ip), sizeof(DarvelNetworkRecord::ip), FieldType::kText},
    {"mask", offsetof(DarvelNetworkRecord, mask), sizeof(DarvelNetworkRecord::mask),
     FieldType::kText},
    {"gateway", offsetof(DarvelNetworkRecord, gateway), sizeof(DarvelNetworkRecord::gateway),
     FieldType::kText},
    {"dns1", offsetof(DarvelNetworkRecord, dns1), sizeof(DarvelNetworkRecord::dns1),
     FieldType::kText},
    {"dns2", offsetof(DarvelNetworkRecord, dns2), sizeof(DarvelNetworkRecord::dns2),
     FieldType::kText},
    {"dhcp", offsetof(DarvelNetworkRecord, dhcp), 4, FieldType::kInt},
    {"port", offsetof(DarvelNetworkRecord, port), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelUsers[] = {
    {"user1", offsetof(DarvelUsersRecord, user1), sizeof(DarvelUsersRecord::user1),
     FieldType::kText},
    {"pwd1", offsetof(DarvelUsersRecord, pwd1), sizeof(DarvelUsersRecord::pwd1), FieldType::kText},
    {"user2", offsetof(DarvelUsersRecord, user2), sizeof(DarvelUsersRecord::user2),
     FieldType::kText},
    {"pwd2", offsetof(DarvelUsersRecord, pwd2), sizeof(DarvelUsersRecord::pwd2), FieldType::kText},
    {"user3", offsetof(DarvelUsersRecord, user3), sizeof(DarvelUsersRecord::user3),
     FieldType::kText},
    {"pwd3", offsetof(DarvelUsersRecord, pwd3), sizeof(DarvelUsersRecord::pwd3), FieldType::kText},
};
inline constexpr FieldDesc kDarvelDdns[] = {
    {"service", offsetof(DarvelDdnsRecord, service), 4, FieldType::kInt},
    {"user", offsetof(DarvelDdnsRecord, user), sizeof(DarvelDdnsRecord::user), FieldType::kText},
    {"pwd", offsetof(DarvelDdnsRecord, pwd), sizeof(DarvelDdnsRecord::pwd), FieldType::kText},
    {"host", offsetof(DarvelDdnsRecord, host), sizeof(DarvelDdnsRecord::host), FieldType::kText},
    {"proxy_svr", offsetof(DarvelDdnsRecord, proxySvr), sizeof(DarvelDdnsRecord::proxySvr),
     FieldType::kText},
    {"mode", offsetof(DarvelDdnsRecord, mode), 4, FieldType::kInt},
    {"proxy_port", offsetof(DarvelDdnsRecord, proxyPort), 4, FieldType::kInt},
    {"status", offsetof(DarvelDdnsRecord, status), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelFtp[] = {
    {"svr", offsetof(DarvelFtpRecord, svr), sizeof(DarvelFtpRecord::svr), FieldType::kText},
    {"user", offsetof(DarvelFtpRecord, user), sizeof(DarvelFtpRecord::user), FieldType::kText},
    {"pwd", offsetof(DarvelFtpRecord, pwd), sizeof(DarvelFtpRecord::pwd), FieldType::kText},
    {"dir", offsetof(DarvelFtpRecord, dir), sizeof(DarvelFtpRecord::dir), FieldType::kText},
    {"port", offsetof(DarvelFtpRecord, port), 4, FieldType::kInt},
    {"mode", offsetof(DarvelFtpRecord, mode), 4, FieldType::kInt},
    {"upload_interval", offsetof(DarvelFtpRecord, uploadInterval), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelMail[] = {
    {"svr", offsetof(DarvelMailRecord, svr), sizeof(DarvelMailRecord::svr), FieldType::kText},
    {"user", offsetof(DarvelMailRecord, user), sizeof(DarvelMailRecord::user), FieldType::kText},
    {"pwd", offsetof(DarvelMailRecord, pwd), sizeof(DarvelMailRecord::pwd), FieldType::kText},
    {"sender", offsetof(DarvelMailRecord, sender), sizeof(DarvelMailRecord::sender),
     FieldType::kText},
    {"receiver1", offsetof(DarvelMailRecord, receiver) + 0, 64, FieldType::kText},
    {"receiver2", offsetof(DarvelMailRecord, receiver) + 64, 64, FieldType::kText},
    {"receiver3", offsetof(DarvelMailRecord, receiver) + 128, 64, FieldType::kText},
    {"receiver4", offsetof(DarvelMailRecord, receiver) + 192, 64, FieldType::kText},
    {"port", offsetof(DarvelMailRecord, port), 4, FieldType::kInt},
    {"ssl", offsetof(DarvelMailRecord, ssl), 4, FieldType::kInt},
    {"smtpupload", offsetof(DarvelMailRecord, smtpUpload), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelMisc[] = {
    {"led_mode", offsetof(DarvelMiscRecord, ledMode), 4, FieldType::kInt},
    {"ptz_center_onstart", offsetof(DarvelMiscRecord, ptzCenterOnStart), 4, FieldType::kInt},
    {"ptz_run_times", offsetof(DarvelMiscRecord, ptzRunTimes), 4, FieldType::kInt},
    {"patrol_rate", offsetof(DarvelMiscRecord, patrolRate), 4, FieldType::kInt},
    {"patrol_up_rate", offsetof(DarvelMiscRecord, patrolUpRate), 4, FieldType::kInt},
    {"patrol_down_rate", offsetof(DarvelMiscRecord, patrolDownRate), 4, FieldType::kInt},
    {"patrol_left_rate", offsetof(DarvelMiscRecord, patrolLeftRate), 4, FieldType::kInt},
    {"patrol_right_rate", offsetof(DarvelMiscRecord, patrolRightRate), 4, FieldType::kInt},
    {"disppreset", offsetof(DarvelMiscRecord, dispPreset), 4, FieldType::kInt},
    {"preset_onstart", offsetof(DarvelMiscRecord, presetOnStart), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelWifi[] = {
    {"enable", offsetof(DarvelWifiRecord, enable), 4, FieldType::kInt},
    {"ssid", offsetof(DarvelWifiRecord, ssid), sizeof(DarvelWifiRecord::ssid), FieldType::kText},
    {"channel", offsetof(DarvelWifiRecord, channel), 4, FieldType::kInt},
    {"mode", offsetof(DarvelWifiRecord, mode), 4, FieldType::kInt},
    {"authtype", offsetof(DarvelWifiRecord, authType), 4, FieldType::kInt},
    {"encrypt", offsetof(DarvelWifiRecord, encrypt), 4, FieldType::kInt},
    {"keyformat", offsetof(DarvelWifiRecord, keyFormat), 4, FieldType::kInt},
    {"defkey", offsetof(DarvelWifiRecord, defKey), 4, FieldType::kInt},
    {"key1", offsetof(DarvelWifiRecord, key) + 0, 128, FieldType::kText},
    {"key2", offsetof(DarvelWifiRecord, key) + 128, 128, FieldType::kText},
    {"key3", offsetof(DarvelWifiRecord, key) + 256, 128, FieldType::kText},
    {"key4", offsetof(DarvelWifiRecord, key) + 384, 128, FieldType::kText},
    {"keybits", offsetof(DarvelWifiRecord, keyBits), 4, FieldType::kInt, 4, "", false},
    {"wpa_psk", offsetof(DarvelWifiRecord, wpaPsk), sizeof(DarvelWifiRecord::wpaPsk),
     FieldType::kText},
};
inline constexpr FieldDesc kDarvelDateTime[] = {
    {"now", offsetof(DarvelDateTimeRecord, now), 4, FieldType::kInt},
    {"tz", offsetof(DarvelDateTimeRecord, tz), 4, FieldType::kInt},
    {"ntp_enable", offsetof(DarvelDateTimeRecord, ntpEnable), 4, FieldType::kInt},
    {"ntp_svr", offsetof(DarvelDateTimeRecord, ntpSvr), sizeof(DarvelDateTimeRecord::ntpSvr),
     FieldType::kText},
    {"dst_enable", offsetof(DarvelDateTimeRecord, dstEnable), 4, FieldType::kInt},
    {"dst_time", offsetof(DarvelDateTimeRecord, dstTime), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelAlarm[] = {
    {"motion_armed", offsetof(DarvelAlarmRecord, motionArmed), 4, FieldType::kInt},
    {"motion_sensitivity", offsetof(DarvelAlarmRecord, motionSensitivity), 4, FieldType::kInt},
    {"input_armed", offsetof(DarvelAlarmRecord, inputArmed), 4, FieldType::kInt},
    {"ioin_level", offsetof(DarvelAlarmRecord, ioinLevel), 4, FieldType::kInt},
    {"iolinkage", offsetof(DarvelAlarmRecord, ioLinkage), 4, FieldType::kInt},
    {"ioout_level", offsetof(DarvelAlarmRecord, iooutLevel), 4, FieldType::kInt},
    {"preset", offsetof(DarvelAlarmRecord, presetSit), 4, FieldType::kInt},
    {"mail", offsetof(DarvelAlarmRecord, mail), 4, FieldType::kInt},
    {"record", offsetof(DarvelAlarmRecord, record), 4, FieldType::kInt},
    {"upload_interval", offsetof(DarvelAlarmRecord, uploadInterval), 4, FieldType::kInt},
    {"schedule_enable", offsetof(DarvelAlarmRecord, scheduleEnable), 4, FieldType::kInt},
    {"snapshot", offsetof(DarvelAlarmRecord, reserved), 4, FieldType::kInt, 1, "", false},
    {"schedule", offsetof(DarvelAlarmRecord, schedule), 84, FieldType::kSchedule, 1, "", false},
    {"audio", offsetof(DarvelAlarmRecord, audio), 4, FieldType::kInt},
    {"temperature", offsetof(DarvelAlarmRecord, temperature), 4, FieldType::kInt},
    {"pirenable", offsetof(DarvelAlarmRecord, pirEnable), 4, FieldType::kInt},
    {"call_sound", offsetof(DarvelAlarmRecord, callSound), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelRecordSchedule[] = {
    {"cover", offsetof(DarvelRecordScheduleRecord, coverEnable), 4, FieldType::kInt},
    {"timer", offsetof(DarvelRecordScheduleRecord, timer), 4, FieldType::kInt},
    {"time_enable", offsetof(DarvelRecordScheduleRecord, timeEnable), 4, FieldType::kInt},
    {"schedule", offsetof(DarvelRecordScheduleRecord, schedule), 84, FieldType::kSchedule, 1, "",
     false},
    {"sd_status", offsetof(DarvelRecordScheduleRecord, sdStatus), 4, FieldType::kInt},
    {"sdtotal", offsetof(DarvelRecordScheduleRecord, sdTotal), 4, FieldType::kInt},
    {"sdfree", offsetof(DarvelRecordScheduleRecord, sdFree), 4, FieldType::kInt},
    {"audio", offsetof(DarvelRecordScheduleRecord, audio), 4, FieldType::kInt},
    {"stream", offsetof(DarvelRecordScheduleRecord, stream), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelCamera[] = {
    {"resolution", offsetof(DarvelCameraParamsRecord, resolution), 4, FieldType::kInt},
    {"bright", offsetof(DarvelCameraParamsRecord, bright), 4, FieldType::kInt},
    {"contrast", offsetof(DarvelCameraParamsRecord, contrast), 4, FieldType::kInt},
    {"hue", offsetof(DarvelCameraParamsRecord, hue), 4, FieldType::kInt},
    {"saturation", offsetof(DarvelCameraParamsRecord, saturation), 4, FieldType::kInt},
    {"flip", offsetof(DarvelCameraParamsRecord, flip), 4, FieldType::kInt},
    {"mode", offsetof(DarvelCameraParamsRecord, mode), 4, FieldType::kInt},
    {"enc_framerate", offsetof(DarvelCameraParamsRecord, encFramerate), 4, FieldType::kInt},
    {"enc_bitrate", offsetof(DarvelCameraParamsRecord, encBitrate), 4, FieldType::kInt},
    {"ircut", offsetof(DarvelCameraParamsRecord, ircut), 4, FieldType::kInt},
    {"involume", offsetof(DarvelCameraParamsRecord, inVolume), 4, FieldType::kInt},
    {"outvolume", offsetof(DarvelCameraParamsRecord, outVolume), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelStatus[] = {
    {"sys_ver", offsetof(DarvelStatusRecord, sysVer), sizeof(DarvelStatusRecord::sysVer),
     FieldType::kText},
    {"alias", offsetof(DarvelStatusRecord, alias), sizeof(DarvelStatusRecord::alias),
     FieldType::kText},
    {"deviceid", offsetof(DarvelStatusRecord, deviceId), sizeof(DarvelStatusRecord::deviceId),
     FieldType::kText},
    {"alarm_status", offsetof(DarvelStatusRecord, alarmStatus), 4, FieldType::kInt},
    {"sdstatus", offsetof(DarvelStatusRecord, sdStatus), 4, FieldType::kInt},
    {"sdtotal", offsetof(DarvelStatusRecord, sdTotal), 4, FieldType::kInt},
    {"sdfree", offsetof(DarvelStatusRecord, sdFree), 4, FieldType::kInt},
    {"mac", offsetof(DarvelStatusRecord, mac), sizeof(DarvelStatusRecord::mac), FieldType::kText},
    {"wifimac", offsetof(DarvelStatusRecord, wifiMac), sizeof(DarvelStatusRecord::wifiMac),
     FieldType::kText},
    {"dns_status", offsetof(DarvelStatusRecord, dnsStatus), 4, FieldType::kInt},
    {"upnp_status", offsetof(DarvelStatusRecord, upnpStatus), 4, FieldType::kInt},
    {"batcapacity", offsetof(DarvelStatusRecord, batCapacity), 4, FieldType::kInt},
    {"mcuversion", offsetof(DarvelStatusRecord, mcuVersion), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelApWifi[] = {
    {"encrypt", offsetof(DarvelApWifiRecord, encrypt), 4, FieldType::kInt},
    {"port", offsetof(DarvelApWifiRecord, port), 4, FieldType::kInt},
    {"key", offsetof(DarvelApWifiRecord, key), sizeof(DarvelApWifiRecord::key), FieldType::kText},
    {"ssid", offsetof(DarvelApWifiRecord, ssid), sizeof(DarvelApWifiRecord::ssid),
     FieldType::kText},
    {"ipaddr", offsetof(DarvelApWifiRecord, ipAddr), sizeof(DarvelApWifiRecord::ipAddr),
     FieldType::kText},
    {"mask", offsetof(DarvelApWifiRecord, mask), sizeof(DarvelApWifiRecord::mask),
     FieldType::kText},
    {"startip", offsetof(DarvelApWifiRecord, startIp), sizeof(DarvelApWifiRecord::startIp),
     FieldType::kText},
    {"endip", offsetof(DarvelApWifiRecord, endIp), sizeof(DarvelApWifiRecord::endIp),
     FieldType::kText},
};
inline constexpr FieldDesc kDarvelRtsp[] = {
    {"enable", offsetof(DarvelRtspRecord, enable), 4, FieldType::kInt},
    {"port", offsetof(DarvelRtspRecord, port), 4, FieldType::kInt},
    {"user", offsetof(DarvelRtspRecord, user), sizeof(DarvelRtspRecord::user), FieldType::kText},
    {"pwd", offsetof(DarvelRtspRecord, pwd), sizeof(DarvelRtspRecord::pwd), FieldType::kText},
};
inline constexpr FieldDesc kDarvelAlias[] = {
    {"alias", 0, 64, FieldType::kText},
};
inline constexpr FieldDesc kDarvelOnvif[] = {
    {"onvifenable", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelOnlineUsers[] = {
    {"p2pcount", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelSmartRecord[] = {
    {"smart_record", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelBuzzer[] = {
    {"buzzer", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelAlarmSwitch[] = {
    {"alarmswitch", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelP2pUser[] = {
    {"p2pused", 0, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelWebTelnet[] = {
    {"www", 0, 4, FieldType::kInt},
    {"telnet", 4, 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelSmartLight[] = {
    {"light_switch", offsetof(DarvelSmartLightRecord, lightSwitch), 4, FieldType::kInt},
    {"manual_time", offsetof(DarvelSmartLightRecord, manualTime), 4, FieldType::kInt},
    {"auto_time", offsetof(DarvelSmartLightRecord, autoTime), 4, FieldType::kInt},
    {"intensity", offsetof(DarvelSmartLightRecord, intensity), 4, FieldType::kInt},
    {"adc_value", offsetof(DarvelSmartLightRecord, adcValue), 4, FieldType::kInt},
    {"pir_intensity", offsetof(DarvelSmartLightRecord, pirIntensity), 4, FieldType::kInt},
};
inline constexpr FieldDesc kDarvelDoorbellUser[] = {
    {"user", offsetof(DarvelDoorbellUserRecord, user), sizeof(DarvelDoorbellUserRecord::user),
     FieldType::kText},
    {"pwd", offsetof(DarvelDoorbellUserRecord, pwd), sizeof(DarvelDoorbellUserRecord::pwd),
     FieldType::kText},
};
// Every record the command line knows, in the order it lists them.
inline constexpr RecordDesc kDarvelRecords[] = {
    {"network", DARVEL_GET_NETWORK, DARVEL_SET_NETWORK, sizeof(DarvelNetworkRecord),
     kDarvelNetwork},
    {"users", DARVEL_GET_USERS, DARVEL_SET_USERS, sizeof(DarvelUsersRecord), kDarvelUsers},
    {"ddns", DARVEL_GET_DDNS, DARVEL_SET_DDNS, sizeof(DarvelDdnsRecord), kDarvelDdns},
    {"ftp", DARVEL_GET_FTP, DARVEL_SET_FTP, sizeof(DarvelFtpRecord), kDarvelFtp},
    {"mail", DARVEL_GET_MAIL, DARVEL_SET_MAIL, sizeof(DarvelMailRecord), kDarvelMail},
    {"misc", DARVEL_GET_MISC, DARVEL_SET_MISC, sizeof(DarvelMiscRecord), kDarvelMisc},
    {"wifi", DARVEL_GET_WIFI, DARVEL_SET_WIFI, sizeof(DarvelWifiRecord), kDarvelWifi},
    {"datetime", DARVEL_GET_DATETIME, DARVEL_SET_DATETIME, sizeof(DarvelDateTimeRecord),
     kDarvelDateTime},
    {"alarm", DARVEL_GET_ALARM, DARVEL_SET_ALARM, sizeof(DarvelAlarmRecord), kDarvelAlarm},
    {"recordsch", DARVEL_GET_RECORD_SCHEDULE, DARVEL_SET_RECORD_SCHEDULE,
     sizeof(DarvelRecordScheduleRecord), kDarvelRecordSchedule},
    {"camera", DARVEL_GET_CAMERA_PARAMS, 0, sizeof(DarvelCameraParamsRecord), kDarvelCamera},
    {"status", DARVEL_GET_STATUS, 0, sizeof(DarvelStatusRecord), kDarvelStatus},
    {"apwifi", DARVEL_GET_APWIFI, DARVEL_SET_APWIFI, sizeof(DarvelApWifiRecord), kDarvelApWifi},
    {"rtsp", DARVEL_GET_RTSP, DARVEL_SET_RTSP, sizeof(DarvelRtspRecord), kDarvelRtsp},
    {"alias", 0, DARVEL_SET_ALIAS, 64, kDarvelAlias},
    {"onvif", DARVEL_GET_ONVIF, DARVEL_SET_ONVIF, 4, kDarvelOnvif},
    {"onlineusers", DARVEL_GET_ONLINE_USER, 0, 4, kDarvelOnlineUsers},
    {"smartrecord", DARVEL_GET_SMART_RECORD, DARVEL_SET_SMART_RECORD, 4, kDarvelSmartRecord},
    {"buzzer", DARVEL_GET_BUZZER, DARVEL_SET_BUZZER, 4, kDarvelBuzzer},
    {"alarmswitch", DARVEL_GET_ALARM_SWITCH, DARVEL_SET_ALARM_SWITCH, 4, kDarvelAlarmSwitch},
    {"p2puser", DARVEL_GET_P2P_USER, 0, 4, kDarvelP2pUser},
    {"webtelnet", DARVEL_GET_WEB_TELNET, DARVEL_SET_WEB_TELNET, 8, kDarvelWebTelnet},
    {"smartlight", DARVEL_GET_SMART_LIGHT, DARVEL_SET_SMART_LIGHT, sizeof(DarvelSmartLightRecord),
     kDarvelSmartLight},
    {"doorbelluser", DARVEL_GET_DOORBELL_USER, DARVEL_SET_DOORBELL_USER,
     sizeof(DarvelDoorbellUserRecord), kDarvelDoorbellUser},
};

// ---- recorder library ----

inline constexpr FieldDesc kNasStatus[] = {
    {"sys_ver", offsetof(NasStatus, sysVersion), sizeof(NasStatus::sysVersion), FieldType::kText},
    {"deviceid", offsetof(NasStatus, deviceId), sizeof(NasStatus::deviceId), FieldType::kText},
    {"alias", offsetof(NasStatus, alias), sizeof(NasStatus::alias), FieldType::kText},
    {"apssid", offsetof(NasStatus, apSsid), sizeof(NasStatus::apSsid), FieldType::kText},
    {"apencrypt", offsetof(NasStatus, apEncrypt), 4, FieldType::kInt},
    {"externssid", offsetof(NasStatus, externSsid), sizeof(NasStatus::externSsid),
     FieldType::kText},
    {"externsignal", offsetof(NasStatus, externSignal), 4, FieldType::kInt},
    {"externstatus", offsetof(NasStatus, externStatus), 4, FieldType::kInt},
    {"internet", offsetof(NasStatus, internet), 4, FieldType::kInt},
    {"mac", offsetof(NasStatus, mac), sizeof(NasStatus::mac), FieldType::kText},
    {"wifimac", offsetof(NasStatus, wifiMac), sizeof(NasStatus::wifiMac), FieldType::kText},
    {"alarm_status", offsetof(NasStatus, alarmStatus), 4, FieldType::kInt},
    {"p2pstatus", offsetof(NasStatus, p2pStatus), 4, FieldType::kInt},
    {"dns_status", offsetof(NasStatus, dnsStatus), 4, FieldType::kInt},
    {"upnp_status", offsetof(NasStatus, upnpStatus), 4, FieldType::kInt},
    {"externwifi", offsetof(NasStatus, externWifi), 4, FieldType::kInt},
    {"record_sd_status", offsetof(NasStatus, recordSdStatus), 4, FieldType::kInt},
    {"sdtotal", offsetof(NasStatus, sdTotal), 4, FieldType::kInt},
    {"sdfree", offsetof(NasStatus, sdFree), 4, FieldType::kInt},
    {"sdlevel", offsetof(NasStatus, sdLevel), 4, FieldType::kInt},
    {"harddiskstatus", offsetof(NasStatus, hardDiskStatus), 4, FieldType::kInt},
    {"hdpartitionnum", offsetof(NasStatus, hdPartitionNum), 4, FieldType::kInt},
    {"harddisk", offsetof(NasStatus, hardDisk), 4, FieldType::kInt, 16, "status"},
    {"partition", offsetof(NasStatus, partitionSize), 4, FieldType::kInt, 16, "size"},
    {"cam", offsetof(NasStatus, camStatus), 4, FieldType::kInt, 4, "status"},
};
inline constexpr FieldDesc kNasNetwork[] = {
    {"ipaddr", offsetof(NasNetwork, ipAddr), sizeof(NasNetwork::ipAddr), FieldType::kText},
    {"mask", offsetof(NasNetwork, mask), sizeof(NasNetwork::mask), FieldType::kText},
    {"gateway", offsetof(NasNetwork, gateway), sizeof(NasNetwork::gateway), FieldType::kText},
    {"port", offsetof(NasNetwork, httpPort), 4, FieldType::kInt},
    {"rtspport", offsetof(NasNetwork, rtspPort), 4, FieldType::kInt},
    {"dhcp", offsetof(NasNetwork, dhcp), 4, FieldType::kInt},
    {"dns1", offsetof(NasNetwork, dns1), sizeof(NasNetwork::dns1), FieldType::kText},
    {"dns2", offsetof(NasNetwork, dns2), sizeof(NasNetwork::dns2), FieldType::kText},
};
inline constexpr FieldDesc kNasUsers[] = {
    {"user1", offsetof(NasUsers, user1), sizeof(NasUsers::user1), FieldType::kText},
    {"pwd1", offsetof(NasUsers, pwd1), sizeof(NasUsers::pwd1), FieldType::kText},
    {"user2", offsetof(NasUsers, user2), sizeof(NasUsers::user2), FieldType::kText},
    {"pwd2", offsetof(NasUsers, pwd2), sizeof(NasUsers::pwd2), FieldType::kText},
    {"user3", offsetof(NasUsers, user3), sizeof(NasUsers::user3), FieldType::kText},
    {"pwd3", offsetof(NasUsers, pwd3), sizeof(NasUsers::pwd3), FieldType::kText},
};
inline constexpr FieldDesc kNasDdns[] = {
    {"service", offsetof(NasDdns, service), 4, FieldType::kInt},
    {"user", offsetof(NasDdns, user), sizeof(NasDdns::user), FieldType::kText},
    {"pwd", offsetof(NasDdns, pwd), sizeof(NasDdns::pwd), FieldType::kText},
    {"hostname", offsetof(NasDdns, hostName), sizeof(NasDdns::hostName), FieldType::kText},
    {"server", offsetof(NasDdns, server), sizeof(NasDdns::server), FieldType::kText},
    {"port", offsetof(NasDdns, port), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasFtp[] = {
    {"server", offsetof(NasFtp, server), sizeof(NasFtp::server), FieldType::kText},
    {"port", offsetof(NasFtp, port), 4, FieldType::kInt},
    {"user", offsetof(NasFtp, user), sizeof(NasFtp::user), FieldType::kText},
    {"pwd", offsetof(NasFtp, pwd), sizeof(NasFtp::pwd), FieldType::kText},
    {"dir", offsetof(NasFtp, dir), sizeof(NasFtp::dir), FieldType::kText},
    {"mode", offsetof(NasFtp, mode), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasMail[] = {
    {"server", offsetof(NasMail, server), sizeof(NasMail::server), FieldType::kText},
    {"port", offsetof(NasMail, port), 4, FieldType::kInt},
    {"user", offsetof(NasMail, user), sizeof(NasMail::user), FieldType::kText},
    {"pwd", offsetof(NasMail, pwd), sizeof(NasMail::pwd), FieldType::kText},
    {"ssl", offsetof(NasMail, ssl), 4, FieldType::kInt},
    {"sender", offsetof(NasMail, sender), sizeof(NasMail::sender), FieldType::kText},
    {"receiver1", offsetof(NasMail, receiver) + 0, 64, FieldType::kText},
    {"receiver2", offsetof(NasMail, receiver) + 64, 64, FieldType::kText},
    {"receiver3", offsetof(NasMail, receiver) + 128, 64, FieldType::kText},
    {"receiver4", offsetof(NasMail, receiver) + 192, 64, FieldType::kText},
};
inline constexpr FieldDesc kNasWifi[] = {
    {"enable", offsetof(NasWifi, enable), 4, FieldType::kInt},
    {"ssid", offsetof(NasWifi, ssid), sizeof(NasWifi::ssid), FieldType::kText},
    {"channel", offsetof(NasWifi, channel), 4, FieldType::kInt},
    {"mode", offsetof(NasWifi, mode), 4, FieldType::kInt},
    {"encrypt", offsetof(NasWifi, encrypt), 4, FieldType::kInt},
    {"psk", offsetof(NasWifi, psk), sizeof(NasWifi::psk), FieldType::kText},
};
inline constexpr FieldDesc kNasDateTime[] = {
    {"now", offsetof(NasDateTime, now), 4, FieldType::kInt},
    {"tz", offsetof(NasDateTime, tz), 4, FieldType::kInt},
    {"ntp_enable", offsetof(NasDateTime, ntpEnable), 4, FieldType::kInt},
    {"ntp_svr", offsetof(NasDateTime, ntpServer), sizeof(NasDateTime::ntpServer), FieldType::kText},
    {"ntp_interval", offsetof(NasDateTime, ntpInterval), 4, FieldType::kInt},
    {"ntp_sync", offsetof(NasDateTime, ntpSync), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasRecordSchedule[] = {
    {"cover_enable", offsetof(NasRecordSchedule, coverEnable), 4, FieldType::kInt},
    {"time_enable", offsetof(NasRecordSchedule, timeEnable), 4, FieldType::kInt},
    {"audio_enable", offsetof(NasRecordSchedule, audioEnable), 4, FieldType::kInt},
    {"camera", offsetof(NasRecordSchedule, camera), 4, FieldType::kInt, 4},
    {"motion", offsetof(NasRecordSchedule, cameraMotion), 4, FieldType::kInt},
    {"gpio", offsetof(NasRecordSchedule, cameraGpio), 4, FieldType::kInt},
    {"time_schedule_enable", offsetof(NasRecordSchedule, timeScheduleEnable), 4, FieldType::kInt},
    {"schedule", offsetof(NasRecordSchedule, schedule), 84, FieldType::kSchedule},
};
inline constexpr FieldDesc kNasApWifi[] = {
    {"enable", offsetof(NasApWifi, enable), 4, FieldType::kInt},
    {"encrypt", offsetof(NasApWifi, encrypt), 4, FieldType::kInt},
    {"ssid", offsetof(NasApWifi, ssid), sizeof(NasApWifi::ssid), FieldType::kText},
    {"psk", offsetof(NasApWifi, psk), sizeof(NasApWifi::psk), FieldType::kText},
    {"channel", offsetof(NasApWifi, channel), 4, FieldType::kInt},
    {"ipaddr", offsetof(NasApWifi, ipAddr), sizeof(NasApWifi::ipAddr), FieldType::kText},
    {"mask", offsetof(NasApWifi, mask), sizeof(NasApWifi::mask), FieldType::kText},
    {"mode", offsetof(NasApWifi, mode), 4, FieldType::kInt},
    {"startip", offsetof(NasApWifi, startIp), sizeof(NasApWifi::startIp), FieldType::kText},
    {"endip", offsetof(NasApWifi, endIp), sizeof(NasApWifi::endIp), FieldType::kText},
};
inline constexpr FieldDesc kNasCamera[] = {
    {"alias", offsetof(NasCamera, alias), sizeof(NasCamera::alias), FieldType::kText},
    {"deviceid", offsetof(NasCamera, deviceId), sizeof(NasCamera::deviceId), FieldType::kText},
    {"mac", offsetof(NasCamera, mac), sizeof(NasCamera::mac), FieldType::kText},
    {"user", offsetof(NasCamera, user), sizeof(NasCamera::user), FieldType::kText},
    {"pwd", offsetof(NasCamera, pwd), sizeof(NasCamera::pwd), FieldType::kText},
    {"host", offsetof(NasCamera, host), sizeof(NasCamera::host), FieldType::kText},
    {"port", offsetof(NasCamera, port), 4, FieldType::kInt},
    {"dhcp", offsetof(NasCamera, dhcp), 4, FieldType::kInt},
    {"streamid", offsetof(NasCamera, streamId), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasPppoe[] = {
    {"enable", offsetof(NasPppoe, enable), 4, FieldType::kInt},
    {"user", offsetof(NasPppoe, user), sizeof(NasPppoe::user), FieldType::kText},
    {"pwd", offsetof(NasPppoe, pwd), sizeof(NasPppoe::pwd), FieldType::kText},
};
inline constexpr FieldDesc kNasPnpServer[] = {
    {"server", offsetof(NasPnpServer, server), sizeof(NasPnpServer::server), FieldType::kText},
    {"port", offsetof(NasPnpServer, port), 4, FieldType::kInt},
    {"user", offsetof(NasPnpServer, user), sizeof(NasPnpServer::user), FieldType::kText},
    {"pwd", offsetof(NasPnpServer, pwd), sizeof(NasPnpServer::pwd), FieldType::kText},
};
inline constexpr FieldDesc kNasAlarm[] = {
    {"schedule_enable", offsetof(NasAlarm, scheduleEnable), 4, FieldType::kInt},
    {"cameraenable", offsetof(NasAlarm, cameraEnable), 4, FieldType::kInt, 4},
    {"smoke", offsetof(NasAlarm, smoke), 4, FieldType::kInt},
    {"pir", offsetof(NasAlarm, pir), 4, FieldType::kInt},
    {"irc", offsetof(NasAlarm, irc), 4, FieldType::kInt},
    {"doorsensor", offsetof(NasAlarm, doorSensor), 4, FieldType::kInt},
    {"gas", offsetof(NasAlarm, gas), 4, FieldType::kInt},
    {"input_armed", offsetof(NasAlarm, inputArmed), 4, FieldType::kInt},
    {"preset_sit", offsetof(NasAlarm, presetSit), 4, FieldType::kInt},
    {"input_level", offsetof(NasAlarm, inputLevel), 4, FieldType::kInt},
    {"linkage_enable", offsetof(NasAlarm, linkageEnable), 4, FieldType::kInt},
    {"output_level", offsetof(NasAlarm, outputLevel), 4, FieldType::kInt},
    {"mail", offsetof(NasAlarm, mail), 4, FieldType::kInt},
    {"upload_interval", offsetof(NasAlarm, uploadInterval), 4, FieldType::kInt},
    {"schedule", offsetof(NasAlarm, schedule), 84, FieldType::kSchedule},
};
inline constexpr FieldDesc kNasFactory[] = {
    {"user", offsetof(NasFactory, user), sizeof(NasFactory::user), FieldType::kText},
    {"status", offsetof(NasFactory, status), 4, FieldType::kInt},
    {"server", offsetof(NasFactory, server), sizeof(NasFactory::server), FieldType::kText},
    {"port", offsetof(NasFactory, port), 4, FieldType::kInt},
    {"passwd", offsetof(NasFactory, passwd), sizeof(NasFactory::passwd), FieldType::kText},
    {"mode", offsetof(NasFactory, mode), 4, FieldType::kInt},
    {"index", offsetof(NasFactory, index), 4, FieldType::kInt},
    {"heartbeat", offsetof(NasFactory, heartbeat), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasAppVersion[] = {
    {"version", offsetof(NasAppVersion, version), sizeof(NasAppVersion::version), FieldType::kText},
};
inline constexpr FieldDesc kNasPlugRelay[] = {
    {"status", offsetof(NasPlugRelay, status), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasPlugDelay[] = {
    {"enable", offsetof(NasPlugDelay, enable), 4, FieldType::kInt},
    {"minutes", offsetof(NasPlugDelay, minutes), 4, FieldType::kInt},
};
inline constexpr FieldDesc kNasPlugKey[] = {
    {"key", offsetof(NasPlugKey, key), sizeof(NasPlugKey::key), FieldType::kText},
};

// Every recorder record the command line knows, in the order it lists them. The camera record
// holds four channel entries, named cam0_ to cam3_.
inline constexpr RecordDesc kNasRecords[] = {
    {"status", NAS_GET_STATUS, 0, sizeof(NasStatus), kNasStatus},
    {"network", NAS_GET_NETWORK, NAS_SET_NETWORK, sizeof(NasNetwork), kNasNetwork},
    {"users", NAS_GET_USERS, NAS_SET_USERS, sizeof(NasUsers), kNasUsers},
    {"ddns", NAS_GET_DDNS, NAS_SET_DDNS, sizeof(NasDdns), kNasDdns},
    {"ftp", NAS_GET_FTP, NAS_SET_FTP, sizeof(NasFtp), kNasFtp},
    {"mail", NAS_GET_MAIL, NAS_SET_MAIL, sizeof(NasMail), kNasMail},
    {"wifi", NAS_GET_WIFI, NAS_SET_WIFI, sizeof(NasWifi), kNasWifi},
    {"datetime", NAS_GET_DATETIME, NAS_SET_DATETIME, sizeof(NasDateTime), kNasDateTime},
    {"recordsch", NAS_GET_RECORD_SCHEDULE, NAS_SET_RECORD_SCHEDULE, sizeof(NasRecordSchedule),
     kNasRecordSchedule},
    {"apwifi", NAS_GET_APWIFI, NAS_SET_APWIFI, sizeof(NasApWifi), kNasApWifi},
    {"camera", NAS_GET_CAMERA, NAS_SET_CAMERA, sizeof(NasCameras), kNasCamera, 4, sizeof(NasCamera),
     "cam"},
    {"pppoe", NAS_GET_PPPOE, NAS_SET_PPPOE, sizeof(NasPppoe), kNasPppoe},
    {"pnp", NAS_GET_PNP_SERVER, NAS_SET_PNP_SERVER, sizeof(NasPnpServer), kNasPnpServer},
    {"alarm", NAS_GET_ALARM, NAS_SET_ALARM, sizeof(NasAlarm), kNasAlarm},
    {"factory", NAS_GET_FACTORY, 0, sizeof(NasFactory), kNasFactory},
    {"appversion", NAS_GET_APP_VERSION, 0, sizeof(NasAppVersion), kNasAppVersion},
    {"plugrelay", NAS_GET_PLUG_RELAY, NAS_SET_PLUG_RELAY, sizeof(NasPlugRelay), kNasPlugRelay},
    {"plugdelay", NAS_GET_PLUG_DELAY, NAS_SET_PLUG_DELAY, sizeof(NasPlugDelay), kNasPlugDelay},
    {"plugkey", NAS_GET_PLUG_KEY, NAS_SET_PLUG_KEY, sizeof(NasPlugKey), kNasPlugKey},
};

}  // namespace vantor::records
