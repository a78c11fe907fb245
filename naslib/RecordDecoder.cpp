/*
 * Turns a device's answer of keys and values into one of the fixed record structs. Decode checks
 * the record type against the caller's buffer size, clears the buffer and passes a fresh Fields to
 * decode, which picks the routine for that type. Fields does the lookups and counts absent keys,
 * and the record types differ in what they make of that count: many settings need every key, while
 * lists depend on their count alone. DecodeRecordFiles works beside this and sends a file list to
 * a callback entry by entry.
 */
#include "RecordDecoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/CAPPacket.h"
#include "protocol/DebugOut.h"

namespace vantor::morsk {
namespace {

// Collects fields of one answer; `missing` counts keys that were not in the answer.
struct Fields {
    CAPPacket& p;
    const char* text;
    int missing = 0;

    // Formats an indexed key into the caller's buffer, which must hold kNasKeyBytes, and returns
    // that buffer so the call can stand inside a lookup. The next call with the same buffer
    // overwrites the key. The format attribute says 3 and 4 because the hidden this pointer counts
    // as argument 1.
    const char* key(char* buf, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, kNasKeyBytes, fmt, ap);
        va_end(ap);
        return buf;
    }
    // A miss is counted but does not stop the decoding, so the caller can go on with the remaining
    // keys and judge the total at the end.
    bool txt(const char* k, char* field, size_t bytes) {
        if (p.GetQuotedValue(text, k, field, bytes) == 0) {
            ++missing;
            return false;
        }
        return true;
    }
    bool num(const char* k, int32_t* field) {
        // The value goes through a local, so a missing key leaves the field as it was, which is 0
        // after the clearing in Decode.
        int v = 0;
        if (p.GetIntValue(text, k, &v) == 0) {
            ++missing;
            return false;
        }
        *field = v;
        return true;
    }
    // A number the device writes as a quoted text.
    bool quotedNum(const char* k, int32_t* field) {
        // A text such as "-67" becomes -67. Text without leading digits becomes 0 and still counts
        // as found, because only an absent key is a miss.
        char buf[32] = {};
        if (!txt(k, buf, sizeof buf)) {
            return false;
        }
        *field = static_cast<int32_t>(std::strtol(buf, nullptr, 10));
        return true;
    }
};

// Both macros expect a Fields named F in scope. The field given to TXT must be a real array: for a
// pointer, sizeof would give the pointer's size instead of the room for the text.
#define TXT(f, k) F.txt(k, f, sizeof(f))
#define NUM(f, k) F.num(k, &(f))

// Keeps a count sent by the device inside the record's array, so the loops that use it cannot
// write past the end; a negative count gives 0 and the loop does not run.
int32_t clampCount(int32_t count, int32_t capacity) {
    if (count < 0) {
        return 0;
    }
    return count > capacity ? capacity : count;
}

void parseMac(const char* text, uint8_t mac[6]) {
    unsigned v[6] = {};
    // All six groups must be read before anything is stored: "0a:1b:2c:3d:4e:5f" gives the bytes
    // 0x0a to 0x5f, while "0a:1b" stores nothing and leaves the address as it was.
    if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) ==
        6) {
        for (int i = 0; i < 6; ++i) {
            mac[i] = static_cast<uint8_t>(v[i]);
        }
    }
}

// Reads on past missing keys, so a false result can still come with a largely filled record.
bool decodeStatus(Fields& F, NasStatus* r) {
    char k[kNasKeyBytes];
    TXT(r->sysVersion, "sys_ver=");
    TXT(r->deviceId, "deviceid=");
    TXT(r->alias, "alias=");
    TXT(r->apSsid, "apssid=");
    NUM(r->apEncrypt, "apencrypt=");
    TXT(r->externSsid, "externssid=");
    NUM(r->externSignal, "externsignale=");
    NUM(r->externStatus, "externstatus=");
    NUM(r->internet, "internet=");
    TXT(r->mac, "mac=");
    TXT(r->wifiMac, "wifimac=");
    NUM(r->alarmStatus, "alarm_status=");
    NUM(r->p2pStatus, "p2pstatus=");
    NUM(r->dnsStatus, "dns_status=");
    NUM(r->upnpStatus, "upnp_status=");
    NUM(r->externWifi, "externwifi=");
    NUM(r->recordSdStatus, "record_sd_status=");
    NUM(r->sdTotal, "sdtotal=");
    NUM(r->sdFree, "sdfree=");
    NUM(r->sdLevel, "sdlevel=");
    NUM(r->hardDiskStatus, "harddiskstatus=");
    NUM(r->hdPartitionNum, "hdpartitionnum=");
    for (int n = 0; n < 16; ++n) {
        // The disk and partition numbers in the keys start at 0 like the arrays, so
        // "harddisk3status=" goes to hardDisk[3].
        NUM(r->hardDisk[n], F.key(k, "harddisk%dstatus=", n));
    }
    for (int n = 0; n < 16; ++n) {
        NUM(r->partitionSize[n], F.key(k, "Partition%dsize=", n));
    }
    for (int n = 0; n < 4; ++n) {
        NUM(r->camStatus[n], F.key(k, "cam%dstatus=", n));
    }
    return F.missing == 0;
}

