#include "SettingsPageTable.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "client/core/ClientTexts.h"
#include "client/devices/ClientMessages.h"
#include "darvel_records.h"
#include "morsk_records.h"
#include "record_fields.h"

namespace vantor::client {

namespace {

using L = LangTag;

constexpr Caption T(LangTag tag, int entry) {
    return Caption{tag, entry, nullptr};
}
constexpr Caption Fixed(const char* text) {
    return Caption{LangTag::DevClientText, -1, text};
}

// A field's byte offset and width in its record, from the record's descriptor table (element i
// of an array field); a name the table lacks does not compile.
#define AT(table, name)                                      \
    static_cast<int>(records::Offset(records::table, name)), \
        static_cast<int>(records::Width(records::table, name))
#define AT_N(table, name, i)                                    \
    static_cast<int>(records::Offset(records::table, name, i)), \
        static_cast<int>(records::Width(records::table, name))

// ---- shared choice lists ----

constexpr int32_t kZeroOne[] = {0, 1};
// These captions have no value list, so the position is the stored number: NONE 0, SSL 1, TLS 2.
// Moving an entry would change what the device is told.
constexpr Caption kMailSecurity[] = {Fixed("NONE"), Fixed("SSL"), Fixed("TLS")};
// Stored by position as well: PORT is 0 and PASV is 1.
constexpr Caption kFtpMode[] = {Fixed("PORT"), Fixed("PASV")};
// The stored numbers have gaps, so a list is needed: the third choice is written as 20, not 2. It
// runs in step with kDdnsServiceNames; add to both, or captions and values drift apart.
constexpr int32_t kDdnsServices[] = {0, 2, 20};
constexpr Caption kDdnsServiceNames[] = {T(L::DevParamDdns, 1), Fixed("DynDNS"), Fixed("No-IP")};
// Starts at 1, so choice 0 is written as 1.
constexpr int32_t kDdnsModes[] = {1, 2};
constexpr Caption kDdnsModeNames[] = {Fixed("1"), Fixed("2")};
// Used for the input and output levels of both device kinds; the first caption is stored as 0, the
// second as 1.
constexpr Caption kLowHigh[] = {T(L::DevParamAlram, 14), T(L::DevParamAlram, 15)};
constexpr Caption kWifiType[] = {Fixed("Infra"), Fixed("Adhoc")};
// Six captions stored as 0 to 5 by position; WPA2-PSK Personal(AES) is 4. The camera and recorder
// pages share the list, so a change here touches both.
constexpr Caption kWifiSecurity[] = {
    T(L::DevClientText, kTextSettingsNone), Fixed("WEP"),
    Fixed("WPA-PSK Personal(AES)"),         Fixed("WPA-PSK Personal(TKIP)"),
    Fixed("WPA2-PSK Personal(AES)"),        Fixed("WPA2-PSK Personal(TKIP)")};
constexpr Caption kWifiAuth[] = {T(L::DevClientText, kTextSettingsOpenSystem),
                                 T(L::DevClientText, kTextSettingsSharedKey)};
constexpr Caption kKeyFormat[] = {T(L::DevClientText, kTextSettingsHex),
                                  T(L::DevClientText, kTextSettingsAscii)};
// The record gets the position, not the bit count: 128bits is written as 1.
constexpr Caption kKeyBits[] = {Fixed("64bits"), Fixed("128bits")};
constexpr Caption kStreams[] = {T(L::DevParamSD, 16), T(L::DevParamSD, 17)};
// The caption for none comes first, so each numbered sound is stored under the number it shows.
constexpr Caption kAlarmSounds[] = {T(L::DevClientText, kTextSettingsNone), Fixed("1"), Fixed("2"),
                                    Fixed("3")};

// ---- information ----

// States the device reports, shown as texts: storage has three (none, ready, recording), the
// others two, reported as 1 and 0 by cameras and as 1 and 255 by recorders.
constexpr int32_t kStorageValues[] = {0, 1, 2};
constexpr Caption kStorageStates[] = {T(L::DevParamInfo, 13), T(L::DevParamInfo, 14),
                                      T(L::DevParamInfo, 15)};
constexpr int32_t kCameraOnOff[] = {1, 0};
constexpr int32_t kNasOnOff[] = {1, 255};
constexpr Caption kLinkStates[] = {T(L::DevParamInfo, 16), T(L::DevParamInfo, 17)};
constexpr Caption kAlarmStates[] = {T(L::DevParamInfo, 18), T(L::DevParamInfo, 19)};

constexpr FieldLayout kInfoCamera[] = {
    {"sys_ver", FieldKind::kReadOnlyText, AT(kDarvelStatus, "sys_ver"), T(L::DevParamInfo, 0)},
    {"device_id", FieldKind::kReadOnlyText, AT(kDarvelStatus, "deviceid"), T(L::DevParamInfo, 2)},
    // The alias write record holds 64 bytes although the status record shows 96.
    {"alias", FieldKind::kAlias, static_cast<int>(records::Offset(records::kDarvelStatus, "alias")),
     static_cast<int>(records::Width(records::kDarvelAlias, "alias")), T(L::DevParamInfo, 1)},
    {"alarm_status", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "alarm_status"),
     T(L::DevParamInfo, 3), 0, 0, kCameraOnOff, kAlarmStates},
    {"sd_status", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "sdstatus"), T(L::DevParamInfo, 4), 0,
     0, kStorageValues, kStorageStates},
    {"sd_total", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "sdtotal"), T(L::DevParamInfo, 5)},
    {"sd_free", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "sdfree"), T(L::DevParamInfo, 6)},
    {"mac", FieldKind::kReadOnlyText, AT(kDarvelStatus, "mac"), T(L::DevParamInfo, 7)},
    {"wifi_mac", FieldKind::kReadOnlyText, AT(kDarvelStatus, "wifimac"), T(L::DevParamInfo, 8)},
    {"dns_status", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "dns_status"), T(L::DevParamInfo, 9),
     0, 0, kCameraOnOff, kLinkStates},
    {"upnp_status", FieldKind::kReadOnlyInt, AT(kDarvelStatus, "upnp_status"),
     T(L::DevParamInfo, 10), 0, 0, kCameraOnOff, kLinkStates},
};
constexpr FieldLayout kInfoNas[] = {
    {"sys_ver", FieldKind::kReadOnlyText, AT(kNasStatus, "sys_ver"), T(L::DevParamInfo, 0)},
    {"device_id", FieldKind::kReadOnlyText, AT(kNasStatus, "deviceid"), T(L::DevParamInfo, 2)},
    {"alias", FieldKind::kAlias, AT(kNasStatus, "alias"), T(L::DevParamInfo, 1)},
    {"alarm_status", FieldKind::kReadOnlyInt, AT(kNasStatus, "alarm_status"), T(L::DevParamInfo, 3),
     0, 0, kNasOnOff, kAlarmStates},
    {"disk_status", FieldKind::kReadOnlyInt, AT(kNasStatus, "harddiskstatus"),
     T(L::DevParamInfo, 12), 0, 0, kStorageValues, kStorageStates},
    {"sd_total", FieldKind::kReadOnlyInt, AT(kNasStatus, "sdtotal"), T(L::DevParamInfo, 5)},
    {"sd_free", FieldKind::kReadOnlyInt, AT(kNasStatus, "sdfree"), T(L::DevParamInfo, 6)},
    {"mac", FieldKind::kReadOnlyText, AT(kNasStatus, "mac"), T(L::DevParamInfo, 7)},
    {"wifi_mac", FieldKind::kReadOnlyText, AT(kNasStatus, "wifimac"), T(L::DevParamInfo, 8)},
    {"p2p_status", FieldKind::kReadOnlyInt, AT(kNasStatus, "p2pstatus"), T(L::DevParamInfo, 11), 0,
     0, kNasOnOff, kLinkStates},
    {"dns_status", FieldKind::kReadOnlyInt, AT(kNasStatus, "dns_status"), T(L::DevParamInfo, 9), 0,
     0, kNasOnOff, kLinkStates},
    {"upnp_status", FieldKind::kReadOnlyInt, AT(kNasStatus, "upnp_status"), T(L::DevParamInfo, 10),
     0, 0, kNasOnOff, kLinkStates},
};

