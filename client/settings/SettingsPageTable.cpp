#include "SettingsPageTable.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "ClientMessages.h"
#include "ClientTexts.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

using L = LangTag;

constexpr Caption T(LangTag tag, int entry) {
    return Caption{tag, entry, nullptr};
}
constexpr Caption Fixed(const char* text) {
    return Caption{LangTag::DevClientText, -1, text};
}

#define CAM(type, field) static_cast<int>(offsetof(type, field))
#define SIZE(type, field) static_cast<int>(sizeof(static_cast<type*>(nullptr)->field))

// ---- shared choice lists ----

constexpr int32_t kZeroOne[] = {0, 1};
constexpr Caption kMailSecurity[] = {Fixed("NONE"), Fixed("SSL"), Fixed("TLS")};
constexpr Caption kFtpMode[] = {Fixed("PORT"), Fixed("PASV")};
constexpr int32_t kDdnsServices[] = {0, 2, 20};
constexpr Caption kDdnsServiceNames[] = {T(L::DevParamDdns, 1), Fixed("DynDNS"), Fixed("No-IP")};
constexpr int32_t kDdnsModes[] = {1, 2};
constexpr Caption kDdnsModeNames[] = {Fixed("1"), Fixed("2")};
constexpr Caption kLowHigh[] = {T(L::DevParamAlram, 14), T(L::DevParamAlram, 15)};
constexpr Caption kWifiType[] = {Fixed("Infra"), Fixed("Adhoc")};
constexpr Caption kWifiSecurity[] = {
    T(L::DevClientText, kTextSettingsNone), Fixed("WEP"),
    Fixed("WPA-PSK Personal(AES)"),         Fixed("WPA-PSK Personal(TKIP)"),
    Fixed("WPA2-PSK Personal(AES)"),        Fixed("WPA2-PSK Personal(TKIP)")};
constexpr Caption kWifiAuth[] = {T(L::DevClientText, kTextSettingsOpenSystem),
                                 T(L::DevClientText, kTextSettingsSharedKey)};
constexpr Caption kKeyFormat[] = {T(L::DevClientText, kTextSettingsHex),
                                  T(L::DevClientText, kTextSettingsAscii)};
constexpr Caption kKeyBits[] = {Fixed("64bits"), Fixed("128bits")};
constexpr Caption kStreams[] = {T(L::DevParamSD, 16), T(L::DevParamSD, 17)};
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

