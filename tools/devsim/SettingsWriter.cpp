/*
 * Turns set requests into writes on a SettingsStore. ApplySetCgi finds the table row for the
 * request's name and passes it to ApplyGroup, which maps request parameters to keys of one group.
 * The methods after it serve requests that address a numbered control or a list entry, and build
 * keys such as alarmcam[2][1] themselves. A write lands only on a key the store already declares,
 * because set() refuses others.
 */
#include "SettingsWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace devsim {

namespace {

// Both arguments are passed as long long, so a format must use %lld for them. A format with one
// placeholder ignores b, and a result over 63 characters is cut.
std::string Indexed(const char* fmt, long long a, long long b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

// Resolves each parameter to a key in three steps, and the first hit wins: the rename list, then
// prefix plus parameter, then the parameter as it stands. A parameter that resolves to nothing is
// skipped without failing the request; the result is true once one value has been stored.
bool SettingsWriter::ApplyGroup(SettingsStore& store, const CgiRequest& r, Group group,
                                const char* prefix,
                                std::initializer_list<std::pair<const char*, const char*>> renames,
                                bool accountParams) {
    // A set CGI changes only the keys of its own record.
    const auto& allowed = GroupKeys(group);
    auto inGroup = [&allowed](const std::string& k) {
        return std::find(allowed.begin(), allowed.end(), k) != allowed.end();
    };
    bool any = false;
    for (const auto& [param, value] : r.params()) {
        if (param == "loginuse" || param == "loginpas") {
            continue;
        }
        // Without accountParams, user and pwd are treated as login fields and skipped. With it, as
        // for set_ftp.cgi, user goes on to be tried as ftp_user.
        if (!accountParams && (param == "user" || param == "pwd")) {
            continue;
        }
        std::string key;
        for (const auto& [from, to] : renames) {
            if (param == from) {
                key = to;
            }
        }
        // The prefixed form goes first, so a short name shared by several services lands in this
        // group's key: port under "ftp_" becomes ftp_port if the group lists it. A parameter sent
        // with its full key name falls through to the next test.
        if (key.empty() && prefix != nullptr && inGroup(prefix + param)) {
            key = prefix + param;
        }
        if (key.empty() && inGroup(param)) {
            key = param;
        }
        // A rename target has not been checked against the group until here.
        if (!key.empty() && inGroup(key)) {
            // set() stands left of the || so that it runs for every resolved parameter; with any
            // first, the writes after the first success would be skipped.
            any = store.set(key, value) || any;
        }
    }
    return any;
}

SettingsWriter::SetResult SettingsWriter::ApplySetCgi(SettingsStore& store, const CgiRequest& r) {
    // An initializer_list does not own its elements. The rename arrays live as long as this static
    // table because its rows are brace-initialised in place; rows copied from a temporary list
    // would be left pointing at dead arrays.
    static const struct SetCgi {
        const char* name;
        uint16_t code;
        Group group;
        const char* prefix;
        std::initializer_list<std::pair<const char*, const char*>> renames;
        bool accountParams;  // user/pwd name another service's account, not the login
    } kSetCgis[] = {
        {"set_network.cgi",
         0x6021,
         Group::kNetwork,
         nullptr,
         {{"ipaddr", "ip"}, {"dhcp", "dhcpen"}},
         false},
        {"set_users.cgi",
         0x600E,
         Group::kUsers,
         nullptr,
         {{"user1", "user1_name"},
          {"user2", "user2_name"},
          {"user3", "user3_name"},
          {"pwd1", "user1_pwd"},
          {"pwd2", "user2_pwd"},
          {"pwd3", "user3_pwd"}},
         false},
        {"set_ddns.cgi", 0x6016, Group::kDdns, "ddns_", {}, true},
        {"set_ftp.cgi", 0x602C, Group::kFtp, "ftp_", {}, true},
        {"set_mail.cgi",
         0x6010,
         Group::kMail,
         "mail_",
         {{"ssl", "mailssl"}, {"smtpport", "mail_port"}},
         true},
        {"set_misc.cgi",
         0x6017,
         Group::kMisc,
         nullptr,
         {{"ptz_dispreset", "ptz_disppreset"},
          {"ptz_preset", "preset_onstart"},
          {"ptz_run_times", "ptruntimes"}},
         false},
        {"set_wifi.cgi", 0x6011, Group::kWifi, "wifi_", {}, false},
        {"set_alarm.cgi",
         0x600C,
         Group::kAlarm,
         "alarm_",
         {{"preset", "alarm_presetsit"}, {"alarm_temp", "alarm_temperture"}},
         false},
        {"set_recordsch.cgi",
         0x6029,
         Group::kRecordSchedule,
         "record_",
         {{"record_cover", "record_cover_enable"}, {"time_schedule_enable", "record_time_enable"}},
         false},
        {"set_apwifi.cgi", 0x6036, Group::kApWifi, nullptr, {}, false},
        {"set_onvif.cgi", 0x60AC, Group::kOnvif, nullptr, {}, false},
        {"set_rtsp.cgi", 0x602D, Group::kRtsp, nullptr, {}, false},
        {"door_bell_set_language.cgi", 0x60C6, Group::kLanguage, nullptr, {}, false},
        {"set_doorbell_user.cgi", 0x60CF, Group::kDoorbellUser, nullptr, {}, false},
        {"set_factory_param.cgi", 0x6025, Group::kWakeWord, nullptr, {}, false},
        {"set_ismart_params.cgi", 0x60D9, Group::kSmartLight, nullptr, {}, false},
        {"set_wifilist.cgi", 0x60DB, Group::kWifiList, nullptr, {}, false},
        {"set_smart_record.cgi", 0x60DF, Group::kSmartRecord, nullptr, {}, false},
        {"set_web_telnet_status.cgi", 0x60E6, Group::kWebTelnet, nullptr, {}, false},
        {"set_buzzer.cgi", 0x60EA, Group::kBuzzer, nullptr, {}, false},
        {"set_alarm_switch.cgi", 0x60ED, Group::kAlarmSwitch, nullptr, {}, false},
        {"set_bat_doorbell_param.cgi", 0x6100, Group::kBatteryDoorbell, nullptr, {}, false},
        {"set_area_alarm_switch.cgi", 0x6104, Group::kAreaAlarmSwitch, nullptr, {}, false},
    };
    SetResult res;
    for (const auto& s : kSetCgis) {
        if (r.name() != s.name) {
            continue;
        }
        res.matched = true;
        res.code = s.code;
        // A set that names no known setting is refused rather than reported as done.
        res.ok = ApplyGroup(store, r, s.group, s.prefix, s.renames, s.accountParams);
        return res;
    }
    // matched is still false here, which lets the caller tell an unlisted name from a listed set
    // that stored nothing (matched true, ok false).
    return res;  // not a set CGI
}

bool SettingsWriter::CameraControl(SettingsStore& store, const CgiRequest& r) {
    // Our firmware's numbering of the picture controls.
    static const struct {
        int param;
        const char* key;
    } kControls[] = {{0, "resolution"}, {1, "vbright"},   {2, "vcontrast"},   {3, "mode"},
                     {5, "flip"},       {6, "vhue"},      {8, "vsaturation"}, {14, "ircut"},
                     {15, "OSDEnable"}, {24, "involume"}, {25, "outvolume"},  {100, "speed"}};
    long long param = r.getInt("param", -1);
    // These two carry text in parameters of their own, ssid and passwd, instead of value, so they
    // are handled before the table.
    if (param == 38 || param == 39) {
        return store.set(param == 38 ? "wifi_ssid" : "wifi_wpa_psk",
                         r.get(param == 38 ? "ssid" : "passwd"));
    }
    for (const auto& c : kControls) {
        if (c.param == param) {
            // A missing value counts as 0: param=5 alone writes 0 to flip.
            return store.set(c.key, r.get("value", "0"));
        }
    }
    return false;
}

// Without clearall a call can only switch one entry to 1. Going back to 0 takes clearall, which
// resets all 8 x 4 entries at once and ignores zone and sit.
bool SettingsWriter::AlarmCam(SettingsStore& store, const CgiRequest& r) {
    if (r.getInt("clearall", 0) != 0) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 4; ++j) {
                store.set(Indexed("alarmcam[%lld][%lld]", i, j), "0");
            }
        }
        return true;
    }
    long long zone = r.getInt("zone", -1), sit = r.getInt("sit", -1);
    // The default of -1 makes a request without zone or sit fail here, before a key is built from
    // it.
    if (zone < 0 || zone >= 8 || sit < 0 || sit >= 4) {
        return false;
    }
    return store.set(Indexed("alarmcam[%lld][%lld]", zone, sit), "1");
}