// The four cameras have nine keys each and all 36 must be present. An answer that describes only
// three cameras returns false, though those three are filled in.
bool decodeCameras(Fields& F, NasCameras* r) {
    char k[kNasKeyBytes];
    for (int c = 0; c < 4; ++c) {
        NasCamera& m = r->camera[c];
        TXT(m.alias, F.key(k, "cameraalia%d=", c));
        TXT(m.deviceId, F.key(k, "cameradeviceid%d=", c));
        TXT(m.mac, F.key(k, "cameramac%d=", c));
        TXT(m.user, F.key(k, "camerauser%d=", c));
        TXT(m.pwd, F.key(k, "camerapwd%d=", c));
        TXT(m.host, F.key(k, "camerahost%d=", c));
        NUM(m.port, F.key(k, "cameraport%d=", c));
        NUM(m.dhcp, F.key(k, "cameradhcp%d=", c));
        NUM(m.streamId, F.key(k, "camerastreamid%d=", c));
    }
    return F.missing == 0;
}

// Reads three values for each of seven days into one flat array, which must have room for 21. The
// prefix has to bring its own trailing underscore. Misses go to the shared counter, and the
// calling case decides whether they matter.
void decodeSchedule(Fields& F, const char* prefix, int32_t* slots) {
    static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    char k[kNasKeyBytes];
    for (int d = 0; d < 7; ++d) {
        for (int p = 0; p < 3; ++p) {
            // For Tuesday, d = 2, and p = 1 the key is "record_schedule_tue_1=" under the
            // recording prefix, and the value goes to slot 2 * 3 + 1 = 7.
            NUM(slots[d * 3 + p], F.key(k, "%s%s_%d=", prefix, kDays[d], p));
        }
    }
}

// Only the count decides the result here. A key missing from a single access point leaves a gap in
// that entry but does not throw away the rest of the list.
bool decodeWifiScan(Fields& F, NasWifiScan* r) {
    int32_t count = 0;
    if (!NUM(count, "ap_number=") || count == 0) {
        return false;
    }
    // The record stores the clamped count, so whoever reads it can loop to r->count without a
    // bound of their own.
    r->count = clampCount(count, NAS_WIFI_SCAN_MAX);
    char k[kNasKeyBytes];
    for (int i = 0; i < r->count; ++i) {
        NasWifiScanEntry& e = r->ap[i];
        TXT(e.ssid, F.key(k, "ap_ssid[%d]=", i));
        char mac[32] = {};
        // The address is parsed only if its key was found; otherwise e.mac keeps the zeros from
        // Decode.
        if (TXT(mac, F.key(k, "ap_mac[%d]=", i))) {
            parseMac(mac, e.mac);
        }
        NUM(e.security, F.key(k, "ap_security[%d]=", i));
        // Both signal values arrive as quoted text, unlike the other numbers of the entry, and so
        // need quotedNum instead of NUM.
        F.quotedNum(F.key(k, "ap_dbm0[%d]=", i), &e.dbm0);
        F.quotedNum(F.key(k, "ap_dbm1[%d]=", i), &e.dbm1);
        NUM(e.mode, F.key(k, "ap_mode[%d]=", i));
        NUM(e.channel, F.key(k, "ap_channel[%d]=", i));
    }
    return true;
}