using DS = DarvelStatusRecord;
constexpr FieldLayout kInfoCamera[] = {
    {"sys_ver", FieldKind::kReadOnlyText, CAM(DS, sysVer), SIZE(DS, sysVer), T(L::DevParamInfo, 0)},
    {"device_id", FieldKind::kReadOnlyText, CAM(DS, deviceId), SIZE(DS, deviceId),
     T(L::DevParamInfo, 2)},
    // The alias write record holds 64 bytes although the status record shows 96.
    {"alias", FieldKind::kAlias, CAM(DS, alias), 64, T(L::DevParamInfo, 1)},
    {"alarm_status", FieldKind::kReadOnlyInt, CAM(DS, alarmStatus), 4, T(L::DevParamInfo, 3), 0, 0,
     kCameraOnOff, kAlarmStates},
    {"sd_status", FieldKind::kReadOnlyInt, CAM(DS, sdStatus), 4, T(L::DevParamInfo, 4), 0, 0,
     kStorageValues, kStorageStates},
    {"sd_total", FieldKind::kReadOnlyInt, CAM(DS, sdTotal), 4, T(L::DevParamInfo, 5)},
    {"sd_free", FieldKind::kReadOnlyInt, CAM(DS, sdFree), 4, T(L::DevParamInfo, 6)},
    {"mac", FieldKind::kReadOnlyText, CAM(DS, mac), SIZE(DS, mac), T(L::DevParamInfo, 7)},
    {"wifi_mac", FieldKind::kReadOnlyText, CAM(DS, wifiMac), SIZE(DS, wifiMac),
     T(L::DevParamInfo, 8)},
    {"dns_status", FieldKind::kReadOnlyInt, CAM(DS, dnsStatus), 4, T(L::DevParamInfo, 9), 0, 0,
     kCameraOnOff, kLinkStates},
    {"upnp_status", FieldKind::kReadOnlyInt, CAM(DS, upnpStatus), 4, T(L::DevParamInfo, 10), 0, 0,
     kCameraOnOff, kLinkStates},
};
using NS = NasStatus;
constexpr FieldLayout kInfoNas[] = {
    {"sys_ver", FieldKind::kReadOnlyText, CAM(NS, sysVersion), SIZE(NS, sysVersion),
     T(L::DevParamInfo, 0)},
    {"device_id", FieldKind::kReadOnlyText, CAM(NS, deviceId), SIZE(NS, deviceId),
     T(L::DevParamInfo, 2)},
    {"alias", FieldKind::kAlias, CAM(NS, alias), SIZE(NS, alias), T(L::DevParamInfo, 1)},
    {"alarm_status", FieldKind::kReadOnlyInt, CAM(NS, alarmStatus), 4, T(L::DevParamInfo, 3), 0, 0,
     kNasOnOff, kAlarmStates},
    {"disk_status", FieldKind::kReadOnlyInt, CAM(NS, hardDiskStatus), 4, T(L::DevParamInfo, 12), 0,
     0, kStorageValues, kStorageStates},
    {"sd_total", FieldKind::kReadOnlyInt, CAM(NS, sdTotal), 4, T(L::DevParamInfo, 5)},
    {"sd_free", FieldKind::kReadOnlyInt, CAM(NS, sdFree), 4, T(L::DevParamInfo, 6)},
    {"mac", FieldKind::kReadOnlyText, CAM(NS, mac), SIZE(NS, mac), T(L::DevParamInfo, 7)},
    {"wifi_mac", FieldKind::kReadOnlyText, CAM(NS, wifiMac), SIZE(NS, wifiMac),
     T(L::DevParamInfo, 8)},
    {"p2p_status", FieldKind::kReadOnlyInt, CAM(NS, p2pStatus), 4, T(L::DevParamInfo, 11), 0, 0,
     kNasOnOff, kLinkStates},
    {"dns_status", FieldKind::kReadOnlyInt, CAM(NS, dnsStatus), 4, T(L::DevParamInfo, 9), 0, 0,
     kNasOnOff, kLinkStates},
    {"upnp_status", FieldKind::kReadOnlyInt, CAM(NS, upnpStatus), 4, T(L::DevParamInfo, 10), 0, 0,
     kNasOnOff, kLinkStates},
};

// ---- time (both libraries lay the first fields out alike) ----

using DT = DarvelDateTimeRecord;
constexpr FieldLayout kTimeCamera[] = {
    {"tz", FieldKind::kZone, CAM(DT, tz), 4, T(L::DevParamTime, 1)},
    {"ntp_enable", FieldKind::kCheck, CAM(DT, ntpEnable), 4, T(L::DevParamTime, 2)},
    {"ntp_svr", FieldKind::kText, CAM(DT, ntpSvr), SIZE(DT, ntpSvr), T(L::DevParamTime, 3)},
};
using NT = NasDateTime;
constexpr FieldLayout kTimeNas[] = {
    {"tz", FieldKind::kZone, CAM(NT, tz), 4, T(L::DevParamTime, 1)},
    {"ntp_enable", FieldKind::kCheck, CAM(NT, ntpEnable), 4, T(L::DevParamTime, 2)},
    {"ntp_svr", FieldKind::kText, CAM(NT, ntpServer), SIZE(NT, ntpServer), T(L::DevParamTime, 3)},
};

// ---- network ----