// ---- time (both libraries lay the first fields out alike) ----

constexpr FieldLayout kTimeCamera[] = {
    {"tz", FieldKind::kZone, AT(kDarvelDateTime, "tz"), T(L::DevParamTime, 1)},
    {"ntp_enable", FieldKind::kCheck, AT(kDarvelDateTime, "ntp_enable"), T(L::DevParamTime, 2)},
    {"ntp_svr", FieldKind::kText, AT(kDarvelDateTime, "ntp_svr"), T(L::DevParamTime, 3)},
};
constexpr FieldLayout kTimeNas[] = {
    {"tz", FieldKind::kZone, AT(kNasDateTime, "tz"), T(L::DevParamTime, 1)},
    {"ntp_enable", FieldKind::kCheck, AT(kNasDateTime, "ntp_enable"), T(L::DevParamTime, 2)},
    {"ntp_svr", FieldKind::kText, AT(kNasDateTime, "ntp_svr"), T(L::DevParamTime, 3)},
};

// ---- network ----

constexpr FieldLayout kNetCamera[] = {
    {"dhcp", FieldKind::kCheck, AT(kDarvelNetwork, "dhcp"), T(L::DevParamNetwork, 0)},
    {"ip", FieldKind::kAddress, AT(kDarvelNetwork, "ip"), T(L::DevParamNetwork, 1)},
    {"mask", FieldKind::kAddress, AT(kDarvelNetwork, "mask"), T(L::DevParamNetwork, 2)},
    {"gateway", FieldKind::kAddress, AT(kDarvelNetwork, "gateway"), T(L::DevParamNetwork, 3)},
    {"dns1", FieldKind::kAddress, AT(kDarvelNetwork, "dns1"), T(L::DevParamNetwork, 4)},
    {"dns2", FieldKind::kAddress, AT(kDarvelNetwork, "dns2"), T(L::DevParamNetwork, 5)},
    {"port", FieldKind::kPort, AT(kDarvelNetwork, "port"), T(L::DevParamNetwork, 6)},
};
constexpr FieldLayout kNetNas[] = {
    {"dhcp", FieldKind::kCheck, AT(kNasNetwork, "dhcp"), T(L::DevParamNetwork, 0)},
    {"ip", FieldKind::kAddress, AT(kNasNetwork, "ipaddr"), T(L::DevParamNetwork, 1)},
    {"mask", FieldKind::kAddress, AT(kNasNetwork, "mask"), T(L::DevParamNetwork, 2)},
    {"gateway", FieldKind::kAddress, AT(kNasNetwork, "gateway"), T(L::DevParamNetwork, 3)},
    {"dns1", FieldKind::kAddress, AT(kNasNetwork, "dns1"), T(L::DevParamNetwork, 4)},
    {"dns2", FieldKind::kAddress, AT(kNasNetwork, "dns2"), T(L::DevParamNetwork, 5)},
    {"port", FieldKind::kPort, AT(kNasNetwork, "port"), T(L::DevParamNetwork, 6)},
    {"rtsp_port", FieldKind::kPort, AT(kNasNetwork, "rtspport"), T(L::DevParamNetwork, 7)},
};

