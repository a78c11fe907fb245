/*
 * Turns the text of a device answer, a run of key=value items, into a fixed-layout binary record
 * chosen by type code. Decode clears the output buffer, then fills it from field tables or key
 * lists; types it does not know pass to DecodeLists and from there to DecodeSingle. The three
 * share one result rule: the size of the record on success, 0 on failure. RecordCount and
 * RecordEntry stand apart from that chain and read a recording list one entry at a time into the
 * caller's own struct.
 */
#include "CameraRecordDecoder.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "protocol/DebugOut.h"

namespace vantor::darvel {
namespace {

// Field kinds. Fields tests for S and B by name and treats any other value as a 4-byte integer, so
// a new kind also needs a branch there.
constexpr char I = 'i';
constexpr char S = 's';
constexpr char B = 'b';

// Row for a 4-byte integer member. The size is fixed at 4 and GetInt copies exactly that many
// bytes, so the member has to be 32 bits wide. Offsets are narrowed to 16 bits, which limits a
// record to fields starting below 65536.
#define F_I(R, m, key, req) \
    { key, static_cast<uint16_t>(offsetof(R, m)), 4, I, req }
// Row for a text member. The width is taken from the member itself, so resizing the array in the
// record also changes how much GetText may write.
#define F_S(R, m, key, req) \
    { key, static_cast<uint16_t>(offsetof(R, m)), static_cast<uint16_t>(sizeof(R::m)), S, req }
// Integer row at a bare byte offset, for places not addressed through a member name. The number
// has to be kept in step with the record layout by hand.
#define F_AT(off, key, req) \
    { key, off, 4, I, req }

// The names are part of the schedule keys and their order is the storage order: sun is row 0 and
// sat is row 6. Reordering them would move every schedule value in the records.
const char* const kDays[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

}  // namespace

// Writes the four bytes only when the key was found. On failure the destination keeps what it
// held, which after the clearing in Decode or RecordEntry is zero, so callers may ignore the
// result for optional values.
bool CameraRecordDecoder::GetInt(const char* text, const char* key, uint8_t* at) {
    int v = 0;
    if (x_.GetIntValue(text, key, &v) == 0) {
        return false;
    }
    // The copy through a 32-bit variable fixes the stored width at four bytes, and memcpy lets the
    // destination be any byte position without an alignment demand.
    int32_t w = v;
    memcpy(at, &w, sizeof(w));
    return true;
}

// The size passed is the full width of the destination field, not a text length. A zero result
// from GetQuotedValue counts as a missing key.
bool CameraRecordDecoder::GetText(const char* text, const char* key, uint8_t* at, size_t size) {
    return x_.GetQuotedValue(text, key, reinterpret_cast<char*>(at), size) != 0;
}

// Walks the table in order and stops at the first required key that is missing, so a false result
// can leave earlier fields already written. Callers answer that with size 0, which tells their own
// caller not to use the buffer.
bool CameraRecordDecoder::Fields(const char* text, const Field* fields, size_t count,
                                 uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        bool ok = false;
        if (f.kind == S) {
            ok = GetText(text, f.key, out + f.offset, f.size);
        } else if (f.kind == B) {
            // Byte fields keep only the low eight bits of the parsed number: 300 is stored as 44
            // and -1 as 255. Going through GetInt instead would write four bytes and run over the
            // three neighbouring fields.
            int v = 0;
            ok = x_.GetIntValue(text, f.key, &v) != 0;
            if (ok) {
                out[f.offset] = static_cast<uint8_t>(v & 0xFF);
            }
        } else {
            ok = GetInt(text, f.key, out + f.offset);
        }
        // A missing optional key is not an error. Its field stays zero, so a reader of the record
        // cannot tell an absent key from one sent as 0.
        if (!ok && f.required) {
            return false;
        }
    }
    return true;
}

// The buffer must hold at least kDecodedRecordMax bytes whatever the type, because that many are
// cleared before the type is looked at. After a 0 result its content is unspecified: it may be
// zero or partly filled.
size_t CameraRecordDecoder::Decode(int type, const char* text, uint8_t* out) {
    // Has to come before any branch. Optional fields, unused list slots and padding are never
    // written later and depend on this for their zero value.
    memset(out, 0, kDecodedRecordMax);
    switch (type) {
        case DARVEL_GET_NETWORK: {
            using R = DarvelNetworkRecord;
            // Rows may stand in any order, since each carries its own offset. The order only
            // decides which missing key ends the decoding first.
            static const Field f[] = {
                F_S(R, ip, "ip=", true),           F_S(R, mask, "mask=", true),
                F_S(R, gateway, "gateway=", true), F_S(R, dns1, "dns1=", true),
                F_S(R, dns2, "dns2=", true),       F_I(R, dhcp, "dhcpen=", true),
                F_I(R, port, "port=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_USERS: {
            using R = DarvelUsersRecord;
            static const Field f[] = {
                F_S(R, user1, "user1_name=", true), F_S(R, pwd1, "user1_pwd=", true),
                F_S(R, user2, "user2_name=", true), F_S(R, pwd2, "user2_pwd=", true),
                F_S(R, user3, "user3_name=", true), F_S(R, pwd3, "user3_pwd=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_DDNS: {
            using R = DarvelDdnsRecord;
            static const Field f[] = {F_I(R, service, "ddns_service=", true),
                                      F_S(R, user, "ddns_user=", true),
                                      F_S(R, pwd, "ddns_pwd=", true),
                                      F_S(R, host, "ddns_host=", true),
                                      F_S(R, proxySvr, "ddns_proxy_svr=", true),
                                      F_I(R, mode, "ddns_mode=", true),
                                      F_I(R, proxyPort, "ddns_proxy_port=", true),
                                      F_I(R, status, "ddns_status=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_FTP: {
            using R = DarvelFtpRecord;
            static const Field f[] = {F_S(R, svr, "ftp_svr=", true),
                                      F_S(R, user, "ftp_user=", true),
                                      F_S(R, pwd, "ftp_pwd=", true),
                                      F_S(R, dir, "ftp_dir=", true),
                                      F_I(R, port, "ftp_port=", true),
                                      F_I(R, mode, "ftp_mode=", true),
                                      F_I(R, uploadInterval, "ftp_upload_interval=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_MAIL: {
            using R = DarvelMailRecord;
            // The four receivers are placed by number, 64 bytes each: 256, 320, 384 and 448,
            // ending at 512. If a field before them changes size, these offsets must change too,
            // while the F_S and F_I rows follow by themselves. Only smtpupload= may be absent.
            static const Field f[] = {
                F_S(R, svr, "mail_svr=", true),          F_S(R, user, "mail_user=", true),
                F_S(R, pwd, "mail_pwd=", true),          F_S(R, sender, "mail_sender=", true),
                {"mail_receiver1=", 256, 64, S, true},   {"mail_receiver2=", 320, 64, S, true},
                {"mail_receiver3=", 384, 64, S, true},   {"mail_receiver4=", 448, 64, S, true},
                F_I(R, port, "mail_port=", true),        F_I(R, ssl, "mailssl=", true),
                F_I(R, smtpUpload, "smtpupload=", false)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_MISC: {
            using R = DarvelMiscRecord;
            static const Field f[] = {F_I(R, ledMode, "led_mode=", true),
                                      F_I(R, ptzCenterOnStart, "ptz_center_onstart=", true),
                                      F_I(R, ptzRunTimes, "ptruntimes=", true),
                                      F_I(R, patrolRate, "ptz_patrol_rate=", true),
                                      F_I(R, patrolUpRate, "ptz_patrol_up_rate=", true),
                                      F_I(R, patrolDownRate, "ptz_patrol_down_rate=", true),
                                      F_I(R, patrolLeftRate, "ptz_patrol_left_rate=", true),
                                      F_I(R, patrolRightRate, "ptz_patrol_right_rate=", true),
                                      F_I(R, dispPreset, "ptz_disppreset=", true),
                                      F_I(R, presetOnStart, "preset_onstart=", true)};
            if (!Fields(text, f, std::size(f), out)) {
                return 0;
            }
            // The suffix is one hexadecimal digit, so index 10 is preseta= and index 15 is
            // presetf=. A decimal format would ask for preset10= instead.
            static const char* const kPresetKeys[16] = {
                "preset0=", "preset1=", "preset2=", "preset3=", "preset4=", "preset5=",
                "preset6=", "preset7=", "preset8=", "preset9=", "preseta=", "presetb=",
                "presetc=", "presetd=", "presete=", "presetf="};
            int probe = 0;
            // The first preset key decides for the whole group. If it is absent, the other fifteen
            // are not searched, the presets stay zero and the record still counts as decoded.
            if (x_.GetIntValue(text, kPresetKeys[0], &probe) != 0) {
                for (int i = 0; i < 16; ++i) {
                    // Presets are packed one byte apart, so key i lands at presets + i and the
                    // kind must be B. The row is optional, so the result of Fields is true in any
                    // case and need not be checked.
                    Field pf{kPresetKeys[i], static_cast<uint16_t>(offsetof(R, presets) + i), 1, B,
                             false};
                    Fields(text, &pf, 1, out);
                }
            }
            return sizeof(R);
        }
        case DARVEL_GET_WIFI: {
            using R = DarvelWifiRecord;
            // Only the enable flag is required; an answer with nothing else still gives a
            // full-size record. The four keys take 128 bytes each from offset 156, so the last one
            // starts at 540 and ends at 668, exactly where the four bit-length integers begin.
            static const Field f[] = {F_I(R, enable, "wifi_enable=", true),
                                      F_S(R, ssid, "wifi_ssid=", false),
                                      F_I(R, channel, "wifi_channel=", false),
                                      F_I(R, mode, "wifi_mode=", false),
                                      F_I(R, authType, "wifi_authtype=", false),
                                      F_I(R, encrypt, "wifi_encrypt=", false),
                                      F_I(R, keyFormat, "wifi_keyformat=", false),
                                      F_I(R, defKey, "wifi_defkey=", false),
                                      {"wifi_key1=", 156, 128, S, false},
                                      {"wifi_key2=", 284, 128, S, false},
                                      {"wifi_key3=", 412, 128, S, false},
                                      {"wifi_key4=", 540, 128, S, false},
                                      F_AT(668, "wifi_key1_bits=", false),
                                      F_AT(672, "wifi_key2_bits=", false),
                                      F_AT(676, "wifi_key3_bits=", false),
                                      F_AT(680, "wifi_key4_bits=", false),
                                      F_S(R, wpaPsk, "wifi_wpa_psk=", false)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_DATETIME: {
            using R = DarvelDateTimeRecord;
            static const Field f[] = {F_I(R, now, "now=", true),
                                      F_I(R, tz, "tz=", true),
                                      F_I(R, ntpEnable, "ntp_enable=", true),
                                      F_S(R, ntpSvr, "ntp_svr=", true),
                                      F_I(R, dstEnable, "dst_enable=", false),
                                      F_I(R, dstTime, "dst_time=", false)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_ALARM: {
            using R = DarvelAlarmRecord;
            // Keys are searched for as spelled here, so respelling one, such as alarm_temperture=,
            // changes what is matched in the answer. The last four rows are optional; the others
            // make the whole decode fail when absent.
            static const Field f[] = {F_I(R, motionArmed, "alarm_motion_armed=", true),
                                      F_I(R, motionSensitivity, "alarm_motion_sensitivity=", true),
                                      F_I(R, inputArmed, "alarm_input_armed=", true),
                                      F_I(R, ioinLevel, "alarm_ioin_level=", true),
                                      F_I(R, ioLinkage, "alarm_iolinkage=", true),
                                      F_I(R, iooutLevel, "alarm_ioout_level=", true),
                                      F_I(R, presetSit, "alarm_presetsit=", true),
                                      F_I(R, mail, "alarm_mail=", true),
                                      F_I(R, uploadInterval, "alarm_upload_interval=", true),
                                      F_I(R, scheduleEnable, "alarm_schedule_enable=", true),
                                      F_I(R, record, "alarm_record=", true),
                                      F_I(R, audio, "alarm_audio=", false),
                                      F_I(R, temperature, "alarm_temperture=", false),
                                      F_I(R, pirEnable, "pirenable=", false),
                                      F_I(R, callSound, "alarm_call_sound=", false)};
            if (!Fields(text, f, std::size(f), out)) {
                return 0;
            }
            // The schedule is a 7 by 3 grid of integers stored row by row. For
            // alarm_schedule_wed_1= d is 3 and w is 1, giving word 3 * 3 + 1 = 10, or byte 40 from
            // the start of the schedule.
            for (int d = 0; d < 7; ++d) {
                for (int w = 0; w < 3; ++w) {
                    char key[64];
                    snprintf(key, sizeof(key), "alarm_schedule_%s_%d=", kDays[d], w);
                    // Each of the 21 schedule words is required, so one missing key rejects the
                    // record even though the table fields before it were read.
                    if (!GetInt(text, key, out + offsetof(R, schedule) + (d * 3 + w) * 4)) {
                        return 0;
                    }
                }
            }
            return sizeof(R);
        }
        case DARVEL_GET_RECORD_SCHEDULE: {
            using R = DarvelRecordScheduleRecord;
            static const Field f[] = {F_I(R, coverEnable, "record_cover_enable=", true),
                                      F_I(R, timer, "record_timer=", true),
                                      F_I(R, timeEnable, "record_time_enable=", true),
                                      F_I(R, sdStatus, "record_sd_status=", true),
                                      F_I(R, sdTotal, "sdtotal=", true),
                                      F_I(R, sdFree, "sdfree=", true),
                                      F_I(R, audio, "record_audio=", false),
                                      F_I(R, stream, "recordstream=", false)};
            if (!Fields(text, f, std::size(f), out)) {
                return 0;
            }
            // Same grid layout as the alarm schedule under another key prefix:
            // record_schedule_mon_0= is word 3, byte 12. Here too a single missing word fails the
            // decode.
            for (int d = 0; d < 7; ++d) {
                for (int w = 0; w < 3; ++w) {
                    char key[64];
                    snprintf(key, sizeof(key), "record_schedule_%s_%d=", kDays[d], w);
                    if (!GetInt(text, key, out + offsetof(R, schedule) + (d * 3 + w) * 4)) {
                        return 0;
                    }
                }
            }
            return sizeof(R);
        }
        case DARVEL_GET_CAMERA_PARAMS: {
            // The list order is the record layout: key i is stored at byte i * 4, so mode= goes to
            // 24 and outvolume= to 132, for 136 bytes in all. Inserting a key anywhere but at the
            // end shifts the values after it.
            static const char* const kKeys[34] = {"resolution=",
                                                  "vbright=",
                                                  "vcontrast=",
                                                  "vhue=",
                                                  "vsaturation=",
                                                  "flip=",
                                                  "mode=",
                                                  "OSDEnable=",
                                                  "enc_framerate=",
                                                  "sub_enc_framerate=",
                                                  "Cameratype=",
                                                  "Resolutionsub=",
                                                  "Resolutionsubsub=",
                                                  "enc_size=",
                                                  "enc_keyframe=",
                                                  "enc_quant=",
                                                  "enc_ratemode=",
                                                  "enc_bitrate=",
                                                  "enc_main_mode=",
                                                  "sub_enc_size=",
                                                  "sub_enc_keyframe=",
                                                  "sub_enc_quant=",
                                                  "sub_enc_ratemode=",
                                                  "sub_enc_bitrate=",
                                                  "sub_sub_enc_size=",
                                                  "sub_sub_enc_framerate=",
                                                  "sub_sub_enc_keyframe=",
                                                  "sub_sub_enc_quant=",
                                                  "sub_sub_enc_ratemode=",
                                                  "sub_sub_enc_bitrate=",
                                                  "speed=",
                                                  "ircut=",
                                                  "involume=",
                                                  "outvolume="};
            for (int i = 0; i < 34; ++i) {
                // The first seven keys, resolution= to mode=, are required and the rest may be
                // absent. GetInt has to stand on the left of the test: with i < 7 first,
                // short-circuiting would skip the read for every later key.
                if (!GetInt(text, kKeys[i], out + i * 4) && i < 7) {
                    return 0;
                }
            }
            return sizeof(DarvelCameraParamsRecord);
        }
        case DARVEL_GET_STATUS: {
            using R = DarvelStatusRecord;
            static const Field f[] = {F_S(R, sysVer, "sys_ver=", false),
                                      F_S(R, alias, "alias=", false),
                                      F_S(R, deviceId, "deviceid=", false),
                                      F_I(R, alarmStatus, "alarm_status=", false),
                                      F_I(R, sdStatus, "sdstatus=", false),
                                      F_I(R, sdTotal, "sdtotal=", false),
                                      F_I(R, sdFree, "sdfree=", false),
                                      F_S(R, mac, "mac=", false),
                                      F_S(R, wifiMac, "wifimac=", false),
                                      F_I(R, dnsStatus, "dns_status=", false),
                                      F_I(R, upnpStatus, "upnp_status=", false),
                                      F_I(R, externWifi, "externwifi=", false),
                                      F_I(R, learnStatus, "learnstatus=", false),
                                      F_I(R, batCapacity, "batcapacity=", false),
                                      F_I(R, batStatus, "batstatus=", false),
                                      F_I(R, pirTimes, "pirtimes=", false),
                                      F_I(R, pirJpeg, "pirjpeg=", false),
                                      F_I(R, pirRecord, "pirrecord=", false),
                                      F_I(R, messageRecord, "messagerecord=", false),
                                      F_I(R, mcuVersion, "mcuversion=", false)};
            // No row is required, so the result carries no information and is dropped. Any text,
            // even one with none of these keys, yields a full-size status record with zeros for
            // what was not found.
            Fields(text, f, std::size(f), out);
            return sizeof(R);
        }
        case DARVEL_GET_APWIFI: {
            using R = DarvelApWifiRecord;
            static const Field f[] = {
                F_I(R, encrypt, "apwifi_encrypt=", true), F_I(R, port, "apswifi_port=", true),
                F_S(R, key, "apwifi_key=", true),         F_S(R, ssid, "apwifi_ssid=", true),
                F_S(R, ipAddr, "apwifi_ipaddr=", true),   F_S(R, mask, "apwifi_mask=", true),
                F_S(R, startIp, "apwifi_startip=", true), F_S(R, endIp, "apwifi_endip=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_LOGIN: {
            using R = DarvelLoginRecord;
            static const Field f[] = {F_S(R, user, "loginuser=", true),
                                      F_S(R, pass, "loginpass=", true), F_I(R, pri, "pri=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_RTSP: {
            using R = DarvelRtspRecord;
            static const Field f[] = {
                F_I(R, enable, "rtspenable=", true), F_I(R, port, "rtspport=", true),
                F_S(R, user, "rtspuser=", true), F_S(R, pwd, "rtsppwd=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_DOORBELL_USER: {
            using R = DarvelDoorbellUserRecord;
            static const Field f[] = {F_S(R, user, "doorbell_user=", true),
                                      F_S(R, pwd, "doorbell_pwd=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_WAKEWORD: {
            using R = DarvelWakewordRecord;
            static const Field f[] = {F_S(R, wakeword, "wakeword=", true)};
            return Fields(text, f, std::size(f), out) ? sizeof(R) : 0;
        }
        case DARVEL_GET_WIFI_LIST: {
            // Names and passwords alternate in 64-byte slots, so key i starts at i * 64: pwd2= has
            // index 5 and starts at 320. All ten keys must be present, including those of slots
            // not in use.
            static const char* const kKeys[10] = {"ssid0=", "pwd0=",  "ssid1=", "pwd1=",  "ssid2=",
                                                  "pwd2=",  "ssid3=", "pwd3=",  "ssid4=", "pwd4="};
            for (int i = 0; i < 10; ++i) {
                if (!GetText(text, kKeys[i], out + i * 64, 64)) {
                    return 0;
                }
            }
            // The ten slots fill 10 * 64 = 640 bytes, so the index of the network in use follows
            // directly at 640.
            if (!GetInt(text, "wifi_use_no=", out + 640)) {
                return 0;
            }
            return sizeof(DarvelWifiListRecord);
        }
        case DARVEL_GET_BAT_DOORBELL: {
            // Stored in list order, four bytes each, so bat_low_alert= at index 5 goes to byte 20.
            // Every key is required, whereas the status record treats its own messagerecord= as
            // optional.
            static const char* const kKeys[7] = {
                "messagerecord=", "messagerecord_times=", "pir_enable=",      "pir_alarm_count=",
                "broenable=",     "bat_low_alert=",       "pir_alarm_record="};
            for (int i = 0; i < 7; ++i) {
                if (!GetInt(text, kKeys[i], out + i * 4)) {
                    return 0;
                }
            }
            return sizeof(DarvelBatDoorbellRecord);
        }
        default:
            // Passes on a buffer that is already cleared; the two functions further down do not
            // clear it again.
            return DecodeLists(type, text, out);
    }
}

// Handles answers whose keys carry an index. Single entries are never required: a missing key
// leaves zero in its field. Only the scan and preset lists can fail here, when their count is
// absent or not positive. Must be reached through Decode, which zeroes the buffer.
size_t CameraRecordDecoder::DecodeLists(int type, const char* text, uint8_t* out) {
    // One buffer is reused for every key, so each formatted key has to be looked up before the
    // next snprintf overwrites it.
    char key[96];
    switch (type) {
        case DARVEL_WIFI_SCAN_RESULT: {
            int count = 0;
            // A scan that reports no networks is treated like a missing count: the result is 0 and
            // the buffer stays zero.
            if (x_.GetIntValue(text, "ap_number=", &count) == 0 || count <= 0) {
                return 0;
            }
            // The count comes from the answer text, so it is capped before it drives the loop;
            // otherwise entries would be written beyond the array. The capped value is the one
            // stored, which keeps the count equal to the number of slots visited.
            if (count > DARVEL_WIFI_SCAN_MAX) {
                count = DARVEL_WIFI_SCAN_MAX;
            }
            // The count is written through a typed pointer, not by memcpy as in GetInt, so the
            // buffer must be aligned for the record. The push and preset lists depend on the same
            // thing.
            auto* rec = reinterpret_cast<DarvelWifiScanRecord*>(out);
            rec->count = count;
            for (int i = 0; i < count; ++i) {
                uint8_t* e = out + offsetof(DarvelWifiScanRecord, entries) +
                             static_cast<size_t>(i) * sizeof(DarvelWifiScanEntry);
                // The space before the equals sign is part of the search key, unlike in the other
                // scan keys.
                snprintf(key, sizeof(key), "ap_ssid[%d] =", i);
                GetText(text, key, e + offsetof(DarvelWifiScanEntry, ssid), 64);
                snprintf(key, sizeof(key), "ap_mac[%d]=", i);
                GetText(text, key, e + offsetof(DarvelWifiScanEntry, mac), 64);
                snprintf(key, sizeof(key), "ap_security[%d]=", i);
                GetInt(text, key, e + offsetof(DarvelWifiScanEntry, security));
                snprintf(key, sizeof(key), "ap_dbm0[%d]=", i);
                GetText(text, key, e + offsetof(DarvelWifiScanEntry, dbm0), 32);
                snprintf(key, sizeof(key), "ap_dbm1[%d]=", i);
                GetText(text, key, e + offsetof(DarvelWifiScanEntry, dbm1), 32);
                snprintf(key, sizeof(key), "ap_mode[%d]=", i);
                GetInt(text, key, e + offsetof(DarvelWifiScanEntry, mode));
                snprintf(key, sizeof(key), "ap_channel[%d]=", i);
                GetInt(text, key, e + offsetof(DarvelWifiScanEntry, channel));
                // Prints from the record, so it has to follow the ssid read. An ssid that was not
                // found shows as empty text because the slot is still zero.
                DebugOut("index:%d ssid:%s", i,
                         reinterpret_cast<const char*>(e + offsetof(DarvelWifiScanEntry, ssid)));
            }
            return sizeof(DarvelWifiScanRecord);
        }
        case DARVEL_GET_ALARM_LINKAGE: {
            // The 8 by 4 entries are stored as one flat run: alarmcam[2][3]= belongs to entry 2 *
            // 4 + 3 = 11. No count is sent and nothing is required, so the record size is returned
            // for any text.
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < 4; ++j) {
                    uint8_t* e =
                        out + static_cast<size_t>(i * 4 + j) * sizeof(DarvelAlarmLinkEntry);
                    snprintf(key, sizeof(key), "alarmcam[%d][%d]=", i, j);
                    GetInt(text, key, e + offsetof(DarvelAlarmLinkEntry, cam));
                    snprintf(key, sizeof(key), "alarmkey[%d][%d]=", i, j);
                    GetText(text, key, e + offsetof(DarvelAlarmLinkEntry, key), 32);
                    snprintf(key, sizeof(key), "alarmptz[%d][%d]=", i, j);
                    GetInt(text, key, e + offsetof(DarvelAlarmLinkEntry, ptz));
                }
                // There is one audio value for each i, not for each pair, so it is read outside
                // the inner loop into its own array.
                snprintf(key, sizeof(key), "alarmaudio[%d]=", i);
                GetInt(text, key, out + offsetof(DarvelAlarmLinkageRecord, audio) + i * 4);
            }
            GetInt(text, "zonestatus=", out + offsetof(DarvelAlarmLinkageRecord, zoneStatus));
            return sizeof(DarvelAlarmLinkageRecord);
        }
        case DARVEL_GET_ALARM_PTZ: {
            // The answer gives no count here, so every slot up to the maximum is tried and those
            // without keys remain zero.
            for (int n = 0; n < DARVEL_ALARM_PTZ_MAX; ++n) {
                uint8_t* e = out + static_cast<size_t>(n) * sizeof(DarvelAlarmPtzEntry);
                // Pairs each key format with its member, so a further integer needs only a new
                // row. The key using[%d]= fills the member used; using is a C++ keyword and cannot
                // name a member.
                static const struct {
                    const char* fmt;
                    size_t offset;
                } kInts[] = {{"using[%d]=", offsetof(DarvelAlarmPtzEntry, used)},
                             {"bound[%d]=", offsetof(DarvelAlarmPtzEntry, bound)},
                             {"sit[%d]=", offsetof(DarvelAlarmPtzEntry, sit)},
                             {"zone[%d]=", offsetof(DarvelAlarmPtzEntry, zone)},
                             {"ptzspeed[%d]=", offsetof(DarvelAlarmPtzEntry, ptzSpeed)},
                             {"scenetype[%d]=", offsetof(DarvelAlarmPtzEntry, sceneType)},
                             {"number[%d]=", offsetof(DarvelAlarmPtzEntry, number)}};
                for (const auto& k : kInts) {
                    snprintf(key, sizeof(key), k.fmt, n);
                    GetInt(text, key, e + k.offset);
                }
                snprintf(key, sizeof(key), "name[%d]=", n);
                GetText(text, key, e + offsetof(DarvelAlarmPtzEntry, name), 64);
            }
            return sizeof(DarvelAlarmPtzRecord);
        }
        case DARVEL_GET_PUSH: {
            int count = 0;
            // Unlike the scan list, an absent or negative count is not a failure. It becomes 0,
            // and the caller gets a valid record with no entries.
            if (x_.GetIntValue(text, "num=", &count) == 0 || count < 0) {
                count = 0;
            }
            if (count > DARVEL_PUSH_MAX) {
                count = DARVEL_PUSH_MAX;
            }
            reinterpret_cast<DarvelPushRecord*>(out)->count = count;
            for (int i = 0; i < count; ++i) {
                uint8_t* e = out + offsetof(DarvelPushRecord, entries) +
                             static_cast<size_t>(i) * sizeof(DarvelPushEntry);
                // One declaration makes two tables of the same unnamed row type: texts, each read
                // with a width of 64, and 4-byte integers. A row must go in the table that fits
                // its member, because the table decides how many bytes are written.
                static const struct {
                    const char* fmt;
                    size_t offset;
                } kTexts[] = {{"access_id[%d]=", offsetof(DarvelPushEntry, accessId)},
                              {"device_token[%d]=", offsetof(DarvelPushEntry, deviceToken)},
                              {"secret_key[%d]=", offsetof(DarvelPushEntry, secretKey)},
                              {"phone_id[%d]=", offsetof(DarvelPushEntry, phoneId)}},
                  kInts[] = {{"environment[%d]=", offsetof(DarvelPushEntry, environment)},
                             {"appdevicetype[%d]=", offsetof(DarvelPushEntry, appDeviceType)},
                             {"used[%d]=", offsetof(DarvelPushEntry, used)}};
                for (const auto& k : kTexts) {
                    snprintf(key, sizeof(key), k.fmt, i);
                    GetText(text, key, e + k.offset, 64);
                }
                for (const auto& k : kInts) {
                    snprintf(key, sizeof(key), k.fmt, i);
                    GetInt(text, key, e + k.offset);
                }
            }
            // The full record size is returned whatever the count, so a reader must use the stored
            // count, not the size, to know how many entries were read.
            return sizeof(DarvelPushRecord);
        }
        case DARVEL_GET_PRESET_STATUS: {
            int count = 0;
            // The leading space belongs to the key, in contrast to num= in the push list. An
            // absent, zero or negative count gives 0.
            if (x_.GetIntValue(text, " num=", &count) == 0 || count <= 0) {
                return 0;
            }
            if (count > DARVEL_PRESET_MAX) {
                count = DARVEL_PRESET_MAX;
            }
            reinterpret_cast<DarvelPresetStatusRecord*>(out)->count = count;
            for (int i = 0; i < count; ++i) {
                snprintf(key, sizeof(key), "presetnum[%d]=", i);
                // Each preset is a pair of integers behind the 4-byte count, so pair i starts at 4
                // + i * 8. For i = 2 the number goes to byte 20 and the used flag to byte 24.
                GetInt(text, key, out + 4 + i * 8);
                snprintf(key, sizeof(key), "presetused[%d]=", i);
                GetInt(text, key, out + 8 + i * 8);
            }
            return sizeof(DarvelPresetStatusRecord);
        }
        case DARVEL_GET_ALARM_TIMES: {
            // The order of the formats is the order of the four integers inside one period.
            static const char* const kFmts[4] = {
                "starthour[%d][%d]=", "startmin[%d][%d]=", "endhour[%d][%d]=", "endmin[%d][%d]="};
            for (int d = 0; d < 7; ++d) {
                for (int p = 0; p < 4; ++p) {
                    for (int k = 0; k < 4; ++k) {
                        snprintf(key, sizeof(key), kFmts[k], d, p);
                        // Each period takes 16 bytes and each d holds four of them. For
                        // endmin[1][2]= the offset is (1 * 4 + 2) * 16 + 3 * 4 = 108; the last
                        // value sits at 444, so 448 bytes are used. Missing times stay zero
                        // without failing the decode.
                        GetInt(text, key, out + (d * 4 + p) * 16 + k * 4);
                    }
                }
            }
            return sizeof(DarvelAlarmTimesRecord);
        }
        case DARVEL_GET_AREA_ALARM_SWITCH: {
            // These indexed keys form a list of sixteen switches and are separate from the plain
            // alarmswitch= that DecodeSingle reads. Missing ones stay zero.
            for (int i = 0; i < 16; ++i) {
                snprintf(key, sizeof(key), "alarmswitch[%d]=", i);
                GetInt(text, key, out + i * 4);
            }
            return sizeof(DarvelAreaAlarmSwitchRecord);
        }
        default:
            return DecodeSingle(type, text, out);
    }
}

// Last step of the chain, for small records made of consecutive integers. Every key in the
// matching row is required, in contrast to the list entries above.
size_t CameraRecordDecoder::DecodeSingle(int type, const char* text, uint8_t* out) {
    // Keys not given in a row are null through aggregate initialisation, and that null ends the
    // key loop. The size is stated separately because it need not equal four times the number of
    // keys.
    struct Small {
        int type;
        size_t size;
        const char* keys[7];
    };
    // The language row reports 36 bytes but has one key, so only the first four are filled and the
    // other 32 stay zero. In the other rows the size matches the keys, as in 6 * 4 = 24 for the
    // smart light.
    static const Small kSmall[] = {
        {DARVEL_GET_ONVIF, 4, {"onvifenable="}},
        {DARVEL_GET_ONLINE_USER, 4, {"p2pcount="}},
        {DARVEL_GET_DOORBELL_LANGUAGE, 36, {"language="}},
        {DARVEL_GET_SMART_RECORD, 4, {"smart_record="}},
        {DARVEL_GET_BUZZER, 4, {"buzzer="}},
        {DARVEL_GET_ALARM_SWITCH, 4, {"alarmswitch="}},
        {DARVEL_GET_P2P_USER, 4, {"p2pused="}},
        {DARVEL_GET_SWITCH_MODULE,
         12,
         {"zel_wifi_lock=", "zel_wifi_light_status=", "zel_wifi_socket_status="}},
        {DARVEL_GET_SMART_LIGHT,
         24,
         {"light_switch=", "light_manul_time=", "light_auto_time=", "light_intensity=",
          "adc_value=", "pir_intensity="}},
        {DARVEL_GET_WEB_TELNET, 8, {"WWWSwitch=", "TelnetSwitch="}},
    };
    for (const Small& s : kSmall) {
        if (s.type != type) {
            continue;
        }
        // Both conditions are needed: null ends a short row, while a row with all seven keys has
        // no null and is ended by the index limit.
        for (int i = 0; i < 7 && s.keys[i] != nullptr; ++i) {
            if (!GetInt(text, s.keys[i], out + i * 4)) {
                return 0;
            }
        }
        return s.size;
    }
    // A type no table knows gives the same 0 as a missing required key, so the caller cannot tell
    // the two apart.
    return 0;
}

// Gives the number of recordings to fetch through RecordEntry. A missing, zero or negative number
// gives 0, and a larger one is cut to kAnswerListMax, so entries past that limit are not reported.
int CameraRecordDecoder::RecordCount(const char* text) {
    int n = 0;
    if (x_.GetIntValue(text, "record_num0=", &n) == 0 || n <= 0) {
        return 0;
    }
    return n > kAnswerListMax ? kAnswerListMax : n;
}

// Fills one list entry without going through Decode, so it clears the struct itself. The count is
// only copied into total; i is not compared with it, which leaves the range to the caller. Missing
// keys leave zero or empty fields and are not reported.
void CameraRecordDecoder::RecordEntry(const char* text, int count, int i,
                                      DarvelRecordListEntry* entry) {
    memset(entry, 0, sizeof(*entry));
    entry->total = count;
    // The keys count from 0 but the stored index from 1: i = 0 reads record_name0[0]= and is
    // reported as entry 1.
    entry->index = i + 1;
    char key[64];
    snprintf(key, sizeof(key), "record_name0[%d]=", i);
    x_.GetQuotedValue(text, key, entry->name, sizeof(entry->name));
    // A byte view of the entry, because GetInt takes a byte address. The integers are placed by
    // offsetof and so follow the struct if its layout changes.
    uint8_t* base = reinterpret_cast<uint8_t*>(entry);
    snprintf(key, sizeof(key), "record_time0[%d]=", i);
    GetInt(text, key, base + offsetof(DarvelRecordListEntry, time));
    snprintf(key, sizeof(key), "record_size0[%d]=", i);
    GetInt(text, key, base + offsetof(DarvelRecordListEntry, size));
    snprintf(key, sizeof(key), "record_alarm0[%d]=", i);
    GetInt(text, key, base + offsetof(DarvelRecordListEntry, alarm));
}

}  // namespace vantor::darvel