using DN = DarvelNetworkRecord;
constexpr FieldLayout kNetCamera[] = {
    {"dhcp", FieldKind::kCheck, CAM(DN, dhcp), 4, T(L::DevParamNetwork, 0)},
    {"ip", FieldKind::kAddress, CAM(DN, ip), SIZE(DN, ip), T(L::DevParamNetwork, 1)},
    {"mask", FieldKind::kAddress, CAM(DN, mask), SIZE(DN, mask), T(L::DevParamNetwork, 2)},
    {"gateway", FieldKind::kAddress, CAM(DN, gateway), SIZE(DN, gateway), T(L::DevParamNetwork, 3)},
    {"dns1", FieldKind::kAddress, CAM(DN, dns1), SIZE(DN, dns1), T(L::DevParamNetwork, 4)},
    {"dns2", FieldKind::kAddress, CAM(DN, dns2), SIZE(DN, dns2), T(L::DevParamNetwork, 5)},
    {"port", FieldKind::kPort, CAM(DN, port), 4, T(L::DevParamNetwork, 6)},
};
using NN = NasNetwork;
constexpr FieldLayout kNetNas[] = {
    {"dhcp", FieldKind::kCheck, CAM(NN, dhcp), 4, T(L::DevParamNetwork, 0)},
    {"ip", FieldKind::kAddress, CAM(NN, ipAddr), SIZE(NN, ipAddr), T(L::DevParamNetwork, 1)},
    {"mask", FieldKind::kAddress, CAM(NN, mask), SIZE(NN, mask), T(L::DevParamNetwork, 2)},
    {"gateway", FieldKind::kAddress, CAM(NN, gateway), SIZE(NN, gateway), T(L::DevParamNetwork, 3)},
    {"dns1", FieldKind::kAddress, CAM(NN, dns1), SIZE(NN, dns1), T(L::DevParamNetwork, 4)},
    {"dns2", FieldKind::kAddress, CAM(NN, dns2), SIZE(NN, dns2), T(L::DevParamNetwork, 5)},
    {"port", FieldKind::kPort, CAM(NN, httpPort), 4, T(L::DevParamNetwork, 6)},
    {"rtsp_port", FieldKind::kPort, CAM(NN, rtspPort), 4, T(L::DevParamNetwork, 7)},
};

// ---- storage and record schedule ----

using DR = DarvelRecordScheduleRecord;
constexpr FieldLayout kSdCamera[] = {
    {"sd_status", FieldKind::kReadOnlyInt, CAM(DR, sdStatus), 4, T(L::DevParamSD, 0)},
    {"sd_total", FieldKind::kReadOnlyInt, CAM(DR, sdTotal), 4, T(L::DevParamSD, 1)},
    {"sd_free", FieldKind::kReadOnlyInt, CAM(DR, sdFree), 4, T(L::DevParamSD, 2)},
    {"cover", FieldKind::kCheck, CAM(DR, coverEnable), 4, T(L::DevParamSD, 3)},
    {"timer", FieldKind::kInt, CAM(DR, timer), 4, T(L::DevParamSD, 4), 0, 1440},
    {"audio", FieldKind::kCheck, CAM(DR, audio), 4, T(L::DevParamSD, 6)},
    {"stream", FieldKind::kChoice, CAM(DR, stream), 4, T(L::DevParamSD, 7), 0, 0, kZeroOne,
     kStreams},
    {"time_enable", FieldKind::kCheck, CAM(DR, timeEnable), 4, T(L::DevParamSD, 5)},
    {"schedule", FieldKind::kSchedule, CAM(DR, schedule), 84, T(L::DevParamSD, 8)},
};
using NR = NasRecordSchedule;
constexpr FieldLayout kSdNas[] = {
    {"cover", FieldKind::kCheck, CAM(NR, coverEnable), 4, T(L::DevParamSD, 3)},
    {"audio", FieldKind::kCheck, CAM(NR, audioEnable), 4, T(L::DevParamSD, 6)},
    {"camera0", FieldKind::kCheck, CAM(NR, camera) + 0, 4, T(L::DevParamSD, 9)},
    {"camera1", FieldKind::kCheck, CAM(NR, camera) + 4, 4, T(L::DevParamSD, 10)},
    {"camera2", FieldKind::kCheck, CAM(NR, camera) + 8, 4, T(L::DevParamSD, 11)},
    {"camera3", FieldKind::kCheck, CAM(NR, camera) + 12, 4, T(L::DevParamSD, 12)},
    {"motion", FieldKind::kCheck, CAM(NR, cameraMotion), 4, T(L::DevParamSD, 13)},
    {"gpio", FieldKind::kCheck, CAM(NR, cameraGpio), 4, T(L::DevParamSD, 14)},
    {"time_enable", FieldKind::kCheck, CAM(NR, timeEnable), 4, T(L::DevParamSD, 5)},
    {"schedule", FieldKind::kSchedule, CAM(NR, schedule), 84, T(L::DevParamSD, 8)},
};