// ---- storage and record schedule ----

constexpr FieldLayout kSdCamera[] = {
    {"sd_status", FieldKind::kReadOnlyInt, AT(kDarvelRecordSchedule, "sd_status"),
     T(L::DevParamSD, 0)},
    {"sd_total", FieldKind::kReadOnlyInt, AT(kDarvelRecordSchedule, "sdtotal"),
     T(L::DevParamSD, 1)},
    {"sd_free", FieldKind::kReadOnlyInt, AT(kDarvelRecordSchedule, "sdfree"), T(L::DevParamSD, 2)},
    {"cover", FieldKind::kCheck, AT(kDarvelRecordSchedule, "cover"), T(L::DevParamSD, 3)},
    {"timer", FieldKind::kInt, AT(kDarvelRecordSchedule, "timer"), T(L::DevParamSD, 4), 0, 1440},
    {"audio", FieldKind::kCheck, AT(kDarvelRecordSchedule, "audio"), T(L::DevParamSD, 6)},
    {"stream", FieldKind::kChoice, AT(kDarvelRecordSchedule, "stream"), T(L::DevParamSD, 7), 0, 0,
     kZeroOne, kStreams},
    {"time_enable", FieldKind::kCheck, AT(kDarvelRecordSchedule, "time_enable"),
     T(L::DevParamSD, 5)},
    {"schedule", FieldKind::kSchedule, AT(kDarvelRecordSchedule, "schedule"), T(L::DevParamSD, 8)},
};
constexpr FieldLayout kSdNas[] = {
    {"cover", FieldKind::kCheck, AT(kNasRecordSchedule, "cover_enable"), T(L::DevParamSD, 3)},
    {"audio", FieldKind::kCheck, AT(kNasRecordSchedule, "audio_enable"), T(L::DevParamSD, 6)},
    {"camera0", FieldKind::kCheck, AT(kNasRecordSchedule, "camera"), T(L::DevParamSD, 9)},
    {"camera1", FieldKind::kCheck, AT_N(kNasRecordSchedule, "camera", 1), T(L::DevParamSD, 10)},
    {"camera2", FieldKind::kCheck, AT_N(kNasRecordSchedule, "camera", 2), T(L::DevParamSD, 11)},
    {"camera3", FieldKind::kCheck, AT_N(kNasRecordSchedule, "camera", 3), T(L::DevParamSD, 12)},
    {"motion", FieldKind::kCheck, AT(kNasRecordSchedule, "motion"), T(L::DevParamSD, 13)},
    {"gpio", FieldKind::kCheck, AT(kNasRecordSchedule, "gpio"), T(L::DevParamSD, 14)},
    {"time_enable", FieldKind::kCheck, AT(kNasRecordSchedule, "time_enable"), T(L::DevParamSD, 5)},
    {"schedule", FieldKind::kSchedule, AT(kNasRecordSchedule, "schedule"), T(L::DevParamSD, 8)},
};

// ---- users (same layout in both libraries) ----

constexpr FieldLayout kUsers[] = {
    {"user1", FieldKind::kAccount, AT(kDarvelUsers, "user1"), T(L::DevParamUser, 0)},
    {"pwd1", FieldKind::kAccount, AT(kDarvelUsers, "pwd1"), T(L::DevParamUser, 0)},
    {"user2", FieldKind::kAccount, AT(kDarvelUsers, "user2"), T(L::DevParamUser, 1)},
    {"pwd2", FieldKind::kAccount, AT(kDarvelUsers, "pwd2"), T(L::DevParamUser, 1)},
    {"user3", FieldKind::kAccount, AT(kDarvelUsers, "user3"), T(L::DevParamUser, 2)},
    {"pwd3", FieldKind::kAccount, AT(kDarvelUsers, "pwd3"), T(L::DevParamUser, 2)},
};

// ---- mail ----