// Works like the access point list: an absent or zero total fails, a total above
// NAS_CAMERA_SEARCH_MAX is cut to it, and keys missing inside an entry do not change the result.
bool decodeCameraSearch(Fields& F, NasCameraSearch* r) {
    int32_t count = 0;
    if (!NUM(count, "searchcamertotal=") || count == 0) {
        return false;
    }
    r->count = clampCount(count, NAS_CAMERA_SEARCH_MAX);
    char k[kNasKeyBytes];
    for (int i = 0; i < r->count; ++i) {
        NasFoundCamera& e = r->camera[i];
        TXT(e.alias, F.key(k, "recordcameraalias[%d]=", i));
        TXT(e.deviceId, F.key(k, "recorddeviceid[%d]=", i));
        TXT(e.mac, F.key(k, "recordmac[%d]=", i));
        TXT(e.ipAddr, F.key(k, "recordipaddr[%d]=", i));
        NUM(e.port, F.key(k, "recordport[%d]=", i));
        TXT(e.user, F.key(k, "recorduser[%d]=", i));
        TXT(e.pwd, F.key(k, "recordpwd[%d]=", i));
        NUM(e.dhcp, F.key(k, "recorddhcp[%d]=", i));
        NUM(e.streamId, F.key(k, "recordstreamid[%d]=", i));
    }
    return true;
}

bool decodePlugTimers(Fields& F, NasPlugTimers* r) {
    int32_t count = 0;
    // An absent, zero or negative count ends here, so the clamp below can only cut a count that is
    // too high.
    if (!NUM(count, "count=") || count <= 0) {
        return false;
    }
    r->count = clampCount(count, NAS_PLUG_TIMER_MAX);
    // The week starts on Monday here but on Sunday in decodeSchedule, so a day index must not be
    // carried from one record to the other: 0 is Monday in this one.
    static const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    char k[kNasKeyBytes];
    for (int i = 0; i < r->count; ++i) {
        NasPlugTimerEntry& e = r->timer[i];
        NUM(e.used, F.key(k, "used%d=", i));
        NUM(e.enable, F.key(k, "enable%d=", i));
        NUM(e.startTime, F.key(k, "starttime%d=", i));
        NUM(e.endTime, F.key(k, "endtime%d=", i));
        for (int d = 0; d < 7; ++d) {
            // The timer number follows the day directly: "wed4=" is read into timer[4].day[2].
            NUM(e.day[d], F.key(k, "%s%d=", kDays[d], i));
        }
    }
    return true;
}

// Walks the whole grid of zones and positions without asking for a count. "alarmcam[2][1]=" lands
// in entry[2][1], and numbers the device leaves out stay 0.
bool decodeAccessories(Fields& F, NasAccessories* r) {
    char k[kNasKeyBytes];
    for (int z = 0; z < NAS_ACCESSORY_ZONES; ++z) {
        for (int s = 0; s < NAS_ACCESSORY_POSITIONS; ++s) {
            NasAccessory& e = r->entry[z][s];
            NUM(e.cam, F.key(k, "alarmcam[%d][%d]=", z, s));
            NUM(e.key, F.key(k, "alarmkey[%d][%d]=", z, s));
            NUM(e.ptz, F.key(k, "alarmptz[%d][%d]=", z, s));
            TXT(e.alias, F.key(k, "alarmalias[%d][%d]=", z, s));
            NUM(e.linkChannel, F.key(k, "alarmlinkchnl[%d][%d]=", z, s));
            NUM(e.bound, F.key(k, "alarmbound[%d][%d]=", z, s));
        }
    }
    // Audio is set for a zone as a whole, hence one index in the key and a loop of its own.
    for (int z = 0; z < NAS_ACCESSORY_ZONES; ++z) {
        NUM(r->zoneAudio[z], F.key(k, "alarmaudio[%d]=", z));
    }
    NUM(r->zoneStatus, "zonestatus=");
    // Missing keys are still counted in F, but this record accepts an answer that covers only some
    // of the grid.
    return true;
}

bool decodeAlarmList(Fields& F, NasAlarmList* r) {
    int32_t count = 0;
    if (!NUM(count, "searchalarmtotal=") || count <= 0) {
        return false;
    }
    r->count = clampCount(count, NAS_FOUND_ACCESSORY_MAX);
    char k[kNasKeyBytes];
    for (int i = 0; i < r->count; ++i) {
        // A missing key leaves a 0 at its position, and the count is not lowered for it.
        NUM(r->keyValue[i], F.key(k, "keyvalue[%d]=", i));
    }
    return true;
}

