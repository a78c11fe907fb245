#include "CommandTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "morsk_records.h"
#include "protocol/PercentEncode.h"

namespace vantor::morsk {
namespace {

using K = NasAnswerKind;

constexpr NasCommandRow kRows[] = {
    {NAS_SET_NETWORK, "set_network.cgi", sizeof(NasNetwork), 0x703A, K::kResultReboot, 0, 0},
    {NAS_SET_USERS, "set_users.cgi", sizeof(NasUsers), 0x7030, K::kResultReboot, 0, 0},
    {NAS_SET_DDNS, "set_ddns.cgi", sizeof(NasDdns), 0x7033, K::kResult, 0, 0},
    {NAS_SET_FTP, "set_ftp.cgi", sizeof(NasFtp), 0x703F, K::kResult, 0, 0},
    {NAS_SET_MAIL, "set_mail.cgi", sizeof(NasMail), 0x703E, K::kResult, 0, 0},
    {NAS_SET_WIFI, "set_wifi.cgi", sizeof(NasWifi), 0x703C, K::kResultReboot, 0, 0},
    {NAS_SET_DATETIME, "set_datetime.cgi", sizeof(NasDateTime), 0x7032, K::kResult, 0, 0},
    {NAS_SET_RECORD_SCHEDULE, "set_record_schdule.cgi", sizeof(NasRecordSchedule), 0x7039,
     K::kResult, 0, 0},
    {NAS_SET_ALIAS, "set_alias.cgi", sizeof(NasAlias), 0x7031, K::kResult, 0, 0},
    {NAS_SET_APWIFI, "set_apwifi.cgi", sizeof(NasApWifi), 0x703B, K::kResultReboot, 0, 0},
    {NAS_SET_CAMERA, "set_camera.cgi", sizeof(NasCameras), 0x7035, K::kResult, 0, 0},
    {NAS_SET_PPPOE, "set_pppoe.cgi", sizeof(NasPppoe), 0x7037, K::kResult, 0, 0},
    {NAS_SET_PNP_SERVER, "set_pnp_server.cgi", sizeof(NasPnpServer), 0x7040, K::kResult, 0, 0},
    {NAS_SET_ALARM, "set_alarm.cgi", sizeof(NasAlarm), 0x703D, K::kResult, 0, 0},
    {NAS_SET_FORMAT_HD, "set_formathd.cgi", 12, 0x7038, K::kResult, 0, 0},
    {NAS_SET_DEFAULT, "set_default.cgi", 0, 0x7034, K::kResult, 0, 0},
    {NAS_SET_PLUG_RELAY, "set_smart_plug_relay.cgi", sizeof(NasPlugRelay), 0x7201, K::kResult, 0,
     0},
    {NAS_SET_PLUG_TIMER, "set_smart_plug_task_schedule.cgi", 48, 0x7204, K::kResult, 0, 0},
    {NAS_SET_PLUG_DELAY, "set_smart_plug_task_delay.cgi", sizeof(NasPlugDelay), 0x7203, K::kResult,
     0, 0},
    {NAS_SET_PLUG_KEY, "set_smart_plug_key.cgi", sizeof(NasPlugKey), 0x7205, K::kResult, 0, 0},
    {NAS_SET_PLUG_DIRECT, "set_smart_plug_direct_connect.cgi", 0, 0x7202, K::kRecord,
     NAS_SET_PLUG_DIRECT, sizeof(NasPlugDirect)},
    {NAS_SET_ALARM_LOG_CLEAR, "set_alarmlogclr.cgi", 0, 0x7041, K::kIgnored, 0, 0},
    {NAS_SET_ALARM_CAM, "set_alarm_cam.cgi", 12, 0x7042, K::kIgnored, 0, 0},
    {NAS_CAMERA_CONTROL, "/camera_control.cgi", sizeof(NasCameraControl), 0x7064, K::kResult, 0, 0},
    {NAS_ALARMCAM_CONTROL, "/alarmcam_control.cgi", sizeof(NasAlarmCamControl), 0x7066, K::kResult,
     0, 0},
    {NAS_SET_PUSH_PARAM, "set_ios_pushparam.cgi", sizeof(NasPushToken), 0x7043, K::kResult, 0, 0},
    {NAS_SET_PUSH_STOP, "set_ios_pushstop.cgi", sizeof(NasPushToken), 0x7046, K::kResult, 0, 0},
    {NAS_SET_ALARM_VALUE, "set_alarm_value.cgi", sizeof(NasAlarmValue), 0x7044, K::kResult, 0, 0},
    {NAS_SET_CHANNEL_SCENE, "set_channel_scene.cgi", sizeof(NasSceneSet), 0x7045, K::kResult, 0, 0},
    {NAS_GET_LOGIN, "login.cgi", 0, 0x7016, K::kRecord, NAS_GET_LOGIN, sizeof(NasLogin)},
    {NAS_GET_STATUS, "get_status.cgi", 0, 0x7001, K::kRecord, NAS_GET_STATUS, sizeof(NasStatus)},
    {NAS_GET_CAMERA, "get_camera.cgi", 0, 0x7002, K::kRecord, NAS_GET_CAMERA, sizeof(NasCameras)},
    {NAS_GET_DATETIME, "get_datetime.cgi", 0, 0x7012, K::kRecord, NAS_GET_DATETIME,
     sizeof(NasDateTime)},
    {NAS_GET_PPPOE, "get_pppoe.cgi", 0, 0x7014, K::kRecord, NAS_GET_PPPOE, sizeof(NasPppoe)},
    {NAS_GET_DDNS, "get_ddns.cgi", 0, 0x7013, K::kRecord, NAS_GET_DDNS, sizeof(NasDdns)},
    {NAS_GET_RECORD_SCHEDULE, "get_record_schdule.cgi", 0, 0x7004, K::kRecord,
     NAS_GET_RECORD_SCHEDULE, sizeof(NasRecordSchedule)},
    {NAS_GET_ALARM, "get_alarm.cgi", 0, 0x7007, K::kRecord, NAS_GET_ALARM, sizeof(NasAlarm)},
    {NAS_GET_MAIL, "get_mail.cgi", 0, 0x7008, K::kRecord, NAS_GET_MAIL, sizeof(NasMail)},
    {NAS_GET_FTP, "get_ftp.cgi", 0, 0x7009, K::kRecord, NAS_GET_FTP, sizeof(NasFtp)},
    {NAS_GET_NETWORK, "get_network.cgi", 0, 0x700B, K::kRecord, NAS_GET_NETWORK,
     sizeof(NasNetwork)},
    {NAS_GET_APWIFI, "get_apwifi.cgi", 0, 0x700C, K::kRecord, NAS_GET_APWIFI, sizeof(NasApWifi)},
    {NAS_GET_WIFI, "get_wifi.cgi", 0, 0x700D, K::kRecord, NAS_GET_WIFI, sizeof(NasWifi)},
    {NAS_WIFI_SCAN, "wifi_scan.cgi", 0, 0x7053, K::kFollowUp, NAS_GET_WIFI_SCAN_RESULT, 0},
    {NAS_GET_FACTORY, "get_factory_param.cgi", 0, 0x700F, K::kRecord, NAS_GET_FACTORY,
     sizeof(NasFactory)},
    {NAS_GET_PNP_SERVER, "get_pnp_server.cgi", 0, 0x7010, K::kRecord, NAS_GET_PNP_SERVER,
     sizeof(NasPnpServer)},
    {NAS_GET_USERS, "get_users.cgi", 0, 0x7011, K::kRecord, NAS_GET_USERS, sizeof(NasUsers)},
    {NAS_SEARCH_CAMERA, "search_camera.cgi", 0, 0x7059, K::kFollowUp, NAS_GET_SEARCH_CAMERA_RESULT,
     0},
    {NAS_SEARCH_RECORD_FILE, "get_record_file.cgi", sizeof(NasRecordSearch), 0x7005,
     K::kRecordFiles, 0, 0},
    {NAS_GET_PLUG_RELAY, "get_smart_plug_relay.cgi", 0, 0x7101, K::kRecord, NAS_GET_PLUG_RELAY,
     sizeof(NasPlugRelay)},
    {NAS_GET_PLUG_TIMERS, "get_smart_plug_task_schedule.cgi", 0, 0x7103, K::kRecord,
     NAS_GET_PLUG_TIMERS, sizeof(NasPlugTimers)},
    {NAS_GET_PLUG_DELAY, "get_smart_plug_task_delay.cgi", 0, 0x7102, K::kRecord, NAS_GET_PLUG_DELAY,
     sizeof(NasPlugDelay)},
    {NAS_GET_PLUG_KEY, "get_smart_plug_key.cgi", 0, 0x7104, K::kRecord, NAS_GET_PLUG_KEY,
     sizeof(NasPlugKey)},
    {NAS_GET_APP_VERSION, "get_appversion.cgi", 0, 0x7015, K::kRecord, NAS_GET_APP_VERSION,
     sizeof(NasAppVersion)},
    {NAS_GET_ACCESSORIES, "get_alarmpnp_cam.cgi", 0, 0x7017, K::kRecord, NAS_GET_ACCESSORIES,
     sizeof(NasAccessories)},
    {NAS_GET_CONFIG_RESULT, "get_config_result.cgi", 0, 0x7068, K::kRecord, NAS_GET_CONFIG_RESULT,
     sizeof(NasConfigResult)},
    {NAS_SEARCH_ALARM_DEVICE, "search_alarm_device.cgi", 0, 0x706A, K::kResult, 0, 0},
    {NAS_GET_ALARM_LIST, "get_alarm_list.cgi", 0, 0x7069, K::kRecord, NAS_GET_ALARM_LIST,
     sizeof(NasAlarmList)},
    {NAS_GET_CHANNEL_SCENE, "get_channel_scene.cgi", 4, 0x706B, K::kRecord, NAS_GET_CHANNEL_SCENE,
     sizeof(NasScenes)},
    {NAS_REBOOT, "reboot.cgi", 0, 0x7051, K::kIgnored, 0, 0},
    {NAS_RESTORE_FACTORY, "restore_factory.cgi", 0, 0x7052, K::kResult, 0, 0},
    {NAS_CHECK_USER, "check_user.cgi", 0, 0x7055, K::kCheckUser, 0, 0},
    {NAS_RECORD_PLAY, "nas_recordplay.cgi", 144, 0, K::kNone, 0, 0},
    {NAS_AP_WPS, "ap_wps_pbc_start.cgi", 0, 0x705A, K::kIgnored, 0, 0},
    {NAS_STA_WPS, "sta_wps_pbc_start.cgi", 0, 0x705B, K::kIgnored, 0, 0},
    {NAS_GET_WIFI_SCAN_RESULT, "get_wifi_scan_result.cgi", 0, 0x700E, K::kRecord, NAS_WIFI_SCAN,
     sizeof(NasWifiScan)},
    {NAS_GET_SEARCH_CAMERA_RESULT, "get_search_camera_result.cgi", 0, 0x7063, K::kRecord,
     NAS_SEARCH_CAMERA, sizeof(NasCameraSearch)},
};

// A text field of a caller's record, read up to its width even without a terminator and
// percent-encoded as a request value (the temporary lives until the append call returns).
#define NAS_TXT(field) vantor::PercentEncodeField((field), sizeof(field)).c_str()

// snprintf into the window [out + *at, out + outBytes); false once the text does not fit.
bool append(char* out, size_t outBytes, size_t* at, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Moves *at only on success, so successive calls join their texts without a gap and each one
// overwrites the terminator of the one before. After a failure *at still marks the end of the last
// complete piece, but cut-off text may stand behind it, so the caller must discard the output or
// end it there.
bool append(char* out, size_t outBytes, size_t* at, const char* fmt, ...) {
    // Keeps the unsigned subtraction below from wrapping round to a huge size when no room is
    // left.
    if (*at >= outBytes) {
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out + *at, outBytes - *at, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have, without its terminator, so equality
    // already means it was cut. With outBytes 10 and *at 6, three characters fit and move *at to
    // 9, while four fail. The negative error result is tested before the cast, which would make it
    // a large number.
    if (n < 0 || static_cast<size_t>(n) >= outBytes - *at) {
        return false;
    }
    *at += static_cast<size_t>(n);
    return true;
}

// The schedule keys of both schedule requests: sun_0 .. sat_2 with the given prefix.
bool appendSchedule(char* out, size_t outBytes, size_t* at, const char* prefix,
                    const int32_t* slots) {
    // The position in this list is the day's index into the slots, so the order must stay Sunday
    // first.
    static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int d = 0; d < 7; ++d) {
        for (int p = 0; p < 3; ++p) {
            // The slots lie day by day, three to a day, so the caller must supply 21 values. For
            // Wednesday d is 3, and with p 1 the key ends in wed_1 and takes slots[10]. Each key
            // begins with an ampersand, so this text has to follow at least one other parameter.
            if (!append(out, outBytes, at, "&%s%s_%d=%d", prefix, kDays[d], p, slots[d * 3 + p])) {
                return false;
            }
        }
    }
    return true;
}

bool formatRecord(int type, const void* r, char* o, size_t n, size_t* at) {
    switch (type) {
        case NAS_SET_NETWORK: {
            auto* x = static_cast<const NasNetwork*>(r);
            return append(o, n, at,
                          "set_network.cgi?ipaddr=%s&mask=%s&gateway=%s&dns1=%s&dns2=%s"
                          "&port=%d&rtspport=%d&dhcp=%d",
                          NAS_TXT(x->ipAddr), NAS_TXT(x->mask), NAS_TXT(x->gateway),
                          NAS_TXT(x->dns1), NAS_TXT(x->dns2), x->httpPort, x->rtspPort, x->dhcp);
        }
        case NAS_SET_USERS: {
            auto* x = static_cast<const NasUsers*>(r);
            return append(o, n, at,
                          "set_users.cgi?user1=%s&pwd1=%s&user2=%s&pwd2=%s&user3=%s"
                          "&pwd3=%s",
                          NAS_TXT(x->user1), NAS_TXT(x->pwd1), NAS_TXT(x->user2), NAS_TXT(x->pwd2),
                          NAS_TXT(x->user3), NAS_TXT(x->pwd3));
        }
        case NAS_SET_DDNS: {
            auto* x = static_cast<const NasDdns*>(r);
            return append(o, n, at,
                          "set_ddns.cgi?ddnsservice=%d&ddnsuser=%s&ddnspwd=%s&hostname=%s"
                          "&ddnssvr=%s&ddnsport=%d",
                          x->service, NAS_TXT(x->user), NAS_TXT(x->pwd), NAS_TXT(x->hostName),
                          NAS_TXT(x->server), x->port);
        }
        case NAS_SET_FTP: {
            auto* x = static_cast<const NasFtp*>(r);
            return append(o, n, at,
                          "set_ftp.cgi?ftpsvr=%s&port=%d&ftpuser=%s&ftppwd=%s&ftpdir=%s"
                          "&ftpmode=%d",
                          NAS_TXT(x->server), x->port, NAS_TXT(x->user), NAS_TXT(x->pwd),
                          NAS_TXT(x->dir), x->mode);
        }
        case NAS_SET_MAIL: {
            auto* x = static_cast<const NasMail*>(r);
            return append(o, n, at,
                          "set_mail.cgi?mail_svr=%s&mail_port=%d&mail_user=%s&mail_pwd=%s"
                          "&ssl=%d&mail_sender=%s&mail_receiver1=%s&mail_receiver2=%s"
                          "&mail_receiver3=%s&mail_receiver4=%s",
                          NAS_TXT(x->server), x->port, NAS_TXT(x->user), NAS_TXT(x->pwd), x->ssl,
                          NAS_TXT(x->sender), NAS_TXT(x->receiver[0]), NAS_TXT(x->receiver[1]),
                          NAS_TXT(x->receiver[2]), NAS_TXT(x->receiver[3]));
        }
        case NAS_SET_WIFI: {
            auto* x = static_cast<const NasWifi*>(r);
            return append(o, n, at,
                          "set_wifi.cgi?enable=%d&ssid=%s&mode=%d&encrypt=%d&wpa_psk=%s"
                          "&channel=%d",
                          x->enable, NAS_TXT(x->ssid), x->mode, x->encrypt, NAS_TXT(x->psk),
                          x->channel);
        }
        case NAS_SET_DATETIME: {
            auto* x = static_cast<const NasDateTime*>(r);
            if (x->now != 0) {
                return append(o, n, at,
                              "set_datetime.cgi?now=%d&tz=%d&ntp_enable=%d&ntp_svr=%s"
                              "&ntpinterval=%d&ntpsync=%d",
                              x->now, x->tz, x->ntpEnable, NAS_TXT(x->ntpServer), x->ntpInterval,
                              x->ntpSync);
            }
            return append(o, n, at,
                          "set_datetime.cgi?tz=%d&ntp_enable=%d&ntp_svr=%s&ntpinterval=%d"
                          "&ntpsync=%d",
                          x->tz, x->ntpEnable, NAS_TXT(x->ntpServer), x->ntpInterval, x->ntpSync);
        }
        case NAS_SET_RECORD_SCHEDULE: {
            auto* x = static_cast<const NasRecordSchedule*>(r);
            return append(o, n, at,
                          "set_record_schdule.cgi?record_cover_enable=%d&record_time_enable=%d"
                          "&recorcameragpio=%d&recorcameramotion=%d&record_audio_enable=%d"
                          "&time_schedule_enable=%d&record_camera0=%d&record_camera1=%d"
                          "&record_camera2=%d&record_camera3=%d",
                          x->coverEnable, x->timeEnable, x->cameraGpio, x->cameraMotion,
                          x->audioEnable, x->timeScheduleEnable, x->camera[0], x->camera[1],
                          x->camera[2], x->camera[3]) &&
                   appendSchedule(o, n, at, "schedule_", x->schedule);
        }
        case NAS_SET_ALIAS: {
            auto* x = static_cast<const NasAlias*>(r);
            return append(o, n, at, "set_alias.cgi?alias=%s", NAS_TXT(x->alias));
        }
        case NAS_SET_APWIFI: {
            auto* x = static_cast<const NasApWifi*>(r);
            return append(o, n, at,
                          "set_apwifi.cgi?apenable=%d&apencrypt=%d&apssid=%s&appsk=%s"
                          "&apchannel=%d&apipaddr=%s&apmask=%s&apstartip=%s&apendip=%s",
                          x->enable, x->encrypt, NAS_TXT(x->ssid), NAS_TXT(x->psk), x->channel,
                          NAS_TXT(x->ipAddr), NAS_TXT(x->mask), NAS_TXT(x->startIp),
                          NAS_TXT(x->endIp));
        }
        case NAS_SET_CAMERA: {
            auto* x = static_cast<const NasCameras*>(r);
            if (!append(o, n, at, "set_camera.cgi?")) {
                return false;
            }
            for (int c = 0; c < 4; ++c) {
                const NasCamera& k = x->camera[c];
                if (!append(o, n, at,
                            "%scameraalia%d=%s&cameradeviceid%d=%s&cameramac%d=%s"
                            "&camerauser%d=%s&camerapwd%d=%s&camerahost%d=%s"
                            "&cameraport%d=%d&cameradhcp%d=%d&camerastreamid%d=%d",
                            c == 0 ? "" : "&", c, NAS_TXT(k.alias), c, NAS_TXT(k.deviceId), c,
                            NAS_TXT(k.mac), c, NAS_TXT(k.user), c, NAS_TXT(k.pwd), c,
                            NAS_TXT(k.host), c, k.port, c, k.dhcp, c, k.streamId)) {
                    return false;
                }
            }
            return true;
        }
        case NAS_SET_PPPOE: {
            auto* x = static_cast<const NasPppoe*>(r);
            return append(o, n, at, "set_pppoe.cgi?pppoeenable=%d&pppoeuser=%s&pppoepwd=%s",
                          x->enable, NAS_TXT(x->user), NAS_TXT(x->pwd));
        }
        case NAS_SET_PNP_SERVER: {
            auto* x = static_cast<const NasPnpServer*>(r);
            return append(o, n, at,
                          "set_pnp_server.cgi?Pnpserver=%s&pnpport=%d&pnpuser=%s&pnppwd=%s",
                          NAS_TXT(x->server), x->port, NAS_TXT(x->user), NAS_TXT(x->pwd));
        }
        case NAS_SET_ALARM: {
            auto* x = static_cast<const NasAlarm*>(r);
            return append(o, n, at,
                          "set_alarm.cgi?alarm_schedule_enable=%d&smoke=%d&pir=%d&irc=%d"
                          "&doorsensor=%d&gas=%d&alarm_input_armed=%d&alarm_preset_sit=%d"
                          "&alarm_input_level=%d&alarm_linkage_enable=%d&alarm_output_level=%d"
                          "&alarm_mail=%d&upload_interval=%d&cameraenable0=%d&cameraenable1=%d"
                          "&cameraenable2=%d&cameraenable3=%d",
                          x->scheduleEnable, x->smoke, x->pir, x->irc, x->doorSensor, x->gas,
                          x->inputArmed, x->presetSit, x->inputLevel, x->linkageEnable,
                          x->outputLevel, x->mail, x->uploadInterval, x->cameraEnable[0],
                          x->cameraEnable[1], x->cameraEnable[2], x->cameraEnable[3]) &&
                   appendSchedule(o, n, at, "alarm_schedule_", x->schedule);
        }
        case NAS_SET_FORMAT_HD: {
            auto* x = static_cast<const NasFormatDisk*>(r);
            return append(o, n, at, "set_formathd.cgi?initialdisk=%d&partition=%d&createfile=%d",
                          x->initialDisk, x->partition, x->createFile);
        }
        case NAS_SET_PLUG_RELAY: {
            auto* x = static_cast<const NasPlugRelay*>(r);
            return append(o, n, at, "set_smart_plug_relay.cgi?status=%d", x->status);
        }
        case NAS_SET_PLUG_TIMER: {
            auto* x = static_cast<const NasPlugTimerSet*>(r);
            return append(o, n, at,
                          "set_smart_plug_task_schedule.cgi?enable=%d&number=%d&starttime=%d"
                          "&endtime=%d&mon=%d&tue=%d&wed=%d&thu=%d&fri=%d&sat=%d&sun=%d&used=%d",
                          x->enable, x->number, x->startTime, x->endTime, x->mon, x->tue, x->wed,
                          x->thu, x->fri, x->sat, x->sun, x->used);
        }
        case NAS_SET_PLUG_DELAY: {
            auto* x = static_cast<const NasPlugDelay*>(r);
            return append(o, n, at, "set_smart_plug_task_delay.cgi?enable=%d&minute=%d", x->enable,
                          x->minutes);
        }
        case NAS_SET_PLUG_KEY: {
            auto* x = static_cast<const NasPlugKey*>(r);
            return append(o, n, at, "set_smart_plug_key.cgi?key=%s", NAS_TXT(x->key));
        }
        case NAS_SET_ALARM_CAM: {
            auto* x = static_cast<const NasAlarmCamSet*>(r);
            return append(o, n, at, "set_alarm_cam.cgi?zone=%d&sit=%d&clearall=%d", x->zone,
                          x->position, x->clearAll);
        }
        case NAS_CAMERA_CONTROL: {
            auto* x = static_cast<const NasCameraControl*>(r);
            return append(o, n, at, "/camera_control.cgi?param=%d&value=%d&channel=%d", x->param,
                          x->value, x->channel);
        }
        case NAS_ALARMCAM_CONTROL: {
            auto* x = static_cast<const NasAlarmCamControl*>(r);
            return append(o, n, at, "/alarmcam_control.cgi?command=%d&value=%d", x->command,
                          x->value);
        }
        case NAS_SET_PUSH_PARAM:
        case NAS_SET_PUSH_STOP: {
            auto* x = static_cast<const NasPushToken*>(r);
            return append(
                o, n, at, "%s?token=%s",
                type == NAS_SET_PUSH_PARAM ? "set_ios_pushparam.cgi" : "set_ios_pushstop.cgi",
                NAS_TXT(x->token));
        }
        case NAS_SET_ALARM_VALUE: {
            auto* x = static_cast<const NasAlarmValue*>(r);
            return append(o, n, at,
                          "set_alarm_value.cgi?clear=%d&modulevalue=%d&zone=%d&sit=%d"
                          "&modulealias=%s",
                          x->clear, x->moduleValue, x->zone, x->position, NAS_TXT(x->name));
        }
        case NAS_SET_CHANNEL_SCENE: {
            auto* x = static_cast<const NasSceneSet*>(r);
            return append(o, n, at,
                          "set_channel_scene.cgi?clear=%d&channel=%d&number=%d&bound=%d&type=%d"
                          "&sit=%d&name=%s&scenetype=%d",
                          x->clear, x->channel, x->number, x->bound, x->type, x->position,
                          NAS_TXT(x->name), x->sceneType);
        }
        case NAS_SEARCH_RECORD_FILE: {
            auto* x = static_cast<const NasRecordSearch*>(r);
            return append(o, n, at,
                          "get_record_file.cgi?partition=%d&mode=%d&startdate=%d&enddate=%d"
                          "&alarmtype=%d&channel=%d",
                          x->partition, x->mode, x->startDate, x->endDate, x->alarmType,
                          x->channel);
        }
        case NAS_GET_CHANNEL_SCENE: {
            auto* x = static_cast<const NasSceneQuery*>(r);
            return append(o, n, at, "get_channel_scene.cgi?channel=%d", x->channel);
        }
        case NAS_RECORD_PLAY: {
            auto* x = static_cast<const NasPlayback*>(r);
            return append(o, n, at,
                          "nas_recordplay.cgi?mode=%d&partition=%d&filename=%s&fileoffset=%d"
                          "&filesize=%d",
                          x->mode, x->partition, NAS_TXT(x->fileName), x->fileOffset, x->fileSize);
        }
        default:
            return false;
    }
}

}  // namespace

// Searches the table from the top and gives nullptr for an unknown type, which callers must test
// for. The row belongs to the constant table, so the pointer stays valid and must not be freed.
const NasCommandRow* FindNasCommand(int type) {
    for (const auto& row : kRows) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

const NasCommandRow* FindNasAnswer(int answerId) {
    // An id of 0 marks a command without an answer id. Without this test, 0 would match the
    // NAS_RECORD_PLAY row and an answer with no id would be taken for a playback answer.
    if (answerId == 0) {
        return nullptr;
    }
    for (const auto& row : kRows) {
        if (row.answerId == answerId) {
            return &row;
        }
    }
    return nullptr;
}

// Gives the whole table for callers that walk through it. The array has no end marker, so the
// count is the only bound; a caller that passes null for it must know the size in some other way.
const NasCommandRow* NasCommandRows(size_t* count) {
    if (count != nullptr) {
        *count = sizeof kRows / sizeof kRows[0];
    }
    return kRows;
}

// Returns the text length without the terminator, or -1. For NAS_SET_PLUG_RELAY with status 1 the
// text is set_smart_plug_relay.cgi?status=1, so the result is 33 and the buffer needs at least 34
// bytes. The record must be the one that belongs to row.type, at its full size.
int FormatNasCgi(const NasCommandRow& row, const void* record, char* out, size_t outBytes) {
    // A command without a request record is refused here as well, so -1 does not always mean a
    // short buffer. On this path out is left untouched, whereas a failure further down leaves it
    // as an empty string.
    if (record == nullptr || out == nullptr || outBytes == 0 || row.requestBytes == 0) {
        return -1;
    }
    size_t at = 0;
    out[0] = 0;
    if (!formatRecord(row.type, record, out, outBytes, &at)) {
        // Drops whatever was written before the failure, so a caller that overlooks the -1 finds
        // an empty string and not the first part of a request.
        out[0] = 0;
        return -1;
    }
    // The offset has counted each piece that fitted, so it equals the length of the joined text.
    return static_cast<int>(at);
}

}  // namespace vantor::morsk