constexpr FieldLayout kMailCamera[] = {
    {"sender", FieldKind::kText, AT(kDarvelMail, "sender"), T(L::DevParamEmail, 5)},
    {"svr", FieldKind::kText, AT(kDarvelMail, "svr"), T(L::DevParamEmail, 0)},
    {"port", FieldKind::kPort, AT(kDarvelMail, "port"), T(L::DevParamEmail, 1)},
    {"ssl",
     FieldKind::kChoice,
     AT(kDarvelMail, "ssl"),
     T(L::DevParamEmail, 4),
     0,
     0,
     {},
     kMailSecurity},
    {"user", FieldKind::kText, AT(kDarvelMail, "user"), T(L::DevParamEmail, 2)},
    {"pwd", FieldKind::kPassword, AT(kDarvelMail, "pwd"), T(L::DevParamEmail, 3)},
    {"receiver1", FieldKind::kText, AT(kDarvelMail, "receiver1"), T(L::DevParamEmail, 6)},
    {"receiver2", FieldKind::kText, AT(kDarvelMail, "receiver2"), T(L::DevParamEmail, 7)},
    {"receiver3", FieldKind::kText, AT(kDarvelMail, "receiver3"), T(L::DevParamEmail, 8)},
    {"receiver4", FieldKind::kText, AT(kDarvelMail, "receiver4"), T(L::DevParamEmail, 9)},
};
constexpr FieldLayout kMailNas[] = {
    {"sender", FieldKind::kText, AT(kNasMail, "sender"), T(L::DevParamEmail, 5)},
    {"svr", FieldKind::kText, AT(kNasMail, "server"), T(L::DevParamEmail, 0)},
    {"port", FieldKind::kPort, AT(kNasMail, "port"), T(L::DevParamEmail, 1)},
    {"ssl",
     FieldKind::kChoice,
     AT(kNasMail, "ssl"),
     T(L::DevParamEmail, 4),
     0,
     0,
     {},
     kMailSecurity},
    {"user", FieldKind::kText, AT(kNasMail, "user"), T(L::DevParamEmail, 2)},
    {"pwd", FieldKind::kPassword, AT(kNasMail, "pwd"), T(L::DevParamEmail, 3)},
    {"receiver1", FieldKind::kText, AT(kNasMail, "receiver1"), T(L::DevParamEmail, 6)},
    {"receiver2", FieldKind::kText, AT(kNasMail, "receiver2"), T(L::DevParamEmail, 7)},
    {"receiver3", FieldKind::kText, AT(kNasMail, "receiver3"), T(L::DevParamEmail, 8)},
    {"receiver4", FieldKind::kText, AT(kNasMail, "receiver4"), T(L::DevParamEmail, 9)},
};

// ---- FTP ----

constexpr FieldLayout kFtpCamera[] = {
    {"svr", FieldKind::kText, AT(kDarvelFtp, "svr"), T(L::DevParamFtp, 0)},
    {"port", FieldKind::kPort, AT(kDarvelFtp, "port"), T(L::DevParamFtp, 1)},
    {"user", FieldKind::kText, AT(kDarvelFtp, "user"), T(L::DevParamFtp, 2)},
    {"pwd", FieldKind::kPassword, AT(kDarvelFtp, "pwd"), T(L::DevParamFtp, 3)},
    {"dir", FieldKind::kText, AT(kDarvelFtp, "dir"), T(L::DevParamFtp, 4)},
    {"mode", FieldKind::kChoice, AT(kDarvelFtp, "mode"), T(L::DevParamFtp, 5), 0, 0, {}, kFtpMode},
    {"interval",
     FieldKind::kInt,
     AT(kDarvelFtp, "upload_interval"),
     T(L::DevParamFtp, 6),
     0,
     3600,
     {},
     {},
     true},
};
constexpr FieldLayout kFtpNas[] = {
    {"svr", FieldKind::kText, AT(kNasFtp, "server"), T(L::DevParamFtp, 0)},
    {"port", FieldKind::kPort, AT(kNasFtp, "port"), T(L::DevParamFtp, 1)},
    {"user", FieldKind::kText, AT(kNasFtp, "user"), T(L::DevParamFtp, 2)},
    {"pwd", FieldKind::kPassword, AT(kNasFtp, "pwd"), T(L::DevParamFtp, 3)},
    {"dir", FieldKind::kText, AT(kNasFtp, "dir"), T(L::DevParamFtp, 4)},
    {"mode", FieldKind::kChoice, AT(kNasFtp, "mode"), T(L::DevParamFtp, 5), 0, 0, {}, kFtpMode},
};

// ---- DDNS (cameras only) ----

constexpr FieldLayout kDdnsCamera[] = {
    {"service", FieldKind::kChoice, AT(kDarvelDdns, "service"), T(L::DevParamDdns, 0), 0, 0,
     kDdnsServices, kDdnsServiceNames},
    {"user", FieldKind::kText, AT(kDarvelDdns, "user"), T(L::DevParamDdns, 2)},
    {"pwd", FieldKind::kPassword, AT(kDarvelDdns, "pwd"), T(L::DevParamDdns, 3)},
    {"host", FieldKind::kText, AT(kDarvelDdns, "host"), T(L::DevParamDdns, 4)},
    {"mode", FieldKind::kChoice, AT(kDarvelDdns, "mode"), T(L::DevParamDdns, 6), 0, 0, kDdnsModes,
     kDdnsModeNames},
    {"proxy_svr", FieldKind::kText, AT(kDarvelDdns, "proxy_svr"), T(L::DevParamDdns, 5)},
    {"proxy_port", FieldKind::kInt, AT(kDarvelDdns, "proxy_port"), T(L::DevParamDdns, 7), 0, 65535},
    {"status", FieldKind::kReadOnlyInt, AT(kDarvelDdns, "status"), T(L::DevParamDdns, 8)},
};