// The answer has no count, so every scene position is looked up and keeps the device's index.
// Missing keys do not fail the record.
bool decodeScenes(Fields& F, NasScenes* r) {
    char k[kNasKeyBytes];
    for (int i = 0; i < NAS_SCENE_MAX; ++i) {
        NasScene& e = r->scene[i];
        NUM(e.used, F.key(k, "using[%d]=", i));
        NUM(e.bound, F.key(k, "bound[%d]=", i));
        NUM(e.type, F.key(k, "type[%d]=", i));
        NUM(e.position, F.key(k, "sit[%d]=", i));
        TXT(e.name, F.key(k, "name[%d]=", i));
        NUM(e.sceneType, F.key(k, "scenetype[%d]=", i));
    }
    return true;
}

// The casts below are unchecked: rec must really point to the struct that belongs to type, already
// cleared. Decode takes care of the size and the clearing before it calls this.
bool decode(Fields& F, int type, void* rec) {
    switch (type) {
        case NAS_GET_LOGIN: {
            auto* r = static_cast<NasLogin*>(rec);
            TXT(r->user, "user=");
            TXT(r->pwd, "pwd=");
            NUM(r->privilege, "pri=");
            return F.missing == 0;
        }
        case NAS_GET_STATUS:
            return decodeStatus(F, static_cast<NasStatus*>(rec));
        case NAS_GET_CAMERA:
            return decodeCameras(F, static_cast<NasCameras*>(rec));
        case NAS_GET_DATETIME: {
            auto* r = static_cast<NasDateTime*>(rec);
            NUM(r->now, "now=");
            NUM(r->tz, "tz=");
            NUM(r->ntpEnable, "ntpenable=");
            TXT(r->ntpServer, "ntpsvr=");
            NUM(r->ntpInterval, "ntpinterval=");
            return F.missing == 0;
        }
        case NAS_GET_PPPOE: {
            auto* r = static_cast<NasPppoe*>(rec);
            NUM(r->enable, "pppoeenable=");
            TXT(r->user, "pppoeuser=");
            TXT(r->pwd, "pppoepwd=");
            return F.missing == 0;
        }
        case NAS_GET_DDNS: {
            auto* r = static_cast<NasDdns*>(rec);
            NUM(r->service, "ddnsservice=");
            TXT(r->user, "ddnsuser=");
            TXT(r->pwd, "ddnspwd=");
            TXT(r->hostName, "hostname=");
            TXT(r->server, "ddnssvr=");
            NUM(r->port, "ddnsport=");
            return F.missing == 0;
        }
        case NAS_GET_RECORD_SCHEDULE: {
            auto* r = static_cast<NasRecordSchedule*>(rec);
            char k[kNasKeyBytes];
            NUM(r->coverEnable, "record_cover_enable=");
            NUM(r->timeEnable, "record_time_enable=");
            NUM(r->audioEnable, "record_audio_enable=");
            for (int n = 0; n < 4; ++n) {
                NUM(r->camera[n], F.key(k, "recordcamera%d=", n));
            }
            // The lookup takes the key exactly as spelt, so changing it to match the field name
            // would ask for a different key.
            NUM(r->cameraMotion, "recorcameramotion=");
            NUM(r->cameraGpio, "recorcameragpio=");
            decodeSchedule(F, "record_schedule_", r->schedule);
            // Unlike the alarm case below, which uses the same schedule routine, this one
            // tolerates missing keys; their fields stay 0.
            return true;
        }
        case NAS_GET_ALARM: {
            auto* r = static_cast<NasAlarm*>(rec);
            char k[kNasKeyBytes];
            NUM(r->scheduleEnable, "alarm_schedule_enable=");
            for (int n = 0; n < 4; ++n) {
                NUM(r->cameraEnable[n], F.key(k, "cameraenable%d=", n));
            }
            NUM(r->smoke, "smoke=");
            NUM(r->pir, "pir=");
            NUM(r->irc, "irc=");
            NUM(r->doorSensor, "doorsensor=");
            NUM(r->gas, "gas=");
            NUM(r->inputArmed, "alarm_input_armed=");
            NUM(r->presetSit, "alarm_preset_sit=");
            NUM(r->inputLevel, "alarm_input_level=");
            NUM(r->linkageEnable, "alarm_linkage_enable=");
            NUM(r->outputLevel, "alarm_output_level=");
            NUM(r->mail, "alarm_mail=");
            NUM(r->uploadInterval, "upload_interval=");
            decodeSchedule(F, "alarm_schedule_", r->schedule);
            // The 21 schedule values count as well: a single absent time slot makes the whole
            // result false.
            return F.missing == 0;
        }
        case NAS_GET_MAIL: {
            auto* r = static_cast<NasMail*>(rec);
            char k[kNasKeyBytes];
            TXT(r->server, "mail_svr=");
            NUM(r->port, "mail_port=");
            TXT(r->user, "mail_user=");
            TXT(r->pwd, "mail_pwd=");
            NUM(r->ssl, "mailssl=");
            TXT(r->sender, "mail_sender=");
            for (int n = 0; n < 4; ++n) {
                // The device numbers receivers from 1 and the array from 0, so "mail_receiver1="
                // fills receiver[0].
                TXT(r->receiver[n], F.key(k, "mail_receiver%d=", n + 1));
            }
            return F.missing == 0;
        }
        case NAS_GET_FTP: {
            auto* r = static_cast<NasFtp*>(rec);
            TXT(r->server, "ftp_svr=");
            NUM(r->port, "ftp_port=");
            TXT(r->user, "ftp_user=");
            TXT(r->pwd, "ftp_pwd=");
            TXT(r->dir, "ftp_dir=");
            NUM(r->mode, "ftp_mode=");
            return F.missing == 0;
        }
        case NAS_GET_NETWORK: {
            auto* r = static_cast<NasNetwork*>(rec);
            TXT(r->ipAddr, "ipaddr=");
            TXT(r->mask, "mask=");
            TXT(r->gateway, "gateway=");
            NUM(r->httpPort, "port=");
            NUM(r->rtspPort, "rtspport=");
            NUM(r->dhcp, "dhcpen=");
            TXT(r->dns1, "dns1=");
            TXT(r->dns2, "dns2=");
            return F.missing == 0;
        }
        case NAS_GET_APWIFI: {
            auto* r = static_cast<NasApWifi*>(rec);
            NUM(r->enable, "apenable=");
            NUM(r->encrypt, "apencrypt=");
            TXT(r->ssid, "apssid=");
            TXT(r->psk, "appsk=");
            NUM(r->channel, "apchannel=");
            TXT(r->ipAddr, "apipaddr=");
            TXT(r->mask, "apmask=");
            NUM(r->mode, "apmode=");
            TXT(r->startIp, "apstartip=");
            TXT(r->endIp, "apendip=");
            return F.missing == 0;
        }
        case NAS_GET_WIFI: {
            auto* r = static_cast<NasWifi*>(rec);
            NUM(r->enable, "wifi_enable=");
            TXT(r->ssid, "wifi_ssid=");
            NUM(r->channel, "wifi_channel=");
            NUM(r->mode, "wifi_mode=");
            NUM(r->encrypt, "wifi_encrypt=");
            TXT(r->psk, "wifi_psk=");
            return F.missing == 0;
        }
        case NAS_WIFI_SCAN:
            return decodeWifiScan(F, static_cast<NasWifiScan*>(rec));
        case NAS_GET_FACTORY: {
            auto* r = static_cast<NasFactory*>(rec);
            TXT(r->user, "factory_user=");
            NUM(r->status, "factory_status=");
            TXT(r->server, "factory_server=");
            NUM(r->port, "factory_port=");
            TXT(r->passwd, "factory_passwd=");
            NUM(r->mode, "factory_mode=");
            NUM(r->index, "factory_index=");
            NUM(r->heartbeat, "factory_heatbeat=");
            return F.missing == 0;
        }
        case NAS_GET_PNP_SERVER: {
            auto* r = static_cast<NasPnpServer*>(rec);
            TXT(r->server, "pnpserver=");
            NUM(r->port, "pnpport=");
            TXT(r->user, "pnpuser=");
            TXT(r->pwd, "pnppwd=");
            return F.missing == 0;
        }
        case NAS_GET_USERS: {
            auto* r = static_cast<NasUsers*>(rec);
            TXT(r->user1, "user1_name=");
            TXT(r->pwd1, "user1_pwd=");
            TXT(r->user2, "user2_name=");
            TXT(r->pwd2, "user2_pwd=");
            TXT(r->user3, "user3_name=");
            TXT(r->pwd3, "user3_pwd=");
            return F.missing == 0;
        }
        case NAS_SEARCH_CAMERA:
            return decodeCameraSearch(F, static_cast<NasCameraSearch*>(rec));
        case NAS_SET_PLUG_DIRECT:
            // Records with a single field return the lookup's own result, so false means that the
            // one key was absent.
            return TXT(static_cast<NasPlugDirect*>(rec)->ssid, "direct_ssid=");
        case NAS_GET_PLUG_RELAY:
            return NUM(static_cast<NasPlugRelay*>(rec)->status, "status=");
        case NAS_GET_PLUG_TIMERS:
            return decodePlugTimers(F, static_cast<NasPlugTimers*>(rec));
        case NAS_GET_PLUG_DELAY:
            // The device's enable value is not taken: the record reports only the minutes.
            return NUM(static_cast<NasPlugDelay*>(rec)->minutes, "minute=");
        case NAS_GET_PLUG_KEY:
            return TXT(static_cast<NasPlugKey*>(rec)->key, "key=");
        case NAS_GET_APP_VERSION:
            return TXT(static_cast<NasAppVersion*>(rec)->version, "app_version=");
        case NAS_GET_ACCESSORIES:
            return decodeAccessories(F, static_cast<NasAccessories*>(rec));
        case NAS_GET_CONFIG_RESULT:
            return NUM(static_cast<NasConfigResult*>(rec)->isConfig, "Isconfig=");
        case NAS_GET_ALARM_LIST:
            return decodeAlarmList(F, static_cast<NasAlarmList*>(rec));
        case NAS_GET_CHANNEL_SCENE:
            return decodeScenes(F, static_cast<NasScenes*>(rec));
        // A type needs both a case here and a row in kSizes. With the row alone it ends here with
        // a cleared record; with the case alone Decode turns it away earlier.
        default:
            return false;
    }
}

