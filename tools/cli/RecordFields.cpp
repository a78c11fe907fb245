/*
 * Turns raw camera records into "name = value" lines and changes single fields in place, both
 * driven by a constant table of names, types, sizes and byte offsets. A caller finds a definition
 * by name or type, then passes it with the record's bytes to FormatRecord or ApplyAssignment,
 * which walk its field list and need no code for a particular record. Bytes that no field covers
 * are left as they were, so a record that was read, edited and sent back keeps them. ParseInt is
 * the shared strict number parser, for record types as well as field values.
 */
#include "RecordFields.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "darvel.h"

namespace vantor::cli {
namespace {

// The width comes from the struct's array, so a changed array length reaches the printing and the
// length check without an edit here.
#define T_(R, m, n)                           \
    FieldDef {                                \
        n, offsetof(R, m), sizeof(R::m), true \
    }
// The member must be a 32-bit integer: four bytes are copied whatever its declared type is.
#define I_(R, m, n)                 \
    FieldDef {                      \
        n, offsetof(R, m), 4, false \
    }
// For text placed by number instead of by struct member. The compiler cannot compare these numbers
// with the record layout, so a change of layout has to be repeated here by hand.
#define T_AT(off, width, n) \
    FieldDef {              \
        n, off, width, true \
    }
// Integer counterpart of T_AT, used below for small records that are described without a struct.
#define I_AT(off, n)     \
    FieldDef {           \
        n, off, 4, false \
    }

// Lookups return the first match and the usage text lists the names in this order. A get type of 0
// means the record cannot be read, and a set type of 0 that it cannot be written.
std::vector<RecordDef> Build() {
    std::vector<RecordDef> r;
    {
        using R = DarvelNetworkRecord;
        r.push_back(
            {"network",
             DARVEL_GET_NETWORK,
             DARVEL_SET_NETWORK,
             sizeof(R),
             {T_(R, ip, "ip"), T_(R, mask, "mask"), T_(R, gateway, "gateway"), T_(R, dns1, "dns1"),
              T_(R, dns2, "dns2"), I_(R, dhcp, "dhcp"), I_(R, port, "port")}});
    }
    {
        using R = DarvelUsersRecord;
        r.push_back({"users",
                     DARVEL_GET_USERS,
                     DARVEL_SET_USERS,
                     sizeof(R),
                     {T_(R, user1, "user1"), T_(R, pwd1, "pwd1"), T_(R, user2, "user2"),
                      T_(R, pwd2, "pwd2"), T_(R, user3, "user3"), T_(R, pwd3, "pwd3")}});
    }
    {
        using R = DarvelDdnsRecord;
        r.push_back({"ddns",
                     DARVEL_GET_DDNS,
                     DARVEL_SET_DDNS,
                     sizeof(R),
                     {I_(R, service, "service"), T_(R, user, "user"), T_(R, pwd, "pwd"),
                      T_(R, host, "host"), T_(R, proxySvr, "proxy_svr"), I_(R, mode, "mode"),
                      I_(R, proxyPort, "proxy_port"), I_(R, status, "status")}});
    }
    {
        using R = DarvelFtpRecord;
        r.push_back(
            {"ftp",
             DARVEL_GET_FTP,
             DARVEL_SET_FTP,
             sizeof(R),
             {T_(R, svr, "svr"), T_(R, user, "user"), T_(R, pwd, "pwd"), T_(R, dir, "dir"),
              I_(R, port, "port"), I_(R, mode, "mode"), I_(R, uploadInterval, "upload_interval")}});
    }
    {
        using R = DarvelMailRecord;
        // The receivers are adjacent 64-byte slots: 256, 320, 384 and 448, the last one ending at
        // 512. The other fields take their offsets from the struct.
        r.push_back(
            {"mail",
             DARVEL_GET_MAIL,
             DARVEL_SET_MAIL,
             sizeof(R),
             {T_(R, svr, "svr"), T_(R, user, "user"), T_(R, pwd, "pwd"), T_(R, sender, "sender"),
              T_AT(256, 64, "receiver1"), T_AT(320, 64, "receiver2"), T_AT(384, 64, "receiver3"),
              T_AT(448, 64, "receiver4"), I_(R, port, "port"), I_(R, ssl, "ssl"),
              I_(R, smtpUpload, "smtpupload")}});
    }
    {
        using R = DarvelMiscRecord;
        r.push_back(
            {"misc",
             DARVEL_GET_MISC,
             DARVEL_SET_MISC,
             sizeof(R),
             {I_(R, ledMode, "led_mode"), I_(R, ptzCenterOnStart, "ptz_center_onstart"),
              I_(R, ptzRunTimes, "ptz_run_times"), I_(R, patrolRate, "patrol_rate"),
              I_(R, patrolUpRate, "patrol_up_rate"), I_(R, patrolDownRate, "patrol_down_rate"),
              I_(R, patrolLeftRate, "patrol_left_rate"),
              I_(R, patrolRightRate, "patrol_right_rate"), I_(R, dispPreset, "disppreset"),
              I_(R, presetOnStart, "preset_onstart")}});
    }
    {
        using R = DarvelWifiRecord;
        // The four keys are adjacent 128-byte slots starting at 156, so key2 is at 156 + 128 = 284
        // and key4 at 540 ends at 668.
        r.push_back({"wifi",
                     DARVEL_GET_WIFI,
                     DARVEL_SET_WIFI,
                     sizeof(R),
                     {I_(R, enable, "enable"), T_(R, ssid, "ssid"), I_(R, channel, "channel"),
                      I_(R, mode, "mode"), I_(R, authType, "authtype"), I_(R, encrypt, "encrypt"),
                      I_(R, keyFormat, "keyformat"), I_(R, defKey, "defkey"),
                      T_AT(156, 128, "key1"), T_AT(284, 128, "key2"), T_AT(412, 128, "key3"),
                      T_AT(540, 128, "key4"), T_(R, wpaPsk, "wpa_psk")}});
    }
    {
        using R = DarvelDateTimeRecord;
        r.push_back({"datetime",
                     DARVEL_GET_DATETIME,
                     DARVEL_SET_DATETIME,
                     sizeof(R),
                     {I_(R, now, "now"), I_(R, tz, "tz"), I_(R, ntpEnable, "ntp_enable"),
                      T_(R, ntpSvr, "ntp_svr"), I_(R, dstEnable, "dst_enable"),
                      I_(R, dstTime, "dst_time")}});
    }
    {
        using R = DarvelAlarmRecord;
        r.push_back(
            {"alarm",
             DARVEL_GET_ALARM,
             DARVEL_SET_ALARM,
             sizeof(R),
             {I_(R, motionArmed, "motion_armed"), I_(R, motionSensitivity, "motion_sensitivity"),
              I_(R, inputArmed, "input_armed"), I_(R, ioinLevel, "ioin_level"),
              I_(R, ioLinkage, "iolinkage"), I_(R, iooutLevel, "ioout_level"),
              I_(R, presetSit, "preset"), I_(R, mail, "mail"), I_(R, record, "record"),
              I_(R, uploadInterval, "upload_interval"), I_(R, scheduleEnable, "schedule_enable"),
              I_(R, audio, "audio"), I_(R, temperature, "temperature"),
              I_(R, pirEnable, "pirenable"), I_(R, callSound, "call_sound")}});
    }
    {
        using R = DarvelRecordScheduleRecord;
        r.push_back(
            {"recordsch",
             DARVEL_GET_RECORD_SCHEDULE,
             DARVEL_SET_RECORD_SCHEDULE,
             sizeof(R),
             {I_(R, coverEnable, "cover"), I_(R, timer, "timer"), I_(R, timeEnable, "time_enable"),
              I_(R, sdStatus, "sd_status"), I_(R, sdTotal, "sdtotal"), I_(R, sdFree, "sdfree"),
              I_(R, audio, "audio"), I_(R, stream, "stream")}});
    }
    {
        using R = DarvelCameraParamsRecord;
        // Read-only here: with set type 0, the command line refuses "set camera" before it
        // connects.
        r.push_back(
            {"camera",
             DARVEL_GET_CAMERA_PARAMS,
             0,
             sizeof(R),
             {I_(R, resolution, "resolution"), I_(R, bright, "bright"), I_(R, contrast, "contrast"),
              I_(R, hue, "hue"), I_(R, saturation, "saturation"), I_(R, flip, "flip"),
              I_(R, mode, "mode"), I_(R, encFramerate, "enc_framerate"),
              I_(R, encBitrate, "enc_bitrate"), I_(R, ircut, "ircut"), I_(R, inVolume, "involume"),
              I_(R, outVolume, "outvolume")}});
    }
    {
        using R = DarvelStatusRecord;
        r.push_back({"status",
                     DARVEL_GET_STATUS,
                     0,
                     sizeof(R),
                     {T_(R, sysVer, "sys_ver"), T_(R, alias, "alias"), T_(R, deviceId, "deviceid"),
                      I_(R, alarmStatus, "alarm_status"), I_(R, sdStatus, "sdstatus"),
                      I_(R, sdTotal, "sdtotal"), I_(R, sdFree, "sdfree"), T_(R, mac, "mac"),
                      T_(R, wifiMac, "wifimac"), I_(R, dnsStatus, "dns_status"),
                      I_(R, upnpStatus, "upnp_status"), I_(R, batCapacity, "batcapacity"),
                      I_(R, mcuVersion, "mcuversion")}});
    }
    {
        using R = DarvelApWifiRecord;
        r.push_back({"apwifi",
                     DARVEL_GET_APWIFI,
                     DARVEL_SET_APWIFI,
                     sizeof(R),
                     {I_(R, encrypt, "encrypt"), I_(R, port, "port"), T_(R, key, "key"),
                      T_(R, ssid, "ssid"), T_(R, ipAddr, "ipaddr"), T_(R, mask, "mask"),
                      T_(R, startIp, "startip"), T_(R, endIp, "endip")}});
    }
    {
        using R = DarvelRtspRecord;
        r.push_back({"rtsp",
                     DARVEL_GET_RTSP,
                     DARVEL_SET_RTSP,
                     sizeof(R),
                     {I_(R, enable, "enable"), I_(R, port, "port"), T_(R, user, "user"),
                      T_(R, pwd, "pwd")}});
    }
    // The one record without a get type. A change therefore starts from 64 zero bytes instead of
    // the device's current value, and "get alias" is refused.
    r.push_back({"alias", 0, DARVEL_SET_ALIAS, 64, {T_AT(0, 64, "alias")}});
    // A record that is a single integer, so the field sits at offset 0 and fills the whole size of
    // 4.
    r.push_back({"onvif", DARVEL_GET_ONVIF, DARVEL_SET_ONVIF, 4, {I_AT(0, "onvifenable")}});
    r.push_back({"onlineusers", DARVEL_GET_ONLINE_USER, 0, 4, {I_AT(0, "p2pcount")}});
    r.push_back({"smartrecord",
                 DARVEL_GET_SMART_RECORD,
                 DARVEL_SET_SMART_RECORD,
                 4,
                 {I_AT(0, "smart_record")}});
    r.push_back({"buzzer", DARVEL_GET_BUZZER, DARVEL_SET_BUZZER, 4, {I_AT(0, "buzzer")}});
    r.push_back({"alarmswitch",
                 DARVEL_GET_ALARM_SWITCH,
                 DARVEL_SET_ALARM_SWITCH,
                 4,
                 {I_AT(0, "alarmswitch")}});
    r.push_back({"p2puser", DARVEL_GET_P2P_USER, 0, 4, {I_AT(0, "p2pused")}});
    // Two integers side by side, at 0 and 4, which make up the size of 8. Changing one of them
    // sends the other back as it was read.
    r.push_back({"webtelnet",
                 DARVEL_GET_WEB_TELNET,
                 DARVEL_SET_WEB_TELNET,
                 8,
                 {I_AT(0, "www"), I_AT(4, "telnet")}});
    {
        using R = DarvelSmartLightRecord;
        r.push_back({"smartlight",
                     DARVEL_GET_SMART_LIGHT,
                     DARVEL_SET_SMART_LIGHT,
                     sizeof(R),
                     {I_(R, lightSwitch, "light_switch"), I_(R, manualTime, "manual_time"),
                      I_(R, autoTime, "auto_time"), I_(R, intensity, "intensity"),
                      I_(R, adcValue, "adc_value"), I_(R, pirIntensity, "pir_intensity")}});
    }
    {
        using R = DarvelDoorbellUserRecord;
        r.push_back({"doorbelluser",
                     DARVEL_GET_DOORBELL_USER,
                     DARVEL_SET_DOORBELL_USER,
                     sizeof(R),
                     {T_(R, user, "user"), T_(R, pwd, "pwd")}});
    }
    return r;
}

}  // namespace

// Built on the first call and constant from then on, so definitions found in it can be kept by
// pointer for the rest of the run.
const std::vector<RecordDef>& Records() {
    static const std::vector<RecordDef> kRecords = Build();
    return kRecords;
}

// Accepts the text only if all of it is one number within min and max, both included. On failure
// *out keeps its former value, so callers may preset a default.
bool ParseInt(const std::string& text, long long min, long long max, long long* out) {
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success. A value left by an earlier
    // call would make a good number look like an overflow.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "0x2701" and "9985" give the same type.
    long long v = strtoll(text.c_str(), &end, 0);
    // The tests catch, in order, overflow of long long, text without digits, trailing characters
    // as in "12x", and values outside the range.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// A number is compared with the set type as well as the get type, so either one finds the record.
// Text that does not parse as a number is compared by name alone.
const RecordDef* FindRecord(const std::string& nameOrType) {
    long long type = 0;
    bool numeric = ParseInt(nameOrType, 0, 0xFFFF, &type);
    for (const RecordDef& d : Records()) {
        if (nameOrType == d.name || (numeric && (d.getType == type || d.setType == type))) {
            return &d;
        }
    }
    return nullptr;
}

// Compares get types alone, unlike FindRecord: a set type does not find its record here.
const RecordDef* RecordOfType(int type) {
    for (const RecordDef& d : Records()) {
        if (d.getType == type) {
            return &d;
        }
    }
    return nullptr;
}

// Produces one line per field in table order, each ended by a newline. An empty result means the
// record was too short or has no fields.
std::string FormatRecord(const RecordDef& def, const void* record, size_t size) {
    std::string out;
    // The offsets reach up to def.size, so a shorter buffer would be read past its end. A longer
    // one is accepted and its extra bytes are not printed.
    if (size < def.size) {
        return out;
    }
    const char* base = static_cast<const char*>(record);
    for (const FieldDef& f : def.fields) {
        out += f.name;
        out += " = ";
        if (f.text) {
            // A text may fill its field completely and then has no terminating zero, so the length
            // search stops at the field width.
            out.append(base + f.offset, strnlen(base + f.offset, f.size));
        } else {
            // Copied instead of read through a cast pointer, because the buffer need not be
            // aligned for an integer. The bytes are taken in the host's order and as signed, so
            // four 0xFF bytes print as -1.
            int32_t v;
            memcpy(&v, base + f.offset, sizeof(v));
            out += std::to_string(v);
        }
        out += '\n';
    }
    return out;
}

// The record must hold at least def.size bytes; no size is passed in, so the caller has to check
// that first. Any error returns before the first write, leaving the record unchanged.
std::string ApplyAssignment(const RecordDef& def, void* record, const std::string& assignment) {
    // The first '=' splits the text, so a value may contain more of them: "pwd=a=b" sets pwd to
    // "a=b". A missing name, as in "=5", is refused.
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        return "expected FIELD=VALUE, got \"" + assignment + "\"";
    }
    std::string name = assignment.substr(0, eq);
    std::string value = assignment.substr(eq + 1);
    char* base = static_cast<char*>(record);
    for (const FieldDef& f : def.fields) {
        if (name != f.name) {
            continue;
        }
        if (f.text) {
            // The comparison keeps one byte free for the terminating zero: a 64-byte field takes
            // at most 63 bytes.
            if (value.size() >= f.size) {
                return "value of " + name + " is longer than " + std::to_string(f.size - 1) +
                       " bytes";
            }
            // The whole field is cleared before the copy, which supplies the terminator and
            // removes the rest of a longer old text. An empty value therefore clears the field.
            memset(base + f.offset, 0, f.size);
            memcpy(base + f.offset, value.data(), value.size());
            return "";
        }
        long long v = 0;
        // An empty value is refused for integers. Values above 2147483647 are refused too, so a
        // word with all bits set has to be written as -1.
        if (!ParseInt(value, INT32_MIN, INT32_MAX, &v)) {
            return "value of " + name + " is not a 32-bit integer: \"" + value + "\"";
        }
        // The range check above guarantees that this cast keeps the value.
        int32_t w = static_cast<int32_t>(v);
        memcpy(base + f.offset, &w, sizeof(w));
        return "";
    }
    return "record " + std::string(def.name) + " has no field \"" + name + "\"";
}

}  // namespace vantor::cli