// ---- users (same layout in both libraries) ----

using DU = DarvelUsersRecord;
constexpr FieldLayout kUsers[] = {
    {"user1", FieldKind::kAccount, CAM(DU, user1), 64, T(L::DevParamUser, 0)},
    {"pwd1", FieldKind::kAccount, CAM(DU, pwd1), 64, T(L::DevParamUser, 0)},
    {"user2", FieldKind::kAccount, CAM(DU, user2), 64, T(L::DevParamUser, 1)},
    {"pwd2", FieldKind::kAccount, CAM(DU, pwd2), 64, T(L::DevParamUser, 1)},
    {"user3", FieldKind::kAccount, CAM(DU, user3), 64, T(L::DevParamUser, 2)},
    {"pwd3", FieldKind::kAccount, CAM(DU, pwd3), 64, T(L::DevParamUser, 2)},
};

// ---- mail ----

using DM = DarvelMailRecord;
constexpr FieldLayout kMailCamera[] = {
    {"sender", FieldKind::kText, CAM(DM, sender), 64, T(L::DevParamEmail, 5)},
    {"svr", FieldKind::kText, CAM(DM, svr), 64, T(L::DevParamEmail, 0)},
    {"port", FieldKind::kPort, CAM(DM, port), 4, T(L::DevParamEmail, 1)},
    {"ssl", FieldKind::kChoice, CAM(DM, ssl), 4, T(L::DevParamEmail, 4), 0, 0, {}, kMailSecurity},
    {"user", FieldKind::kText, CAM(DM, user), 64, T(L::DevParamEmail, 2)},
    {"pwd", FieldKind::kPassword, CAM(DM, pwd), 64, T(L::DevParamEmail, 3)},
    {"receiver1", FieldKind::kText, CAM(DM, receiver) + 0, 64, T(L::DevParamEmail, 6)},
    {"receiver2", FieldKind::kText, CAM(DM, receiver) + 64, 64, T(L::DevParamEmail, 7)},
    {"receiver3", FieldKind::kText, CAM(DM, receiver) + 128, 64, T(L::DevParamEmail, 8)},
    {"receiver4", FieldKind::kText, CAM(DM, receiver) + 192, 64, T(L::DevParamEmail, 9)},
};
using NM = NasMail;
constexpr FieldLayout kMailNas[] = {
    {"sender", FieldKind::kText, CAM(NM, sender), 64, T(L::DevParamEmail, 5)},
    {"svr", FieldKind::kText, CAM(NM, server), 64, T(L::DevParamEmail, 0)},
    {"port", FieldKind::kPort, CAM(NM, port), 4, T(L::DevParamEmail, 1)},
    {"ssl", FieldKind::kChoice, CAM(NM, ssl), 4, T(L::DevParamEmail, 4), 0, 0, {}, kMailSecurity},
    {"user", FieldKind::kText, CAM(NM, user), 64, T(L::DevParamEmail, 2)},
    {"pwd", FieldKind::kPassword, CAM(NM, pwd), 64, T(L::DevParamEmail, 3)},
    {"receiver1", FieldKind::kText, CAM(NM, receiver) + 0, 64, T(L::DevParamEmail, 6)},
    {"receiver2", FieldKind::kText, CAM(NM, receiver) + 64, 64, T(L::DevParamEmail, 7)},
    {"receiver3", FieldKind::kText, CAM(NM, receiver) + 128, 64, T(L::DevParamEmail, 8)},
    {"receiver4", FieldKind::kText, CAM(NM, receiver) + 192, 64, T(L::DevParamEmail, 9)},
};