// ---- pan/tilt (cameras only) ----

constexpr FieldLayout kPtzCamera[] = {
    {"led_mode", FieldKind::kChoice, AT(kDarvelMisc, "led_mode"), T(L::DevParamPtz, 0), 0, 2},
    {"center_onstart", FieldKind::kCheck, AT(kDarvelMisc, "ptz_center_onstart"),
     T(L::DevParamPtz, 1)},
    {"run_times", FieldKind::kInt, AT(kDarvelMisc, "ptz_run_times"), T(L::DevParamPtz, 2), 0, 255},
    {"patrol_rate", FieldKind::kChoice, AT(kDarvelMisc, "patrol_rate"), T(L::DevParamPtz, 3), 0,
     10},
    {"up_rate", FieldKind::kChoice, AT(kDarvelMisc, "patrol_up_rate"), T(L::DevParamPtz, 4), 0, 10},
    {"down_rate", FieldKind::kChoice, AT(kDarvelMisc, "patrol_down_rate"), T(L::DevParamPtz, 5), 0,
     10},
    {"left_rate", FieldKind::kChoice, AT(kDarvelMisc, "patrol_left_rate"), T(L::DevParamPtz, 6), 0,
     10},
    {"right_rate", FieldKind::kChoice, AT(kDarvelMisc, "patrol_right_rate"), T(L::DevParamPtz, 7),
     0, 10},
    {"disp_preset", FieldKind::kCheck, AT(kDarvelMisc, "disppreset"), T(L::DevParamPtz, 8)},
    {"preset_onstart", FieldKind::kChoice, AT(kDarvelMisc, "preset_onstart"), T(L::DevParamPtz, 9),
     0, 16},
};

// ---- alarm (cameras only) ----

constexpr FieldLayout kAlarmCamera[] = {
    {"motion_armed", FieldKind::kCheck, AT(kDarvelAlarm, "motion_armed"), T(L::DevParamAlram, 0)},
    {"sensitivity", FieldKind::kChoice, AT(kDarvelAlarm, "motion_sensitivity"),
     T(L::DevParamAlram, 1), 1, 10},
    {"input_armed", FieldKind::kCheck, AT(kDarvelAlarm, "input_armed"), T(L::DevParamAlram, 2)},
    {"ioin_level",
     FieldKind::kChoice,
     AT(kDarvelAlarm, "ioin_level"),
     T(L::DevParamAlram, 3),
     0,
     0,
     {},
     kLowHigh},
    {"preset", FieldKind::kChoice, AT(kDarvelAlarm, "preset"), T(L::DevParamAlram, 6), 0, 16},
    {"iolinkage", FieldKind::kCheck, AT(kDarvelAlarm, "iolinkage"), T(L::DevParamAlram, 4)},
    {"ioout_level",
     FieldKind::kChoice,
     AT(kDarvelAlarm, "ioout_level"),
     T(L::DevParamAlram, 5),
     0,
     0,
     {},
     kLowHigh},
    {"mail", FieldKind::kCheck, AT(kDarvelAlarm, "mail"), T(L::DevParamAlram, 7)},
    {"snapshot", FieldKind::kCheck, AT(kDarvelAlarm, "snapshot"), T(L::DevParamAlram, 8)},
    {"record", FieldKind::kCheck, AT(kDarvelAlarm, "record"), T(L::DevParamAlram, 9)},
    {"upload_interval", FieldKind::kInt, AT(kDarvelAlarm, "upload_interval"),
     T(L::DevParamAlram, 10), 0, 10},
    {"audio",
     FieldKind::kChoice,
     AT(kDarvelAlarm, "audio"),
     T(L::DevParamAlram, 13),
     0,
     0,
     {},
     kAlarmSounds},
    {"schedule_enable", FieldKind::kCheck, AT(kDarvelAlarm, "schedule_enable"),
     T(L::DevParamAlram, 11)},
    {"schedule", FieldKind::kSchedule, AT(kDarvelAlarm, "schedule"), T(L::DevParamAlram, 12)},
};

// ---- recorder alarm ----

constexpr Caption kPresetsOrNone[] = {T(L::DevClientText, kTextSettingsNone),
                                      Fixed("1"),
                                      Fixed("2"),
                                      Fixed("3"),
                                      Fixed("4"),
                                      Fixed("5"),
                                      Fixed("6"),
                                      Fixed("7"),
                                      Fixed("8"),
                                      Fixed("9"),
                                      Fixed("10"),
                                      Fixed("11"),
                                      Fixed("12"),
                                      Fixed("13"),
                                      Fixed("14"),
                                      Fixed("15"),
                                      Fixed("16")};

