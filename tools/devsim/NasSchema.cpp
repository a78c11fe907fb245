/*
 * Defines which keys each recorder record contains, which request parameter fills each key, and
 * what values a fresh recorder starts with. Build() creates one ordered field list per record, and
 * Fields() hands these out from a table made once. DefineDefaults() runs through the same lists to
 * declare the settings in the store and then sets the starting values. NasHandler uses the lists
 * to write its get answers and to apply its sets, so the order of the fields is the order of the
 * answer text. A key that occurs in two records is one shared setting.
 */
#include "NasSchema.h"

#include <array>
#include <cstdio>

namespace devsim {

namespace {

// The order here decides the order of the schedule fields in the answers.
constexpr const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Placeholders are %d here, as the arguments are int; the helper of the same name in
// NasHandler.cpp takes %lld. A format with one placeholder ignores the second number.
std::string Fmt(const char* fmt, int a, int b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

using Fields = std::vector<NasField>;

// Fields whose request key equals the answer key.
Fields Same(std::initializer_list<std::pair<const char*, size_t>> list) {
    // A width of 0 marks an integer and a larger one a text of that width; DefineDefaults() makes
    // the same distinction.
    Fields out;
    for (const auto& [key, width] : list) {
        out.push_back({key, key, width});
    }
    return out;
}

// Adds 21 integer fields, three for each day. The two prefixes let the answer key differ from the
// request key: with "record_schedule_" and "schedule_", the request's schedule_sun_0 fills the
// answer's record_schedule_sun_0.
void Schedule(Fields& out, const char* answerPrefix, const char* paramPrefix) {
    for (const char* d : kDays) {
        for (int p = 0; p < 3; ++p) {
            std::string suffix = std::string(d) + "_" + std::to_string(p);
            out.push_back({answerPrefix + suffix, paramPrefix + suffix, 0});
        }
    }
}

// The result is indexed by the numeric value of NasRecord. A record that gets no fields here
// answers with an empty text and accepts no set.
std::array<Fields, static_cast<size_t>(NasRecord::kCount)> Build() {
    std::array<Fields, static_cast<size_t>(NasRecord::kCount)> t;
    auto at = [&t](NasRecord r) -> Fields& { return t[static_cast<size_t>(r)]; };

    Fields& st = at(NasRecord::kStatus);
    // An empty request key makes a field read-only for applyFields(). The whole status record is
    // of that kind; its values come from the defaults, from noteAlarm() or from a set on a record
    // that shares the key, such as alias or apssid.
    for (auto [k, w] : std::initializer_list<std::pair<const char*, size_t>>{
             {"sys_ver", 32},      {"deviceid", 32},        {"alias", 32},
             {"apssid", 64},       {"apencrypt", 0},        {"externssid", 64},
             {"externsignale", 0}, {"externstatus", 0},     {"internet", 0},
             {"mac", 32},          {"wifimac", 32},         {"alarm_status", 0},
             {"p2pstatus", 0},     {"dns_status", 0},       {"upnp_status", 0},
             {"externwifi", 0},    {"record_sd_status", 0}, {"sdtotal", 0},
             {"sdfree", 0},        {"sdlevel", 0},          {"harddiskstatus", 0},
             {"hdpartitionnum", 0}}) {
        st.push_back({k, "", w});
    }
    for (int n = 0; n < NasSchema::kDisks; ++n) {
        st.push_back({Fmt("harddisk%dstatus", n), "", 0});
    }
    for (int n = 0; n < NasSchema::kDisks; ++n) {
        st.push_back({Fmt("Partition%dsize", n), "", 0});
    }
    for (int n = 0; n < NasSchema::kChannels; ++n) {
        st.push_back({Fmt("cam%dstatus", n), "", 0});
    }

    Fields& cams = at(NasRecord::kCameras);
    // Each camera contributes its texts and then its numbers, so the answer lists camera 0
    // completely before camera 1.
    for (int n = 0; n < NasSchema::kChannels; ++n) {
        for (const char* k : {"cameraalia%d", "cameradeviceid%d", "cameramac%d", "camerauser%d",
                              "camerapwd%d", "camerahost%d"}) {
            cams.push_back({Fmt(k, n), Fmt(k, n), 32});
        }
        for (const char* k : {"cameraport%d", "cameradhcp%d", "camerastreamid%d"}) {
            cams.push_back({Fmt(k, n), Fmt(k, n), 0});
        }
    }

    // "now" is listed so that the store knows the key, but both the answer and the set take the
    // time from the handler's clock offset. The second column is what the client sends, which
    // differs for two fields: ntp_enable fills ntpenable and ntp_svr fills ntpsvr.
    at(NasRecord::kDateTime) = {{"now", "now", 0},
                                {"tz", "tz", 0},
                                {"ntpenable", "ntp_enable", 0},
                                {"ntpsvr", "ntp_svr", 64},
                                {"ntpinterval", "ntpinterval", 0}};
    at(NasRecord::kPppoe) = Same({{"pppoeenable", 0}, {"pppoeuser", 64}, {"pppoepwd", 64}});
    at(NasRecord::kDdns) = Same({{"ddnsservice", 0},
                                 {"ddnsuser", 32},
                                 {"ddnspwd", 32},
                                 {"hostname", 64},
                                 {"ddnssvr", 64},
                                 {"ddnsport", 0}});

    Fields& rec = at(NasRecord::kRecordSchedule);
    // This assignment replaces the whole list, so it has to come before the fields that are
    // appended.
    rec = Same({{"record_cover_enable", 0}, {"record_time_enable", 0}, {"record_audio_enable", 0}});
    for (int n = 0; n < NasSchema::kChannels; ++n) {
        // The request key has an underscore that the answer key lacks: record_camera0 sets
        // recordcamera0.
        rec.push_back({Fmt("recordcamera%d", n), Fmt("record_camera%d", n), 0});
    }
    // The spelling is part of the key and is matched letter by letter, so it has to stay as it is
    // on both sides.
    rec.push_back({"recorcameramotion", "recorcameramotion", 0});
    rec.push_back({"recorcameragpio", "recorcameragpio", 0});
    Schedule(rec, "record_schedule_", "schedule_");

    Fields& al = at(NasRecord::kAlarm);
    // As with the recording schedule, the assignment comes first because it would discard anything
    // appended earlier.
    al = Same({{"alarm_schedule_enable", 0}});
    for (int n = 0; n < NasSchema::kChannels; ++n) {
        al.push_back({Fmt("cameraenable%d", n), Fmt("cameraenable%d", n), 0});
    }
    for (const char* k : {"smoke", "pir", "irc", "doorsensor", "gas", "alarm_input_armed",
                          "alarm_preset_sit", "alarm_input_level", "alarm_linkage_enable",
                          "alarm_output_level", "alarm_mail", "upload_interval"}) {
        al.push_back({k, k, 0});
    }
    Schedule(al, "alarm_schedule_", "alarm_schedule_");

    // Only the SSL switch has two names: the request sends "ssl" and the answer says "mailssl".
    at(NasRecord::kMail) = {{"mail_svr", "mail_svr", 64},
                            {"mail_port", "mail_port", 0},
                            {"mail_user", "mail_user", 64},
                            {"mail_pwd", "mail_pwd", 64},
                            {"mailssl", "ssl", 0},
                            {"mail_sender", "mail_sender", 64},
                            {"mail_receiver1", "mail_receiver1", 64},
                            {"mail_receiver2", "mail_receiver2", 64},
                            {"mail_receiver3", "mail_receiver3", 64},
                            {"mail_receiver4", "mail_receiver4", 64}};
    // The bare request key "port" occurs in the network record too. The two do not clash, because
    // applyFields() looks at the fields of a single record per request.
    at(NasRecord::kFtp) = {{"ftp_svr", "ftpsvr", 64},   {"ftp_port", "port", 0},
                           {"ftp_user", "ftpuser", 32}, {"ftp_pwd", "ftppwd", 32},
                           {"ftp_dir", "ftpdir", 32},   {"ftp_mode", "ftpmode", 0}};
    // "port=" ahead of "rtspport=".
    at(NasRecord::kNetwork) = {{"ipaddr", "ipaddr", 32},    {"mask", "mask", 32},
                               {"gateway", "gateway", 32},  {"port", "port", 0},
                               {"rtspport", "rtspport", 0}, {"dhcpen", "dhcp", 0},
                               {"dns1", "dns1", 32},        {"dns2", "dns2", 32}};
    // apssid and apencrypt also belong to the status record, so a change made here shows in
    // get_status.cgi as well. Both records give them the same widths, and a change of one has to
    // be made in the other. apmode has no request key and cannot be set.
    at(NasRecord::kAp) = {{"apenable", "apenable", 0},    {"apencrypt", "apencrypt", 0},
                          {"apssid", "apssid", 64},       {"appsk", "appsk", 64},
                          {"apchannel", "apchannel", 0},  {"apipaddr", "apipaddr", 32},
                          {"apmask", "apmask", 32},       {"apmode", "", 0},
                          {"apstartip", "apstartip", 32}, {"apendip", "apendip", 32}};
    // The answer keys carry the prefix "wifi_" and the request keys do not; the password even
    // changes its name, from wpa_psk to wifi_psk.
    at(NasRecord::kWifi) = {{"wifi_enable", "enable", 0},   {"wifi_ssid", "ssid", 64},
                            {"wifi_channel", "channel", 0}, {"wifi_mode", "mode", 0},
                            {"wifi_encrypt", "encrypt", 0}, {"wifi_psk", "wpa_psk", 64}};
    // Without request keys these fields stay at their defaults as far as client requests go.
    at(NasRecord::kFactory) = {{"factory_user", "", 64},   {"factory_status", "", 0},
                               {"factory_server", "", 64}, {"factory_port", "", 0},
                               {"factory_passwd", "", 64}, {"factory_mode", "", 0},
                               {"factory_index", "", 0},   {"factory_heatbeat", "", 0}};
    // The capital P in the request key counts, since it is the name looked up in the request.
    at(NasRecord::kPnpServer) = {{"pnpserver", "Pnpserver", 256},
                                 {"pnpport", "pnpport", 0},
                                 {"pnpuser", "pnpuser", 64},
                                 {"pnppwd", "pnppwd", 64}};
    Fields& users = at(NasRecord::kUsers);
    // Account numbers start at 1, in step with checkAccount(), which reads the same user and
    // password keys. A request's user2 and pwd2 become user2_name and user2_pwd.
    for (int n = 1; n <= 3; ++n) {
        users.push_back({Fmt("user%d_name", n), Fmt("user%d", n), 64});
        users.push_back({Fmt("user%d_pwd", n), Fmt("pwd%d", n), 64});
    }
    at(NasRecord::kPlugRelay) = {{"status", "status", 0}};
    Fields& timers = at(NasRecord::kPlugTimers);
    // The request keys are empty because a timer is set by its number: setPlugTimer() writes keys
    // such as "starttime2" itself. Its list of names has to agree with this one.
    for (int n = 0; n < NasSchema::kPlugTimers; ++n) {
        for (const char* k : {"used%d", "enable%d", "starttime%d", "endtime%d", "mon%d", "tue%d",
                              "wed%d", "thu%d", "fri%d", "sat%d", "sun%d"}) {
            timers.push_back({Fmt(k, n), "", 0});
        }
    }
    timers.push_back({"count", "", 0});
    at(NasRecord::kPlugKey) = {{"key", "key", 8}};
    at(NasRecord::kAppVersion) = {{"app_version", "", 16}};

    // The keys have to match, letter for letter, those that setAccessory() and clearAccessory()
    // put together, as these write to the store directly and not through request keys.
    Fields& acc = at(NasRecord::kAccessories);
    for (int z = 0; z < NasSchema::kZones; ++z) {
        for (int s = 0; s < NasSchema::kZonePositions; ++s) {
            acc.push_back({Fmt("alarmcam[%d][%d]", z, s), "", 0});
            acc.push_back({Fmt("alarmkey[%d][%d]", z, s), "", 0});
            acc.push_back({Fmt("alarmptz[%d][%d]", z, s), "", 0});
            acc.push_back({Fmt("alarmalias[%d][%d]", z, s), "", 32});
            acc.push_back({Fmt("alarmlinkchnl[%d][%d]", z, s), "", 0});
            acc.push_back({Fmt("alarmbound[%d][%d]", z, s), "", 0});
        }
    }
    for (int z = 0; z < NasSchema::kZones; ++z) {
        acc.push_back({Fmt("alarmaudio[%d]", z), "", 0});
    }
    acc.push_back({"zonestatus", "", 0});
    return t;
}

}  // namespace

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid. The record has to be one below kCount, as the index is not checked.
const std::vector<NasField>& NasSchema::Fields(NasRecord record) {
    static const auto tables = Build();
    return tables[static_cast<size_t>(record)];
}

// Declares all keys first, as empty texts or zeros, and then overwrites those that need a starting
// value. What is not set below therefore reads as empty or 0. It expects a fresh store, which
// resetToFactory() provides.
void NasSchema::DefineDefaults(SettingsStore& s, const DeviceProfile& p) {
    // Relies on the enum values running from 0 to kCount without gaps, so a record added to
    // Build() is declared here without further work.
    for (size_t r = 0; r < static_cast<size_t>(NasRecord::kCount); ++r) {
        for (const auto& f : Fields(static_cast<NasRecord>(r))) {
            if (f.width > 0) {
                s.defineText(f.key, f.width, "");
            } else {
                s.defineInt(f.key, 0);
            }
        }
    }
    s.set("sys_ver", p.firmware);
    s.set("deviceid", p.id);
    s.set("alias", p.name);
    s.set("apssid", "NVR-" + p.id);
    s.set("apencrypt", "1");
    s.set("internet", "1");
    s.set("mac", p.mac);
    s.set("wifimac", p.mac);
    s.set("p2pstatus", "1");
    s.set("record_sd_status", "1");
    s.set("harddiskstatus", "1");
    s.set("hdpartitionnum", std::to_string(kPartitions));
    // Disk status and partition size are set together, under the same number.
    for (int n = 0; n < kPartitions; ++n) {
        s.set(Fmt("harddisk%dstatus", n), "1");
        s.set(Fmt("Partition%dsize", n), "476940");  // MB
    }
    // Gives 953880, twice the partition size set above; with the free space below, 253880 counts
    // as used.
    s.set("sdtotal", std::to_string(2 * 476940));
    s.set("sdfree", "700000");
    // Camera 0 becomes "Camera 1" with a host address ending in 101, and camera 3 becomes "Camera
    // 4" ending in 104. Each one is online, recorded and enabled for alarms from the start.
    for (int n = 0; n < kChannels; ++n) {
        s.set(Fmt("cam%dstatus", n), "1");
        // Named as the client numbers its channels: from 1.
        s.set(Fmt("cameraalia%d", n), Fmt("Camera %d", n + 1));
        s.set(Fmt("cameradeviceid%d", n), Fmt("WCAM00000%dSIM", n));
        s.set(Fmt("camerauser%d", n), "admin");
        s.set(Fmt("camerahost%d", n), Fmt("192.168.10.%d", 101 + n));
        s.set(Fmt("cameraport%d", n), "81");
        s.set(Fmt("camerastreamid%d", n), "10");
        s.set(Fmt("recordcamera%d", n), "1");
        s.set(Fmt("cameraenable%d", n), "1");
    }
    s.set("tz", "-28800");
    s.set("ntpenable", "1");
    s.set("ntpsvr", "time.nist.gov");
    s.set("ntpinterval", "24");
    s.set("record_cover_enable", "1");
    s.set("record_time_enable", "1");
    s.set("mail_port", "25");
    s.set("ftp_port", "21");
    // The recorder reports the address the profile gives for it.
    s.set("ipaddr", p.host);
    s.set("mask", "255.0.0.0");
    s.set("gateway", "127.0.0.1");
    s.set("port", "80");
    s.set("rtspport", "554");
    s.set("dhcpen", "1");
    s.set("dns1", "127.0.0.53");
    s.set("apenable", "1");
    s.set("apssid", "NVR-" + p.id);
    s.set("appsk", "12345678");
    s.set("apchannel", "6");
    s.set("apipaddr", "192.168.10.1");
    s.set("apmask", "255.255.255.0");
    s.set("apstartip", "192.168.10.100");
    s.set("apendip", "192.168.10.200");
    s.set("factory_server", "factory.invalid");
    s.set("factory_port", "8000");
    s.set("factory_heatbeat", "60");
    s.set("pnpserver", "P2P.SIM.INVALID");
    s.set("pnpport", "32100");
    // The first two accounts are left without a name, and checkAccount() skips such slots. After a
    // reset the profile's user in the third slot is therefore the one login that works, and
    // login.cgi reports level 255 for it.
    s.set("user1_name", "");
    s.set("user3_name", p.user);
    s.set("user3_pwd", p.password);
    // Tells the client how many timer entries the answer holds, used or not.
    s.set("count", std::to_string(kPlugTimers));
    s.set("key", "1234");
    s.set("app_version", "2.1.0.8");
}

}  // namespace devsim