// ---- FTP ----

using DF = DarvelFtpRecord;
constexpr FieldLayout kFtpCamera[] = {
    {"svr", FieldKind::kText, CAM(DF, svr), SIZE(DF, svr), T(L::DevParamFtp, 0)},
    {"port", FieldKind::kPort, CAM(DF, port), 4, T(L::DevParamFtp, 1)},
    {"user", FieldKind::kText, CAM(DF, user), SIZE(DF, user), T(L::DevParamFtp, 2)},
    {"pwd", FieldKind::kPassword, CAM(DF, pwd), SIZE(DF, pwd), T(L::DevParamFtp, 3)},
    {"dir", FieldKind::kText, CAM(DF, dir), SIZE(DF, dir), T(L::DevParamFtp, 4)},
    {"mode", FieldKind::kChoice, CAM(DF, mode), 4, T(L::DevParamFtp, 5), 0, 0, {}, kFtpMode},
    {"interval",
     FieldKind::kInt,
     CAM(DF, uploadInterval),
     4,
     T(L::DevParamFtp, 6),
     0,
     3600,
     {},
     {},
     true},
};
using NF = NasFtp;
constexpr FieldLayout kFtpNas[] = {
    {"svr", FieldKind::kText, CAM(NF, server), SIZE(NF, server), T(L::DevParamFtp, 0)},
    {"port", FieldKind::kPort, CAM(NF, port), 4, T(L::DevParamFtp, 1)},
    {"user", FieldKind::kText, CAM(NF, user), SIZE(NF, user), T(L::DevParamFtp, 2)},
    {"pwd", FieldKind::kPassword, CAM(NF, pwd), SIZE(NF, pwd), T(L::DevParamFtp, 3)},
    {"dir", FieldKind::kText, CAM(NF, dir), SIZE(NF, dir), T(L::DevParamFtp, 4)},
    {"mode", FieldKind::kChoice, CAM(NF, mode), 4, T(L::DevParamFtp, 5), 0, 0, {}, kFtpMode},
};

// ---- DDNS (cameras only) ----

using DD = DarvelDdnsRecord;
constexpr FieldLayout kDdnsCamera[] = {
    {"service", FieldKind::kChoice, CAM(DD, service), 4, T(L::DevParamDdns, 0), 0, 0, kDdnsServices,
     kDdnsServiceNames},
    {"user", FieldKind::kText, CAM(DD, user), SIZE(DD, user), T(L::DevParamDdns, 2)},
    {"pwd", FieldKind::kPassword, CAM(DD, pwd), SIZE(DD, pwd), T(L::DevParamDdns, 3)},
    {"host", FieldKind::kText, CAM(DD, host), SIZE(DD, host), T(L::DevParamDdns, 4)},
    {"mode", FieldKind::kChoice, CAM(DD, mode), 4, T(L::DevParamDdns, 6), 0, 0, kDdnsModes,
     kDdnsModeNames},
    {"proxy_svr", FieldKind::kText, CAM(DD, proxySvr), SIZE(DD, proxySvr), T(L::DevParamDdns, 5)},
    {"proxy_port", FieldKind::kInt, CAM(DD, proxyPort), 4, T(L::DevParamDdns, 7), 0, 65535},
    {"status", FieldKind::kReadOnlyInt, CAM(DD, status), 4, T(L::DevParamDdns, 8)},
};

// ---- pan/tilt (cameras only) ----