// The schedule switch (offset 0) and the input-armed word (offset 40) are not shown: they go
// back as the recorder sent them.
constexpr FieldLayout kAlarmNas[] = {
    {"camera0", FieldKind::kCheck, AT(kNasAlarm, "cameraenable"), T(L::DevParamAlram, 16)},
    {"camera1", FieldKind::kCheck, AT_N(kNasAlarm, "cameraenable", 1), T(L::DevParamAlram, 17)},
    {"camera2", FieldKind::kCheck, AT_N(kNasAlarm, "cameraenable", 2), T(L::DevParamAlram, 18)},
    {"camera3", FieldKind::kCheck, AT_N(kNasAlarm, "cameraenable", 3), T(L::DevParamAlram, 19)},
    {"smoke", FieldKind::kCheck, AT(kNasAlarm, "smoke"), T(L::DevParamAlram, 20)},
    {"pir", FieldKind::kCheck, AT(kNasAlarm, "pir"), T(L::DevParamAlram, 21)},
    {"door", FieldKind::kCheck, AT(kNasAlarm, "doorsensor"), T(L::DevParamAlram, 22)},
    {"irc", FieldKind::kCheck, AT(kNasAlarm, "irc"), T(L::DevParamAlram, 23)},
    {"gas", FieldKind::kCheck, AT(kNasAlarm, "gas"), T(L::DevParamAlram, 24)},
    {"input_level",
     FieldKind::kChoice,
     AT(kNasAlarm, "input_level"),
     T(L::DevParamAlram, 3),
     0,
     0,
     {},
     kLowHigh},
    {"preset",
     FieldKind::kChoice,
     AT(kNasAlarm, "preset_sit"),
     T(L::DevParamAlram, 6),
     0,
     0,
     {},
     kPresetsOrNone},
    {"linkage", FieldKind::kCheck, AT(kNasAlarm, "linkage_enable"), T(L::DevParamAlram, 4)},
    {"output_level",
     FieldKind::kChoice,
     AT(kNasAlarm, "output_level"),
     T(L::DevParamAlram, 5),
     0,
     0,
     {},
     kLowHigh,
     false,
     "linkage"},
    {"mail", FieldKind::kCheck, AT(kNasAlarm, "mail"), T(L::DevParamAlram, 7)},
    {"upload_interval", FieldKind::kInt, AT(kNasAlarm, "upload_interval"), T(L::DevParamAlram, 10),
     0, 10},
    {"schedule", FieldKind::kSchedule, AT(kNasAlarm, "schedule"), T(L::DevParamAlram, 12)},
};

// ---- Wi-Fi ----

constexpr FieldLayout kWifiCamera[] = {
    {"enable", FieldKind::kCheck, AT(kDarvelWifi, "enable"), T(L::DevParamWifi, 0)},
    {"ssid", FieldKind::kText, AT(kDarvelWifi, "ssid"), T(L::DevParamWifi, 1)},
    {"mode",
     FieldKind::kChoice,
     AT(kDarvelWifi, "mode"),
     T(L::DevParamWifi, 2),
     0,
     0,
     {},
     kWifiType},
    {"encrypt",
     FieldKind::kChoice,
     AT(kDarvelWifi, "encrypt"),
     T(L::DevParamWifi, 3),
     0,
     0,
     {},
     kWifiSecurity},
    {"authtype",
     FieldKind::kChoice,
     AT(kDarvelWifi, "authtype"),
     T(L::DevParamWifi, 4),
     0,
     0,
     {},
     kWifiAuth},
    {"keyformat",
     FieldKind::kChoice,
     AT(kDarvelWifi, "keyformat"),
     T(L::DevParamWifi, 5),
     0,
     0,
     {},
     kKeyFormat},
    {"defkey", FieldKind::kChoice, AT(kDarvelWifi, "defkey"), T(L::DevParamWifi, 6), 1, 4},
    {"key1", FieldKind::kPassword, AT(kDarvelWifi, "key1"), T(L::DevParamWifi, 7)},
    {"key1_bits",
     FieldKind::kChoice,
     AT(kDarvelWifi, "keybits"),
     T(L::DevParamWifi, 7),
     0,
     0,
     {},
     kKeyBits},
    {"key2", FieldKind::kPassword, AT(kDarvelWifi, "key2"), T(L::DevParamWifi, 8)},
    {"key2_bits",
     FieldKind::kChoice,
     AT_N(kDarvelWifi, "keybits", 1),
     T(L::DevParamWifi, 8),
     0,
     0,
     {},
     kKeyBits},
    {"key3", FieldKind::kPassword, AT(kDarvelWifi, "key3"), T(L::DevParamWifi, 9)},
    {"key3_bits",
     FieldKind::kChoice,
     AT_N(kDarvelWifi, "keybits", 2),
     T(L::DevParamWifi, 9),
     0,
     0,
     {},
     kKeyBits},
    {"key4", FieldKind::kPassword, AT(kDarvelWifi, "key4"), T(L::DevParamWifi, 10)},
    {"key4_bits",
     FieldKind::kChoice,
     AT_N(kDarvelWifi, "keybits", 3),
     T(L::DevParamWifi, 10),
     0,
     0,
     {},
     kKeyBits},
    {"wpa_psk", FieldKind::kPassword, AT(kDarvelWifi, "wpa_psk"), T(L::DevParamWifi, 11)},
};
constexpr FieldLayout kWifiNas[] = {
    {"enable", FieldKind::kCheck, AT(kNasWifi, "enable"), T(L::DevParamWifi, 0)},
    {"ssid", FieldKind::kText, AT(kNasWifi, "ssid"), T(L::DevParamWifi, 1)},
    {"mode", FieldKind::kChoice, AT(kNasWifi, "mode"), T(L::DevParamWifi, 2), 0, 0, {}, kWifiType},
    {"encrypt",
     FieldKind::kChoice,
     AT(kNasWifi, "encrypt"),
     T(L::DevParamWifi, 3),
     0,
     0,
     {},
     kWifiSecurity},
    {"wpa_psk", FieldKind::kPassword, AT(kNasWifi, "psk"), T(L::DevParamWifi, 11)},
};