struct RecordSize {
    int type;
    size_t bytes;
};
// Pairs each record type with the size of its struct. Decode compares this with the caller's size,
// so a buffer meant for another record is refused whenever the sizes differ.
constexpr RecordSize kSizes[] = {
    {NAS_GET_LOGIN, sizeof(NasLogin)},
    {NAS_GET_STATUS, sizeof(NasStatus)},
    {NAS_GET_CAMERA, sizeof(NasCameras)},
    {NAS_GET_DATETIME, sizeof(NasDateTime)},
    {NAS_GET_PPPOE, sizeof(NasPppoe)},
    {NAS_GET_DDNS, sizeof(NasDdns)},
    {NAS_GET_RECORD_SCHEDULE, sizeof(NasRecordSchedule)},
    {NAS_GET_ALARM, sizeof(NasAlarm)},
    {NAS_GET_MAIL, sizeof(NasMail)},
    {NAS_GET_FTP, sizeof(NasFtp)},
    {NAS_GET_NETWORK, sizeof(NasNetwork)},
    {NAS_GET_APWIFI, sizeof(NasApWifi)},
    {NAS_GET_WIFI, sizeof(NasWifi)},
    {NAS_WIFI_SCAN, sizeof(NasWifiScan)},
    {NAS_GET_FACTORY, sizeof(NasFactory)},
    {NAS_GET_PNP_SERVER, sizeof(NasPnpServer)},
    {NAS_GET_USERS, sizeof(NasUsers)},
    {NAS_SEARCH_CAMERA, sizeof(NasCameraSearch)},
    {NAS_SET_PLUG_DIRECT, sizeof(NasPlugDirect)},
    {NAS_GET_PLUG_RELAY, sizeof(NasPlugRelay)},
    {NAS_GET_PLUG_TIMERS, sizeof(NasPlugTimers)},
    {NAS_GET_PLUG_DELAY, sizeof(NasPlugDelay)},
    {NAS_GET_PLUG_KEY, sizeof(NasPlugKey)},
    {NAS_GET_APP_VERSION, sizeof(NasAppVersion)},
    {NAS_GET_ACCESSORIES, sizeof(NasAccessories)},
    {NAS_GET_CONFIG_RESULT, sizeof(NasConfigResult)},
    {NAS_GET_ALARM_LIST, sizeof(NasAlarmList)},
    {NAS_GET_CHANNEL_SCENE, sizeof(NasScenes)},
};

}  // namespace