using DP = DarvelMiscRecord;
constexpr FieldLayout kPtzCamera[] = {
    {"led_mode", FieldKind::kChoice, CAM(DP, ledMode), 4, T(L::DevParamPtz, 0), 0, 2},
    {"center_onstart", FieldKind::kCheck, CAM(DP, ptzCenterOnStart), 4, T(L::DevParamPtz, 1)},
    {"run_times", FieldKind::kInt, CAM(DP, ptzRunTimes), 4, T(L::DevParamPtz, 2), 0, 255},
    {"patrol_rate", FieldKind::kChoice, CAM(DP, patrolRate), 4, T(L::DevParamPtz, 3), 0, 10},
    {"up_rate", FieldKind::kChoice, CAM(DP, patrolUpRate), 4, T(L::DevParamPtz, 4), 0, 10},
    {"down_rate", FieldKind::kChoice, CAM(DP, patrolDownRate), 4, T(L::DevParamPtz, 5), 0, 10},
    {"left_rate", FieldKind::kChoice, CAM(DP, patrolLeftRate), 4, T(L::DevParamPtz, 6), 0, 10},
    {"right_rate", FieldKind::kChoice, CAM(DP, patrolRightRate), 4, T(L::DevParamPtz, 7), 0, 10},
    {"disp_preset", FieldKind::kCheck, CAM(DP, dispPreset), 4, T(L::DevParamPtz, 8)},
    {"preset_onstart", FieldKind::kChoice, CAM(DP, presetOnStart), 4, T(L::DevParamPtz, 9), 0, 16},
};

// ---- alarm (cameras only) ----