#undef AT
#undef AT_N

// The page tables below repeat the record sizes as plain numbers, and RecordForm sizes what it
// sends by them. If one of these structs changes size, the build stops here instead of a record
// going out with the wrong length.
static_assert(sizeof(DarvelNetworkRecord) == 332 && sizeof(NasNetwork) == 172);
// The two schedule records differ by just four bytes, an easy slip when a row is copied from one
// table to the other.
static_assert(sizeof(DarvelRecordScheduleRecord) == 120 && sizeof(NasRecordSchedule) == 124);
static_assert(sizeof(DarvelAlarmRecord) == 148 && sizeof(DarvelWifiRecord) == 812);

// Each row gives the page, the type and size of the record read, the type and size of the record
// written, and the fields. The sizes are equal except on the information page, which reads 336
// bytes of status and writes a 64-byte name. Field offsets count from the start of the record
// read; BuildWrite can reuse them on the other pages because it starts from a copy of that record.
constexpr PageLayout kCamera[] = {
    {SettingsPage::kInfo, DARVEL_GET_STATUS, 336, DARVEL_SET_ALIAS, 64, kInfoCamera},
    {SettingsPage::kTime, DARVEL_GET_DATETIME, 84, DARVEL_SET_DATETIME, 84, kTimeCamera},
    {SettingsPage::kNetwork, DARVEL_GET_NETWORK, 332, DARVEL_SET_NETWORK, 332, kNetCamera},
    {SettingsPage::kStorage, DARVEL_GET_RECORD_SCHEDULE, 120, DARVEL_SET_RECORD_SCHEDULE, 120,
     kSdCamera},
    {SettingsPage::kUsers, DARVEL_GET_USERS, 384, DARVEL_SET_USERS, 384, kUsers},
    {SettingsPage::kMail, DARVEL_GET_MAIL, 524, DARVEL_SET_MAIL, 524, kMailCamera},
    {SettingsPage::kFtp, DARVEL_GET_FTP, 332, DARVEL_SET_FTP, 332, kFtpCamera},
    {SettingsPage::kDdns, DARVEL_GET_DDNS, 272, DARVEL_SET_DDNS, 272, kDdnsCamera},
    {SettingsPage::kPtz, DARVEL_GET_MISC, 56, DARVEL_SET_MISC, 56, kPtzCamera},
    {SettingsPage::kAlarm, DARVEL_GET_ALARM, 148, DARVEL_SET_ALARM, 148, kAlarmCamera},
    {SettingsPage::kWifi, DARVEL_GET_WIFI, 812, DARVEL_SET_WIFI, 812, kWifiCamera},
};

// There is no row for DDNS or pan/tilt, and the alarm page is kNasAlarm with its own record, not
// kAlarm. The information page reads 492 bytes and writes 32. The accessories row has no fields,
// so Read gives an empty form for it and Check finds nothing to refuse.
constexpr PageLayout kNas[] = {
    {SettingsPage::kInfo, NAS_GET_STATUS, 492, NAS_SET_ALIAS, 32, kInfoNas},
    {SettingsPage::kTime, NAS_GET_DATETIME, 84, NAS_SET_DATETIME, 84, kTimeNas},
    {SettingsPage::kNetwork, NAS_GET_NETWORK, 172, NAS_SET_NETWORK, 172, kNetNas},
    {SettingsPage::kStorage, NAS_GET_RECORD_SCHEDULE, 124, NAS_SET_RECORD_SCHEDULE, 124, kSdNas},
    {SettingsPage::kUsers, NAS_GET_USERS, 384, NAS_SET_USERS, 384, kUsers},
    {SettingsPage::kMail, NAS_GET_MAIL, 520, NAS_SET_MAIL, 520, kMailNas},
    {SettingsPage::kFtp, NAS_GET_FTP, 168, NAS_SET_FTP, 168, kFtpNas},
    {SettingsPage::kWifi, NAS_GET_WIFI, 144, NAS_SET_WIFI, 144, kWifiNas},
    {SettingsPage::kNasAlarm, NAS_GET_ALARM, 152, NAS_SET_ALARM, 152, kAlarmNas},
    // The accessories page reads and writes its own records (AccessoriesPage).
    {SettingsPage::kAccessories, 0, 0, 0, 0, {}},
};