// A null pointer, an unknown type or a wrong size returns false and leaves the record untouched.
// After those checks the record is cleared, so a false result from decode can leave it empty or
// partly filled.
bool RecordDecoder::Decode(CAPPacket& packet, int recordType, const char* text, void* record,
                           size_t recordBytes) {
    if (text == nullptr || record == nullptr) {
        return false;
    }
    bool known = false;
    for (const auto& s : kSizes) {
        if (s.type == recordType) {
            // The size must match exactly; a larger buffer is refused too. The first row with the
            // type settles the matter and ends the search.
            known = s.bytes == recordBytes;
            break;
        }
    }
    if (!known) {
        return false;
    }
    // The number lookups leave a field alone when its key is absent, so without this the caller's
    // old contents would show through. It also means the record structs have to stay plain data.
    std::memset(record, 0, recordBytes);
    // A new Fields for each call starts the missing count at 0, so misses in one answer cannot
    // fail the next.
    Fields F{packet, text};
    return decode(F, recordType, record);
}

// Calls deliver once per entry, in order and before returning, and returns how many entries it
// went through. That number is the same when deliver is empty.
int RecordDecoder::DecodeRecordFiles(
    CAPPacket& packet, const char* text,
    const std::function<void(const NasRecordFileEntry&)>& deliver) {
    int count = 0;
    // An absent, zero or negative count means no entries, and deliver is not called.
    if (text == nullptr || packet.GetIntValue(text, "record_num0=", &count) == 0 || count < 1) {
        DebugOut("CAPNasPacket::UnPacketRecordFileListV2: record count is zero.\n");
        return 0;
    }
    // Only the loop is limited. With a count five above kNasRecordFileMaxEntries, the last five
    // files are not delivered, yet each entry's total still gives the device's full count.
    int entries = count > kNasRecordFileMaxEntries ? kNasRecordFileMaxEntries : count;
    Fields F{packet, text};
    char k[kNasKeyBytes];
    for (int i = 0; i < entries; ++i) {
        // A fresh zeroed entry for each turn keeps a missing number from inheriting the previous
        // file's value.
        NasRecordFileEntry e{};
        e.total = count;
        // The index given out starts at 1 while the keys start at 0: "record_name0[0]=" belongs to
        // index 1.
        e.index = i + 1;
        TXT(e.name, F.key(k, "record_name0[%d]=", i));
        NUM(e.channel, F.key(k, "record_channel0[%d]=", i));
        NUM(e.size, F.key(k, "record_size0[%d]=", i));
        NUM(e.alarmType, F.key(k, "record_alarmtype0[%d]=", i));
        NUM(e.startTime, F.key(k, "record_starttime0[%d]=", i));
        NUM(e.endTime, F.key(k, "record_endtime0[%d]=", i));
        NUM(e.partition, F.key(k, "record_partition0[%d]=", i));
        if (deliver) {
            // The entry is a local of this turn, so a receiver that wants to keep it must copy it.
            deliver(e);
        }
    }
    return entries;
}