using DA = DarvelAlarmRecord;
constexpr FieldLayout kAlarmCamera[] = {
    {"motion_armed", FieldKind::kCheck, CAM(DA, motionArmed), 4, T(L::DevParamAlram, 0)},
    {"sensitivity", FieldKind::kChoice, CAM(DA, motionSensitivity), 4, T(L::DevParamAlram, 1), 1,
     10},
    {"input_armed", FieldKind::kCheck, CAM(DA, inputArmed), 4, T(L::DevParamAlram, 2)},
    {"ioin_level",
     FieldKind::kChoice,
     CAM(DA, ioinLevel),
     4,
     T(L::DevParamAlram, 3),
     0,
     0,
     {},
     kLowHigh},
    {"preset", FieldKind::kChoice, CAM(DA, presetSit), 4, T(L::DevParamAlram, 6), 0, 16},
    {"iolinkage", FieldKind::kCheck, CAM(DA, ioLinkage), 4, T(L::DevParamAlram, 4)},
    {"ioout_level",
     FieldKind::kChoice,
     CAM(DA, iooutLevel),
     4,
     T(L::DevParamAlram, 5),
     0,
     0,
     {},
     kLowHigh},
    {"mail", FieldKind::kCheck, CAM(DA, mail), 4, T(L::DevParamAlram, 7)},
    {"snapshot", FieldKind::kCheck, CAM(DA, reserved), 4, T(L::DevParamAlram, 8)},
    {"record", FieldKind::kCheck, CAM(DA, record), 4, T(L::DevParamAlram, 9)},
    {"upload_interval", FieldKind::kInt, CAM(DA, uploadInterval), 4, T(L::DevParamAlram, 10), 0,
     10},
    {"audio",
     FieldKind::kChoice,
     CAM(DA, audio),
     4,
     T(L::DevParamAlram, 13),
     0,
     0,
     {},
     kAlarmSounds},
    {"schedule_enable", FieldKind::kCheck, CAM(DA, scheduleEnable), 4, T(L::DevParamAlram, 11)},
    {"schedule", FieldKind::kSchedule, CAM(DA, schedule), 84, T(L::DevParamAlram, 12)},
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
using NA = NasAlarm;
constexpr FieldLayout kAlarmNas[] = {
    {"camera0", FieldKind::kCheck, CAM(NA, cameraEnable) + 0, 4, T(L::DevParamAlram, 16)},
    {"camera1", FieldKind::kCheck, CAM(NA, cameraEnable) + 4, 4, T(L::DevParamAlram, 17)},
    {"camera2", FieldKind::kCheck, CAM(NA, cameraEnable) + 8, 4, T(L::DevParamAlram, 18)},
    {"camera3", FieldKind::kCheck, CAM(NA, cameraEnable) + 12, 4, T(L::DevParamAlram, 19)},
    {"smoke", FieldKind::kCheck, CAM(NA, smoke), 4, T(L::DevParamAlram, 20)},
    {"pir", FieldKind::kCheck, CAM(NA, pir), 4, T(L::DevParamAlram, 21)},
    {"door", FieldKind::kCheck, CAM(NA, doorSensor), 4, T(L::DevParamAlram, 22)},
    {"irc", FieldKind::kCheck, CAM(NA, irc), 4, T(L::DevParamAlram, 23)},
    {"gas", FieldKind::kCheck, CAM(NA, gas), 4, T(L::DevParamAlram, 24)},
    {"input_level",
     FieldKind::kChoice,
     CAM(NA, inputLevel),
     4,
     T(L::DevParamAlram, 3),
     0,
     0,
     {},
     kLowHigh},
    {"preset",
     FieldKind::kChoice,
     CAM(NA, presetSit),
     4,
     T(L::DevParamAlram, 6),
     0,
     0,
     {},
     kPresetsOrNone},
    {"linkage", FieldKind::kCheck, CAM(NA, linkageEnable), 4, T(L::DevParamAlram, 4)},
    {"output_level",
     FieldKind::kChoice,
     CAM(NA, outputLevel),
     4,
     T(L::DevParamAlram, 5),
     0,
     0,
     {},
     kLowHigh,
     false,
     "linkage"},
    {"mail", FieldKind::kCheck, CAM(NA, mail), 4, T(L::DevParamAlram, 7)},
    {"upload_interval", FieldKind::kInt, CAM(NA, uploadInterval), 4, T(L::DevParamAlram, 10), 0,
     10},
    {"schedule", FieldKind::kSchedule, CAM(NA, schedule), 84, T(L::DevParamAlram, 12)},
};

// ---- Wi-Fi ----

using DW = DarvelWifiRecord;
constexpr FieldLayout kWifiCamera[] = {
    {"enable", FieldKind::kCheck, CAM(DW, enable), 4, T(L::DevParamWifi, 0)},
    {"ssid", FieldKind::kText, CAM(DW, ssid), SIZE(DW, ssid), T(L::DevParamWifi, 1)},
    {"mode", FieldKind::kChoice, CAM(DW, mode), 4, T(L::DevParamWifi, 2), 0, 0, {}, kWifiType},
    {"encrypt",
     FieldKind::kChoice,
     CAM(DW, encrypt),
     4,
     T(L::DevParamWifi, 3),
     0,
     0,
     {},
     kWifiSecurity},
    {"authtype",
     FieldKind::kChoice,
     CAM(DW, authType),
     4,
     T(L::DevParamWifi, 4),
     0,
     0,
     {},
     kWifiAuth},
    {"keyformat",
     FieldKind::kChoice,
     CAM(DW, keyFormat),
     4,
     T(L::DevParamWifi, 5),
     0,
     0,
     {},
     kKeyFormat},
    {"defkey", FieldKind::kChoice, CAM(DW, defKey), 4, T(L::DevParamWifi, 6), 1, 4},
    {"key1", FieldKind::kPassword, CAM(DW, key) + 0, 128, T(L::DevParamWifi, 7)},
    {"key1_bits",
     FieldKind::kChoice,
     CAM(DW, keyBits) + 0,
     4,
     T(L::DevParamWifi, 7),
     0,
     0,
     {},
     kKeyBits},
    {"key2", FieldKind::kPassword, CAM(DW, key) + 128, 128, T(L::DevParamWifi, 8)},
    {"key2_bits",
     FieldKind::kChoice,
     CAM(DW, keyBits) + 4,
     4,
     T(L::DevParamWifi, 8),
     0,
     0,
     {},
     kKeyBits},
    {"key3", FieldKind::kPassword, CAM(DW, key) + 256, 128, T(L::DevParamWifi, 9)},
    {"key3_bits",
     FieldKind::kChoice,
     CAM(DW, keyBits) + 8,
     4,
     T(L::DevParamWifi, 9),
     0,
     0,
     {},
     kKeyBits},
    {"key4", FieldKind::kPassword, CAM(DW, key) + 384, 128, T(L::DevParamWifi, 10)},
    {"key4_bits",
     FieldKind::kChoice,
     CAM(DW, keyBits) + 12,
     4,
     T(L::DevParamWifi, 10),
     0,
     0,
     {},
     kKeyBits},
    {"wpa_psk", FieldKind::kPassword, CAM(DW, wpaPsk), SIZE(DW, wpaPsk), T(L::DevParamWifi, 11)},
};
using NW = NasWifi;
constexpr FieldLayout kWifiNas[] = {
    {"enable", FieldKind::kCheck, CAM(NW, enable), 4, T(L::DevParamWifi, 0)},
    {"ssid", FieldKind::kText, CAM(NW, ssid), SIZE(NW, ssid), T(L::DevParamWifi, 1)},
    {"mode", FieldKind::kChoice, CAM(NW, mode), 4, T(L::DevParamWifi, 2), 0, 0, {}, kWifiType},
    {"encrypt",
     FieldKind::kChoice,
     CAM(NW, encrypt),
     4,
     T(L::DevParamWifi, 3),
     0,
     0,
     {},
     kWifiSecurity},
    {"wpa_psk", FieldKind::kPassword, CAM(NW, psk), SIZE(NW, psk), T(L::DevParamWifi, 11)},
};

#undef CAM
#undef SIZE

static_assert(sizeof(DarvelNetworkRecord) == 332 && sizeof(NasNetwork) == 172);
static_assert(sizeof(DarvelRecordScheduleRecord) == 120 && sizeof(NasRecordSchedule) == 124);
static_assert(sizeof(DarvelAlarmRecord) == 148 && sizeof(DarvelWifiRecord) == 812);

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

constexpr SettingsPage kCameraList[] = {
    SettingsPage::kInfo,  SettingsPage::kTime,  SettingsPage::kNetwork, SettingsPage::kStorage,
    SettingsPage::kUsers, SettingsPage::kMail,  SettingsPage::kFtp,     SettingsPage::kDdns,
    SettingsPage::kPtz,   SettingsPage::kAlarm, SettingsPage::kWifi,
};
constexpr SettingsPage kNasList[] = {
    SettingsPage::kInfo,        SettingsPage::kTime,     SettingsPage::kNetwork,
    SettingsPage::kStorage,     SettingsPage::kUsers,    SettingsPage::kMail,
    SettingsPage::kFtp,         SettingsPage::kNasAlarm, SettingsPage::kWifi,
    SettingsPage::kAccessories,
};

}  // namespace