// Rewrites entry n as a whole: a numeric field the request leaves out becomes 0 instead of keeping
// its old value. With clear set, the request's other fields are ignored and the entry goes back to
// zeros and an empty name.
bool SettingsWriter::AlarmPtz(SettingsStore& store, const CgiRequest& r) {
    long long n = r.getInt("number", -1);
    if (n < 0 || n >= 32) {
        return false;
    }
    bool clear = r.getInt("clear", 0) != 0;
    store.set(Indexed("using[%lld]", n), clear ? "0" : "1");
    for (const char* f : {"bound", "sit", "zone", "ptzspeed", "scenetype"}) {
        // The field name becomes part of the format first: "bound" gives "bound[%lld]", and with n
        // = 3 the key bound[3].
        store.set(Indexed((std::string(f) + "[%lld]").c_str(), n), clear ? "0" : r.get(f, "0"));
    }
    store.set(Indexed("number[%lld]", n), clear ? "0" : std::to_string(n));
    store.set(Indexed("name[%lld]", n), clear ? "" : r.get("name"));
    return true;
}

// Registers a phone or updates its entry, with phone_id as the identity. Only slots below num are
// searched, and if several hold the same id the last one is used.
bool SettingsWriter::PushEntry(SettingsStore& store, const CgiRequest& r) {
    constexpr int kEntries = 16;
    long long count = store.getInt("num");
    std::string phone = r.get("phone_id");
    long long slot = -1;
    for (long long i = 0; i < count; ++i) {
        if (store.get(Indexed("phone_id[%lld]", i)) == phone) {
            slot = i;
        }
    }
    if (slot < 0) {
        // A full list refuses new phones only; a known phone has its slot already and can still be
        // updated.
        if (count >= kEntries) {
            return false;
        }
        // Slots are filled without gaps: with num at 2, an unknown phone takes slot 2 and num is
        // set to 3.
        slot = count;
        store.set("num", std::to_string(count + 1));
    }
    for (const char* f : {"access_id", "device_token", "secret_key", "phone_id", "environment",
                          "appdevicetype", "used"}) {
        store.set(Indexed((std::string(f) + "[%lld]").c_str(), slot), r.get(f));
    }
    return true;
}

bool SettingsWriter::AlarmTimes(SettingsStore& store, const CgiRequest& r) {
    bool any = false;
    for (int d = 0; d < 7; ++d) {
        for (int p = 0; p < 4; ++p) {
            for (const char* f : {"starthour", "startmin", "endhour", "endmin"}) {
                // The index order stays but the field name moves to the front:
                // wday[2]time[1]starthour is stored under starthour[2][1]. Absent parameters leave
                // their keys alone, so a request may carry just part of the week.
                std::string param = Indexed("wday[%lld]time[%lld]", d, p) + f;
                if (!r.has(param)) {
                    continue;
                }
                any = store.set(Indexed((std::string(f) + "[%lld][%lld]").c_str(), d, p),
                                r.get(param)) ||
                      any;
            }
        }
    }
    return any;
}

}  // namespace devsim