// Accepts two forms of success: the literal "result= 0", with its one space, anywhere in the text,
// or a quoted result that is exactly "ok". A null text or any other result counts as failure.
bool RecordDecoder::IsOk(CAPPacket& packet, const char* text) {
    if (text == nullptr) {
        return false;
    }
    if (std::strstr(text, "result= 0") != nullptr) {
        return true;
    }
    char value[8] = {};
    return packet.GetQuotedValue(text, "result=", value, sizeof value) != 0 &&
           std::strcmp(value, "ok") == 0;
}

// Folds the device's alarm types into another set of codes. The mapping cannot be reversed, since
// 1 and 5 both give 33, and 3 and 4 both give 36.
int RecordDecoder::MapAlarmType(int32_t t) {
    switch (t) {
        case 0:
            return 25;
        case 1:
        case 5:
            return 33;
        case 2:
            return 32;
        case 3:
        case 4:
            return 36;
        case 6:
            return 37;
        case 7:
            return 38;
        case 8:
            return 39;
        case 9:
            return 40;
        case 10:
            return 41;
        case 96:
            return 96;
        default:
            // Types 64 to 95 keep their number, as 96 does through its own case. What is left
            // gives -1: 70 stays 70, while 11, 63 and 97 all become -1.
            return (t >= 64 && t <= 95) ? t : -1;
    }
}

}  // namespace vantor::morsk