const PageLayout* SettingsPageTables::For(SettingsPage page, bool nas) {
    const std::span<const PageLayout> table =
        nas ? std::span<const PageLayout>(kNas) : std::span<const PageLayout>(kCamera);
    for (const PageLayout& p : table) {
        if (p.page == page) {
            return &p;
        }
    }
    return nullptr;
}

std::span<const SettingsPage> SettingsPageTables::ListPages(bool nas) {
    return nas ? std::span<const SettingsPage>(kNasList)
               : std::span<const SettingsPage>(kCameraList);
}

int SettingsPageTables::TitleEntry(SettingsPage page) {
    return static_cast<int>(page);
}

int SettingsPageTables::PageOfMessage(unsigned msg, bool nas) {
    for (SettingsPage page : ListPages(nas)) {
        if (MessageOf(page) == msg) {
            return static_cast<int>(page);
        }
    }
    return -1;
}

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
    if (page == SettingsPage::kNasAlarm) {
        return kMsgParamFirst + 8;  // the recorder's alarm record comes as the alarm message
    }
    if (page == SettingsPage::kWifi) {
        return kMsgParamFirst + 10;
    }
    if (page == SettingsPage::kStorage) {
        return kMsgParamFirst + 11;
    }
    return 0;
}

unsigned SettingsPageTables::WifiScanMessage() {
    return kMsgParamFirst + 9;
}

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

const FieldLayout* SettingsPageTables::Find(const PageLayout& layout, std::string_view key) {
    for (const FieldLayout& f : layout.fields) {
        if (key == f.key) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace vantor::client