// The order here is kept apart from the table above and from the enum, so it can change without
// touching either. Each page listed needs a row in kCamera, or For returns null for it.
constexpr SettingsPage kCameraList[] = {
    SettingsPage::kInfo,  SettingsPage::kTime,  SettingsPage::kNetwork, SettingsPage::kStorage,
    SettingsPage::kUsers, SettingsPage::kMail,  SettingsPage::kFtp,     SettingsPage::kDdns,
    SettingsPage::kPtz,   SettingsPage::kAlarm, SettingsPage::kWifi,
};
// Puts the alarm before Wi-Fi, while kNas has them the other way round: lookups go by page, not by
// position.
constexpr SettingsPage kNasList[] = {
    SettingsPage::kInfo,        SettingsPage::kTime,     SettingsPage::kNetwork,
    SettingsPage::kStorage,     SettingsPage::kUsers,    SettingsPage::kMail,
    SettingsPage::kFtp,         SettingsPage::kNasAlarm, SettingsPage::kWifi,
    SettingsPage::kAccessories,
};

}  // namespace

// Returns null when the device kind has no such page: kDdns with nas true, or kNasAlarm with nas
// false. The pointer leads into a constant table and stays valid for the whole run.
const PageLayout* SettingsPageTables::For(SettingsPage page, bool nas) {
    // Both branches are made spans because the arrays differ in length and so in type.
    const std::span<const PageLayout> table =
        nas ? std::span<const PageLayout>(kNas) : std::span<const PageLayout>(kCamera);
    for (const PageLayout& p : table) {
        if (p.page == page) {
            return &p;
        }
    }
    return nullptr;
}

// PageOfMessage searches this list, so a page left out here is not found by its message either.
std::span<const SettingsPage> SettingsPageTables::ListPages(bool nas) {
    return nas ? std::span<const SettingsPage>(kNasList)
               : std::span<const SettingsPage>(kCameraList);
}

// The enumerator's number is the entry number of the title, so SettingsPage has to keep the order
// of the titles; a page inserted in the middle would shift the titles after it.
int SettingsPageTables::TitleEntry(SettingsPage page) {
    return static_cast<int>(page);
}

// Trying only the pages of this device kind settles the shared alarm message: kMsgParamFirst + 8
// gives kAlarm for a camera and kNasAlarm for a recorder. The Wi-Fi scan message belongs to no
// page and gives -1.
int SettingsPageTables::PageOfMessage(unsigned msg, bool nas) {
    for (SettingsPage page : ListPages(nas)) {
        if (MessageOf(page) == msg) {
            return static_cast<int>(page);
        }
    }
    return -1;
}

// The position in kOrder is added to the first message: kNetwork gives kMsgParamFirst itself,
// kInfo adds 6 and kAlarm adds 8. Moving an entry would hand a record to the wrong page. Pages
// outside that unbroken run are handled after the loop.
unsigned SettingsPageTables::MessageOf(SettingsPage page) {
    // The same message carries a page's record for both libraries (the device object's
    // parameter store pairs each answer type with it), in this order from kMsgParamFirst.
    constexpr SettingsPage kOrder[] = {
        SettingsPage::kNetwork, SettingsPage::kUsers, SettingsPage::kMail,
        SettingsPage::kFtp,     SettingsPage::kDdns,  SettingsPage::kPtz,
        SettingsPage::kInfo,    SettingsPage::kTime,  SettingsPage::kAlarm,
    };
    for (unsigned i = 0; i < std::size(kOrder); ++i) {
        if (kOrder[i] == page) {
            return kMsgParamFirst + i;
        }
    }
    // kNasAlarm cannot join kOrder: offset 8 is already kAlarm's place, and a new entry would get
    // a number of its own.
    if (page == SettingsPage::kNasAlarm) {
        return kMsgParamFirst + 8;  // the recorder's alarm record comes as the alarm message
    }
    // Offset 9 is skipped because WifiScanMessage uses it.
    if (page == SettingsPage::kWifi) {
        return kMsgParamFirst + 10;
    }
    if (page == SettingsPage::kStorage) {
        return kMsgParamFirst + 11;
    }
    // 0 says that the page has no record message, as for kAccessories.
    return 0;
}

// Sits between the alarm message at 8 and the Wi-Fi record at 10. MessageOf does not return it, so
// a scan answer is not taken for the Wi-Fi page's record.
unsigned SettingsPageTables::WifiScanMessage() {
    return kMsgParamFirst + 9;
}

// The two libraries number their scan requests separately, so the device kind must be known before
// a scan is asked for.
int SettingsPageTables::WifiScanType(bool nas) {
    return nas ? static_cast<int>(NAS_WIFI_SCAN) : static_cast<int>(DARVEL_WIFI_SCAN);
}

bool SettingsPageTables::Writes(const PageLayout& layout) {
    if (layout.set_type == 0) {
        return false;
    }
    for (const FieldLayout& f : layout.fields) {
        if (f.kind != FieldKind::kReadOnlyText && f.kind != FieldKind::kReadOnlyInt) {
            return true;
        }
    }
    return false;
}

// Compares the text of the key, so the caller need not pass the same literal. The first match
// wins; keys have to be unique within a page, also because the form map holds one value per key.
// Null means the page has no such field, which callers must test for.
const FieldLayout* SettingsPageTables::Find(const PageLayout& layout, std::string_view key) {
    for (const FieldLayout& f : layout.fields) {
        if (key == f.key) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace vantor::client
