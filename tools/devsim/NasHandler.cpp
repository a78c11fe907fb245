/*
 * Answers CGI requests the way a network video recorder would, from settings, recordings, scenes
 * and accessory codes held in memory. The constructor loads factory settings and then fills the
 * disks, after which handle() takes each request: it checks the login first, then treats stream
 * requests, table-driven gets and sets, and the individually coded CGIs in that order. Gets and
 * sets share one settings store whose keys come from NasSchema, so a value written by a set shows
 * up in the matching get. Some requests also leave a trace that setting() reads back for tests.
 * Nothing here locks, so callers have to serialise their calls.
 */
#include "NasHandler.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "SimulatedAccessPoints.h"
#include "protocol/MediaFrameHead.h"

namespace devsim {

namespace {

constexpr const char* kOk = "result=\"ok\";\r\n";
constexpr const char* kFail = "result=\"error\";\r\n";
// Scales both the length and the size of a generated recording, so its byte rate stays that of the
// loop it is made of. A 6-second loop of 300,000 bytes gives a 60-second recording of 3,000,000
// bytes.
constexpr int kLoopsPerRecording = 10;
// What the control command may add to the populated disks, bounded.
constexpr size_t kMaxStoredFiles = 512;
constexpr int kPresetCommandBase = 30;  // pan/tilt commands 30-61 set and call presets 0-15
constexpr int kPresets = 16;

// Both numbers are passed on every call, and snprintf ignores the second when the format has one
// placeholder. Placeholders have to be %lld forms, since the arguments are long long. Results
// longer than 63 characters are cut.
std::string Fmt(const char* fmt, long long a, long long b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Integers go out bare and texts in double quotes, which is the one difference between this and
// AppendText. A key "pri" with 255 becomes pri=255; and a line end.
void AppendInt(std::string& out, const std::string& key, long long v) {
    out += key + "=" + std::to_string(v) + ";\r\n";
}

// The value is written as it stands, without escaping, so a text that came from a request is put
// through SanitizeText by the caller first.
void AppendText(std::string& out, const std::string& key, const std::string& v) {
    out += key + "=\"" + v + "\";\r\n";
}

int64_t NowSeconds() {
    return static_cast<int64_t>(time(nullptr));
}

// Ties a CGI name to the ID its answer carries and to the one record it reads or writes. The set
// table uses the same type, so a new plain get or set needs a table row and its fields in
// NasSchema, but no new branch in handle().
struct GetCgi {
    const char* name;
    uint16_t code;
    NasRecord record;
};

// The date and time record is left out because its "now" has to be computed at the moment of the
// answer; handle() builds that one by hand.
constexpr GetCgi kGetCgis[] = {
    {"get_status.cgi", 0x7001, NasRecord::kStatus},
    {"get_camera.cgi", 0x7002, NasRecord::kCameras},
    {"get_pppoe.cgi", 0x7014, NasRecord::kPppoe},
    {"get_ddns.cgi", 0x7013, NasRecord::kDdns},
    {"get_record_schdule.cgi", 0x7004, NasRecord::kRecordSchedule},
    {"get_alarm.cgi", 0x7007, NasRecord::kAlarm},
    {"get_mail.cgi", 0x7008, NasRecord::kMail},
    {"get_ftp.cgi", 0x7009, NasRecord::kFtp},
    {"get_network.cgi", 0x700B, NasRecord::kNetwork},
    {"get_apwifi.cgi", 0x700C, NasRecord::kAp},
    {"get_wifi.cgi", 0x700D, NasRecord::kWifi},
    {"get_factory_param.cgi", 0x700F, NasRecord::kFactory},
    {"get_pnp_server.cgi", 0x7010, NasRecord::kPnpServer},
    {"get_users.cgi", 0x7011, NasRecord::kUsers},
    {"get_smart_plug_relay.cgi", 0x7101, NasRecord::kPlugRelay},
    {"get_smart_plug_task_schedule.cgi", 0x7103, NasRecord::kPlugTimers},
    {"get_smart_plug_key.cgi", 0x7104, NasRecord::kPlugKey},
    {"get_appversion.cgi", 0x7015, NasRecord::kAppVersion},
    {"get_alarmpnp_cam.cgi", 0x7017, NasRecord::kAccessories},
};

// Sets that copy request keys into one record. Network, users, Wi-Fi and access point take
// effect when the client follows up with reboot.cgi, as the recorder does.
constexpr GetCgi kSetCgis[] = {
    {"set_network.cgi", 0x703A, NasRecord::kNetwork},
    {"set_users.cgi", 0x7030, NasRecord::kUsers},
    {"set_ddns.cgi", 0x7033, NasRecord::kDdns},
    {"set_ftp.cgi", 0x703F, NasRecord::kFtp},
    {"set_mail.cgi", 0x703E, NasRecord::kMail},
    {"set_wifi.cgi", 0x703C, NasRecord::kWifi},
    {"set_record_schdule.cgi", 0x7039, NasRecord::kRecordSchedule},
    {"set_apwifi.cgi", 0x703B, NasRecord::kAp},
    {"set_camera.cgi", 0x7035, NasRecord::kCameras},
    {"set_pppoe.cgi", 0x7037, NasRecord::kPppoe},
    {"set_pnp_server.cgi", 0x7040, NasRecord::kPnpServer},
    {"set_alarm.cgi", 0x703D, NasRecord::kAlarm},
    {"set_smart_plug_relay.cgi", 0x7201, NasRecord::kPlugRelay},
    {"set_smart_plug_key.cgi", 0x7205, NasRecord::kPlugKey},
};

// Actions and tests that answer a result and change nothing the simulator keeps.
constexpr struct {
    const char* name;
    uint16_t code;
} kResultCgis[] = {
    {"camera_control.cgi", 0x7064},    {"alarmcam_control.cgi", 0x7066},
    {"set_ios_pushparam.cgi", 0x7043}, {"set_ios_pushstop.cgi", 0x7046},
    {"set_alarmlogclr.cgi", 0x7041},   {"ap_wps_pbc_start.cgi", 0x705A},
    {"sta_wps_pbc_start.cgi", 0x705B}, {"wifi_scan.cgi", 0x7053},
    {"search_camera.cgi", 0x7059},
};

}  // namespace

// Only the constructor calls populate(), so the generated recordings are made once and a later
// factory reset does not bring back deleted ones.
NasHandler::NasHandler(const DeviceProfile& profile, const std::vector<int64_t>& channelLoopBytes,
                       int loopSeconds, int64_t now_s)
    : profile_(profile) {
    resetToFactory();
    populate(channelLoopBytes, loopSeconds, now_s);
}

// Used at construction and by the two factory-default CGIs. The store is replaced by a fresh one
// before the defaults are defined, so no earlier value survives, and the accounts go back to those
// of the profile. Recordings, the search counter and the values kept for tests to read back
// (pan/tilt, presets, camera controls, last live request) are left as they are.
void NasHandler::resetToFactory() {
    store_ = SettingsStore();
    NasSchema::DefineDefaults(store_, profile_);
    for (auto& ch : scenes_) {
        ch.fill(Scene());
    }
    heard_.clear();
    listening_ = false;
    plugDelayEnable_ = 0;
    plugDelayMinutes_ = 0;
    clockOffset_s_ = 0;
}

// Gives each channel on each partition the same number of recordings, one per hour, counting back
// from the last full hour. Partitions take consecutive stretches of time: with 3 recordings per
// list, partition 0 starts 3, 2 and 1 hours back and partition 1 starts 6, 5 and 4 hours back.
void NasHandler::populate(const std::vector<int64_t>& channelLoopBytes, int loopSeconds,
                          int64_t now_s) {
    // Bounds the profile's number to 0 to 16 per channel and partition; 0 or less leaves the disks
    // empty.
    int perList = std::clamp(profile_.recordings, 0, 16);
    int64_t hourStart = now_s - now_s % 3600;
    for (int p = 0; p < NasSchema::kPartitions; ++p) {
        for (int c = 0; c < NasSchema::kChannels; ++c) {
            // A channel for which no loop size was given still gets its recordings, with a size of
            // 0 bytes.
            int64_t loopBytes = static_cast<size_t>(c) < channelLoopBytes.size()
                                    ? channelLoopBytes[static_cast<size_t>(c)]
                                    : 0;
            // Counting down puts the oldest recording of a list first, and recordList() keeps that
            // order.
            for (int i = perList; i >= 1; --i) {
                NasRecording f;
                f.partition = p;
                f.channel = c;
                // Timed and motion recordings alternate, so both kinds exist for the list filter
                // once a list has two entries: i = 3, 2, 1 gives types 1, 0, 1.
                f.alarmType = i % 2;
                // The 60 seconds per channel keep the channels from starting together: channel 2
                // starts two minutes past the hour.
                f.rec.startSeconds = hourStart - (i + p * perList) * 3600LL + 60LL * c;
                // A loop length of 0 or less counts as one second, so a recording lasts at least
                // 10 seconds.
                f.rec.durationSeconds = kLoopsPerRecording * std::max(1, loopSeconds);
                f.rec.sizeBytes = loopBytes * kLoopsPerRecording;
                f.rec.alarm = f.alarmType != 0;
                time_t t = static_cast<time_t>(f.rec.startSeconds);
                struct tm tmv;
                // UTC keeps the names independent of the time zone of the machine the simulator
                // runs on. Partition, channel and start time are all in the name, which makes each
                // generated name unique.
                gmtime_r(&t, &tmv);
                char name[96];
                std::snprintf(name, sizeof name, "/hd%d/ch%d/%04d%02d%02d%02d%02d%02d_%d.rec", p, c,
                              tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour,
                              tmv.tm_min, tmv.tm_sec, f.alarmType);
                f.rec.name = name;
                files_.push_back(std::move(f));
            }
        }
    }
}

// Compares against the three account slots in the store on every call, so changed accounts count
// from the next request on. An empty slot is skipped, which means an empty user name cannot log in
// through an unused account. A wrong password in one slot does not end the search, since a later
// slot may hold the same name.
bool NasHandler::checkAccount(const std::string& user, const std::string& password) const {
    for (int i = 1; i <= 3; ++i) {
        std::string name = store_.get(Fmt("user%lld_name", i));
        if (!name.empty() && name == user && store_.get(Fmt("user%lld_pwd", i)) == password) {
            return true;
        }
    }
    return false;
}

// The value lands in the status record, so the client learns of the alarm with its next
// get_status.cgi.
void NasHandler::noteAlarm(int kind) {
    store_.set("alarm_status", std::to_string(kind));
}

// Values that live outside the store are tried first, and whatever is not recognised goes to the
// store. The patterns match from the start of the key, so a stored key such as "alarmptz[0][1]" is
// not mistaken for "ptz[0]".
std::string NasHandler::setting(const std::string& key) const {
    if (key == "now") {
        return std::to_string(NowSeconds() + clockOffset_s_);
    }
    if (key == "minute") {
        return std::to_string(plugDelayMinutes_);
    }
    if (key == "livestream") {
        return lastLive_;
    }
    // An index outside the channels falls through to the store lookup for "ptz" and "preset_call",
    // while a scene index out of range gives an empty text at once.
    int channel = -1, param = -1;
    if (std::sscanf(key.c_str(), "ptz[%d]", &channel) == 1 && channel >= 0 &&
        channel < NasSchema::kChannels) {
        return std::to_string(lastPtz_[static_cast<size_t>(channel)]);
    }
    if (std::sscanf(key.c_str(), "preset_call[%d]", &channel) == 1 && channel >= 0 &&
        channel < NasSchema::kChannels) {
        return std::to_string(lastPresetCall_[static_cast<size_t>(channel)]);
    }
    int number = -1;
    if (std::sscanf(key.c_str(), "scene[%d][%d]", &channel, &number) == 2) {
        // One entry of a channel's scene table: "used bound type sit name".
        if (channel < 0 || channel >= NasSchema::kChannels || number < 0 ||
            number >= NasSchema::kSceneEntries) {
            return std::string();
        }
        const Scene& s = scenes_[static_cast<size_t>(channel)][static_cast<size_t>(number)];
        return std::to_string(s.used) + " " + std::to_string(s.bound) + " " +
               std::to_string(s.type) + " " + std::to_string(s.sit) + " " + s.name;
    }
    if (std::sscanf(key.c_str(), "camera_control[%d][%d]", &channel, &param) == 2) {
        // find() rather than operator[] keeps this method const and adds no entry for a control
        // that was never sent.
        auto it = cameraControls_.find({channel, param});
        return it == cameraControls_.end() ? std::string() : it->second;
    }
    return store_.get(key);
}

bool NasHandler::setSetting(const std::string& key, const std::string& value) {
    return store_.set(key, value);
}

// On false, neither out nor channel is written, so the caller's earlier values stay valid. Any
// negative partition searches all of them and yields the first match in stored order.
bool NasHandler::findRecording(const std::string& name, Recording* out, int* channel,
                               int partition) const {
    for (const auto& f : files_) {
        if (f.rec.name == name && (partition < 0 || f.partition == partition)) {
            *out = f.rec;
            *channel = f.channel;
            return true;
        }
    }
    return false;
}

std::vector<Recording> NasHandler::recordings() const {
    std::vector<Recording> out;
    for (const auto& f : files_) {
        out.push_back(f.rec);
    }
    return out;
}

// The same name on two partitions counts as two recordings, because both name and partition have
// to match for a replacement.
bool NasHandler::addRecording(const Recording& recording, int channel, int partition) {
    if (channel < 0 || channel >= NasSchema::kChannels || partition < 0 ||
        partition >= NasSchema::kPartitions) {
        return false;
    }
    const auto same = std::find_if(files_.begin(), files_.end(), [&](const NasRecording& f) {
        return f.rec.name == recording.name && f.partition == partition;
    });
    // A replacement is still accepted when the limit is reached, as it does not make the list
    // longer.
    if (same == files_.end() && files_.size() >= kMaxStoredFiles) {
        return false;
    }
    NasRecording f;
    f.rec = recording;
    f.channel = channel;
    f.partition = partition;
    // Overwriting in place keeps the position of the old entry in the list answer.
    if (same != files_.end()) {
        *same = std::move(f);
    } else {
        files_.push_back(std::move(f));
    }
    return true;
}

// Codes that arrive before a search has begun, or once the list is full, are dropped without
// notice. Listening goes on until a factory reset; fetching the list does not end it.
void NasHandler::hearAccessory(int code) {
    if (listening_ && heard_.size() < kMaxHeardCodes) {
        heard_.push_back(code);
    }
}

// Walks the fields of the record rather than the parameters of the request, so unknown parameters
// are ignored and absent ones leave the stored value alone. Fields without a request key are
// read-only here. The result is true if the store accepted at least one value.
bool NasHandler::applyFields(NasRecord record, const CgiRequest& r) {
    bool any = false;
    for (const auto& f : NasSchema::Fields(record)) {
        // "now" is skipped because the clock is kept as an offset from host time, which
        // set_datetime.cgi works out itself.
        if (!f.param.empty() && f.key != "now" && r.has(f.param)) {
            // The store call stands on the left on purpose: with "any ||" in front, everything
            // after the first accepted field would be skipped.
            any = store_.set(f.key, r.get(f.param)) || any;
        }
    }
    return any;
}

// The answer lists the fields in schema order, which matters to clients that search the text for a
// key.
std::string NasHandler::recordAnswer(NasRecord record) const {
    std::string out;
    for (const auto& f : NasSchema::Fields(record)) {
        store_.append(out, f.key);
    }
    return out;
}

// The order of the steps matters. Stream requests and check_user.cgi come before the login gate
// because they report a failed login in their own way; everything after the gate can rely on an
// authorised request.
CgiAnswer NasHandler::handle(const CgiRequest& r) {
    CgiAnswer a;
    const std::string& n = r.name();
    a.answered = true;
    // The result is recorded rather than acted on here. Stream requests return their action even
    // after a failed login, so whoever carries out the action has to look at this flag.
    a.authorised = checkAccount(r.loginUser(), r.loginPassword());

    // Streams, playback and pan/tilt carry no answer on the command channel.
    if (n == "livestream.cgi" || n == "audiostream.cgi" || n == "decoder_control.cgi" ||
        n == "nas_recordplay.cgi") {
        a.answered = false;
        // An out-of-range channel is moved to the nearest valid one, which also makes it fit as an
        // index into the per-channel arrays below.
        a.channel = static_cast<int>(
            std::clamp<long long>(r.getInt("channel", 0), 0, NasSchema::kChannels - 1));
        a.streamId = static_cast<int>(r.getInt("streamid", 80));
        if (n == "decoder_control.cgi") {
            a.action = CgiAnswer::Action::kPtz;
            // What the channel's camera was told, for tests to read back ("ptz[C]",
            // "preset_call[C]"): commands 30 + 2n set and 31 + 2n call preset n.
            const int command = static_cast<int>(r.getInt("command", -1));
            if (a.authorised) {
                lastPtz_[static_cast<size_t>(a.channel)] = command;
                // Takes the odd commands from 31 to 61 as preset calls. Command 35 gives 35 - 30 =
                // 5, which is odd, and 5 / 2 = preset 2; command 34 sets that preset and leaves
                // the last call unchanged.
                if (command >= kPresetCommandBase && command < kPresetCommandBase + 2 * kPresets &&
                    (command - kPresetCommandBase) % 2 == 1) {
                    lastPresetCall_[static_cast<size_t>(a.channel)] =
                        (command - kPresetCommandBase) / 2;
                }
            }
        } else if (n == "audiostream.cgi") {
            a.action = a.streamId == kLiveStop ? CgiAnswer::Action::kStopAudio
                                               : CgiAnswer::Action::kStartAudio;
        } else if (n == "livestream.cgi") {
            a.action = a.streamId == kLiveStop ? CgiAnswer::Action::kStopLive
                                               : CgiAnswer::Action::kStartLive;
            // A stop request or a failed login leaves the text of the last accepted start in
            // place.
            if (a.action == CgiAnswer::Action::kStartLive && a.authorised) {
                lastLive_ = "streamid=" + std::to_string(a.streamId) +
                            " channel=" + std::to_string(a.channel);
            }
        } else {
            a.fileName = r.get("filename");
            // A negative offset starts the playback at the beginning.
            a.offset = std::max(0LL, r.getInt("fileoffset", 0));
            a.partition = static_cast<int>(
                std::clamp<long long>(r.getInt("partition", 0), 0, NasSchema::kPartitions - 1));
            a.action = r.getInt("mode", 0) == kPlaybackStopMode ? CgiAnswer::Action::kStopPlayback
                                                                : CgiAnswer::Action::kPlayback;
            Recording rec;
            int channel = 0;
            // The channel of the stored recording replaces the requested one. If no recording of
            // that name is on the partition, the channel from the request stays.
            if (findRecording(a.fileName, &rec, &channel, a.partition)) {
                a.channel = channel;
            }
        }
        a.endKind = vantor::kFrameCameraAudio;  // the recorder's end-of-recording kind
        a.audioKind = vantor::kFrameNasAudio;
        return a;
    }

    // Handled ahead of the general login gate so that a failed check still answers under its own
    // ID.
    if (n == "check_user.cgi") {
        a.code = 0x7055;
        a.body = a.authorised ? "result= 0;\r\n" : kFail;
        return a;
    }

    // Looks up the answer ID before the login is judged, since a refusal needs it too. It stays 0
    // for a CGI in neither table, and then a failed login gets no answer: get_status.cgi is
    // refused under 0x7001, while login.cgi stays silent.
    uint16_t code = 0;
    for (const auto& g : kGetCgis) {
        code = n == g.name ? g.code : code;
    }
    for (const auto& g : kSetCgis) {
        code = n == g.name ? g.code : code;
    }
    if (!a.authorised) {
        // The answer keeps its ID so the client drops it against the request it made.
        a.code = code;
        a.answered = code != 0;
        a.body = kFail;
        return a;
    }
    for (const auto& g : kGetCgis) {
        if (n == g.name) {
            a.code = g.code;
            a.body = recordAnswer(g.record);
            return a;
        }
    }
    for (const auto& g : kSetCgis) {
        if (n == g.name) {
            a.code = g.code;
            // One accepted field is enough for "ok"; a request without a single usable field gets
            // the error result.
            a.body = applyFields(g.record, r) ? kOk : kFail;
            return a;
        }
    }
    // Only remembers the value and then falls through, as the answer itself comes from the result
    // table below.
    if (n == "camera_control.cgi" && r.has("param")) {
        // What the recorder's camera was told, per channel, for tests to read back.
        const int channel = static_cast<int>(
            std::clamp<long long>(r.getInt("channel", 0), 0, NasSchema::kChannels - 1));
        const std::pair<int, int> key{channel, static_cast<int>(r.getInt("param", -1))};
        // A control that already has an entry can be updated when the map is full; the limit holds
        // back new pairs of channel and parameter.
        if (cameraControls_.size() < kMaxCameraControls || cameraControls_.count(key) != 0) {
            cameraControls_[key] = r.get("value", "0");
        }
    }
    for (const auto& c : kResultCgis) {
        if (n == c.name) {
            a.code = c.code;
            a.body = kOk;
            return a;
        }
    }

    if (n == "login.cgi") {
        a.code = 0x7016;
        // The login has passed the gate already, so the user is one of the three accounts. The
        // level is tested from the third account down: a name held by both the third and the
        // second gets 255, not 1.
        std::string user = r.loginUser();
        AppendText(a.body, "user", SanitizeText(user, 31));
        AppendText(a.body, "pwd", SanitizeText(r.loginPassword(), 31));
        // The third account is the administrator, the second an operator, the first a visitor.
        int pri = user == store_.get("user3_name") ? 255 : user == store_.get("user2_name") ? 1 : 0;
        AppendInt(a.body, "pri", pri);
    } else if (n == "get_datetime.cgi") {
        a.code = 0x7012;
        AppendInt(a.body, "now", NowSeconds() + clockOffset_s_);
        for (const char* k : {"tz", "ntpenable", "ntpsvr", "ntpinterval"}) {
            store_.append(a.body, k);
        }
    } else if (n == "set_datetime.cgi") {
        a.code = 0x7032;
        // Storing the difference from host time lets the simulated clock run on after it is set. A
        // host time of 5000 and a request for 8000 give an offset of 3000, so ten seconds later
        // the recorder reports 8010. A missing or zero "now" leaves the clock alone, and the other
        // fields are still applied.
        if (r.getInt("now", 0) != 0) {
            clockOffset_s_ = r.getInt("now") - NowSeconds();
        }
        applyFields(NasRecord::kDateTime, r);
        a.body = kOk;
    } else if (n == "set_alias.cgi") {
        a.code = 0x7031;
        a.body = r.has("alias") && store_.set("alias", r.get("alias")) ? kOk : kFail;
    } else if (n == "get_smart_plug_task_delay.cgi") {
        a.code = 0x7102;
        AppendInt(a.body, "minute", plugDelayMinutes_);
    } else if (n == "set_smart_plug_task_delay.cgi") {
        a.code = 0x7203;
        plugDelayEnable_ = static_cast<int>(r.getInt("enable", 0));
        // Kept between 0 and 1440 minutes, which is one day.
        plugDelayMinutes_ = static_cast<int>(std::clamp<long long>(r.getInt("minute", 0), 0, 1440));
        a.body = kOk;
    } else if (n == "set_smart_plug_task_schedule.cgi") {
        a.code = 0x7204;
        a.body = setPlugTimer(r) ? kOk : kFail;
    } else if (n == "set_smart_plug_direct_connect.cgi") {
        a.code = 0x7202;
        AppendText(a.body, "direct_ssid", SanitizeText("PLUG-" + profile_.id, 31));
    } else if (n == "get_wifi_scan_result.cgi") {
        a.code = 0x700E;
        a.body = wifiScan();
    } else if (n == "get_search_camera_result.cgi") {
        a.code = 0x7063;
        a.body = cameraSearch();
    } else if (n == "get_record_file.cgi") {
        a.code = 0x7005;
        a.body = recordList(r);
    } else if (n == "set_formathd.cgi") {
        a.code = 0x7038;
        // Stored partitions start at 0, so the default of -1 matches no recording and a request
        // without a partition deletes nothing.
        long long p = r.getInt("partition", -1);
        files_.erase(std::remove_if(files_.begin(), files_.end(),
                                    [p](const NasRecording& f) { return f.partition == p; }),
                     files_.end());
        a.body = kOk;
    } else if (n == "set_default.cgi" || n == "restore_factory.cgi") {
        // Both CGIs do the same reset and differ in the answer ID alone.
        a.code = n == "set_default.cgi" ? 0x7034 : 0x7052;
        resetToFactory();
        a.body = kOk;
    } else if (n == "reboot.cgi") {
        a.code = 0x7051;
        a.body = kOk;
        // Nothing is reset here; the action tells the caller that a reboot was asked for.
        a.action = CgiAnswer::Action::kReboot;
    } else if (n == "set_alarm_cam.cgi") {
        a.code = 0x7042;
        a.body = clearAccessory(r) ? kOk : kFail;
    } else if (n == "set_alarm_value.cgi") {
        a.code = 0x7044;
        a.body = setAccessory(r) ? kOk : kFail;
    } else if (n == "search_alarm_device.cgi") {
        // Listening starts afresh; the simulated recorder hears two codes of its own at once.
        a.code = 0x706A;
        heard_.clear();
        // Has to be set before the two calls below, because hearAccessory() drops codes while
        // nobody listens.
        listening_ = true;
        ++searches_;
        // The counter makes each search yield new codes: the first gives 0x100011 and 0x100012,
        // the second 0x100021 and 0x100022. It survives a factory reset.
        hearAccessory(0x100000 + searches_ * 16 + 1);
        hearAccessory(0x100000 + searches_ * 16 + 2);
        a.body = kOk;
    } else if (n == "get_alarm_list.cgi") {
        a.code = 0x7069;
        a.body = heardList();
    } else if (n == "get_config_result.cgi") {
        a.code = 0x7068;
        AppendInt(a.body, "Isconfig", 1);
    } else if (n == "get_channel_scene.cgi") {
        a.code = 0x706B;
        // A missing channel becomes -1 and is refused, whereas the stream requests fall back to
        // channel 0.
        long long ch = r.getInt("channel", -1);
        if (ch < 0 || ch >= NasSchema::kChannels) {
            a.body = kFail;
        } else {
            a.body = sceneTable(static_cast<int>(ch));
        }
    } else if (n == "set_channel_scene.cgi") {
        a.code = 0x7045;
        a.body = setScene(r) ? kOk : kFail;
    } else {
        a.answered = false;  // unknown CGI: the recorder stays silent
    }
    return a;
}

// Filters the recordings by partition, channel, start time and type. Only the partition filter
// applies at all times, with 0 as its default; a channel outside the valid range means all
// channels, and an end date or alarm type of 0 or less switches that filter off.
std::string NasHandler::recordList(const CgiRequest& r) const {
    long long partition = r.getInt("partition", 0);
    long long channel = r.getInt("channel", -1);
    long long from = r.getInt("startdate", 0), to = r.getInt("enddate", 0);
    long long alarmType = r.getInt("alarmtype", 0);
    // The pointers stay good because nothing in this const method changes files_.
    std::vector<const NasRecording*> hits;
    for (const auto& f : files_) {
        if (f.partition != partition) {
            continue;
        }
        if (channel >= 0 && channel < NasSchema::kChannels && f.channel != channel) {
            continue;
        }
        // Only the start time decides, with both ends included. For 1000 to 2000, a recording that
        // starts at 990 and runs for 100 seconds is left out, and one that starts at 2000 is
        // listed.
        if (to > 0 && (f.rec.startSeconds < from || f.rec.startSeconds > to)) {
            continue;
        }
        if (alarmType > 0 && f.alarmType != alarmType) {
            continue;
        }
        // Past the limit, further matches are dropped, and record_num0 gives the number listed,
        // not the number found.
        if (hits.size() < kMaxListedFiles) {
            hits.push_back(&f);
        }
    }
    std::string out;
    AppendInt(out, "record_num0", static_cast<long long>(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i) {
        long long k = static_cast<long long>(i);
        const NasRecording& f = *hits[i];
        AppendText(out, Fmt("record_name0[%lld]", k), f.rec.name);
        AppendInt(out, Fmt("record_channel0[%lld]", k), f.channel);
        AppendInt(out, Fmt("record_size0[%lld]", k), f.rec.sizeBytes);
        AppendInt(out, Fmt("record_alarmtype0[%lld]", k), f.alarmType);
        AppendInt(out, Fmt("record_starttime0[%lld]", k), f.rec.startSeconds);
        AppendInt(out, Fmt("record_endtime0[%lld]", k), f.rec.startSeconds + f.rec.durationSeconds);
        AppendInt(out, Fmt("record_partition0[%lld]", k), f.partition);
    }
    return out;
}

// The caller has checked the channel. All entries are written, used or not. The text
// "scenetype[0]=" contains "type[0]=", so a reader that takes the first match gets the right value
// only while type is written first.
std::string NasHandler::sceneTable(int channel) const {
    std::string out;
    const auto& table = scenes_[static_cast<size_t>(channel)];
    for (size_t i = 0; i < table.size(); ++i) {
        long long k = static_cast<long long>(i);
        const Scene& s = table[i];
        AppendInt(out, Fmt("using[%lld]", k), s.used);
        AppendInt(out, Fmt("bound[%lld]", k), s.bound);
        AppendInt(out, Fmt("type[%lld]", k), s.type);  // ahead of "scenetype[%d]="
        AppendInt(out, Fmt("sit[%lld]", k), s.sit);
        AppendText(out, Fmt("name[%lld]", k), s.name);
        AppendInt(out, Fmt("scenetype[%lld]", k), s.sceneType);
    }
    return out;
}

// Writes a whole entry: parameters missing from the request set their numbers to 0 instead of
// keeping the old ones. With a non-zero "clear" the entry returns to its unused state and the
// other parameters are ignored.
bool NasHandler::setScene(const CgiRequest& r) {
    long long ch = r.getInt("channel", -1), num = r.getInt("number", -1);
    if (ch < 0 || ch >= NasSchema::kChannels || num < 0 || num >= NasSchema::kSceneEntries) {
        return false;
    }
    Scene& s = scenes_[static_cast<size_t>(ch)][static_cast<size_t>(num)];
    if (r.getInt("clear", 0) != 0) {
        s = Scene();
        return true;
    }
    s.used = 1;
    s.bound = static_cast<int>(r.getInt("bound", 0));
    s.type = static_cast<int>(r.getInt("type", 0));
    s.sit = static_cast<int>(r.getInt("sit", 0));
    s.sceneType = static_cast<int>(r.getInt("scenetype", 0));
    s.name = SanitizeText(r.get("name"), 31);
    return true;
}

// Fills or frees one position of a zone. It touches only the state, code and alias; the preset,
// linked channel and bound values of the position stay, unlike in clearAccessory().
bool NasHandler::setAccessory(const CgiRequest& r) {
    long long z = r.getInt("zone", -1), s = r.getInt("sit", -1);
    if (z < 0 || z >= NasSchema::kZones || s < 0 || s >= NasSchema::kZonePositions) {
        return false;
    }
    bool clear = r.getInt("clear", 0) != 0;
    store_.set(Fmt("alarmcam[%lld][%lld]", z, s), clear ? "0" : "2");  // 2: position in use
    store_.set(Fmt("alarmkey[%lld][%lld]", z, s), clear ? "0" : r.get("modulevalue", "0"));
    store_.set(Fmt("alarmalias[%lld][%lld]", z, s), clear ? "" : r.get("modulealias"));
    return true;
}

// Visits the whole grid and skips what does not match, so one loop serves both a single position
// and "clearall". A position out of range matches nothing and gives false, while "clearall"
// succeeds whatever zone and position say.
bool NasHandler::clearAccessory(const CgiRequest& r) {
    long long z = r.getInt("zone", -1), s = r.getInt("sit", -1);
    bool all = r.getInt("clearall", 0) != 0;
    for (long long zi = 0; zi < NasSchema::kZones; ++zi) {
        for (long long si = 0; si < NasSchema::kZonePositions; ++si) {
            if (!all && (zi != z || si != s)) {
                continue;
            }
            for (const char* k :
                 {"alarmcam[%lld][%lld]", "alarmkey[%lld][%lld]", "alarmptz[%lld][%lld]",
                  "alarmlinkchnl[%lld][%lld]", "alarmbound[%lld][%lld]"}) {
                store_.set(Fmt(k, zi, si), "0");
            }
            store_.set(Fmt("alarmalias[%lld][%lld]", zi, si), "");
        }
    }
    return all || (z >= 0 && z < NasSchema::kZones && s >= 0 && s < NasSchema::kZonePositions);
}

// The request names the fields without a number and the store keeps them with one: number=3 with
// mon=5 writes "mon3". Fields missing from the request are stored as "0", so a client has to send
// the complete timer each time.
bool NasHandler::setPlugTimer(const CgiRequest& r) {
    long long num = r.getInt("number", -1);
    if (num < 0 || num >= NasSchema::kPlugTimers) {
        return false;
    }
    for (const char* k : {"used", "enable", "starttime", "endtime", "mon", "tue", "wed", "thu",
                          "fri", "sat", "sun"}) {
        store_.set(k + std::to_string(num), r.get(k, "0"));
    }
    return true;
}

// The total follows the entries and is written even when nothing was heard, which gives an answer
// with a total of 0.
std::string NasHandler::heardList() const {
    std::string out;
    for (size_t i = 0; i < heard_.size(); ++i) {
        AppendInt(out, Fmt("keyvalue[%lld]", static_cast<long long>(i)), heard_[i]);
    }
    AppendInt(out, "searchalarmtotal", static_cast<long long>(heard_.size()));
    return out;
}

std::string NasHandler::wifiScan() const {
    // Has to be a reference to the array: the element count below comes from sizeof, which would
    // measure a pointer if the array decayed.
    const auto& kAps = kSimulatedAccessPoints;
    std::string out;
    AppendInt(out, "ap_number", static_cast<long long>(sizeof kAps / sizeof kAps[0]));
    long long i = 0;
    for (const auto& ap : kAps) {
        AppendText(out, Fmt("ap_ssid[%lld]", i), ap.ssid);
        AppendText(out, Fmt("ap_mac[%lld]", i), ap.mac);
        AppendInt(out, Fmt("ap_security[%lld]", i), ap.security);
        // The signal level goes out as quoted text, and both dbm keys carry the same value.
        AppendText(out, Fmt("ap_dbm0[%lld]", i), std::to_string(ap.dbm));
        AppendText(out, Fmt("ap_dbm1[%lld]", i), std::to_string(ap.dbm));
        AppendInt(out, Fmt("ap_mode[%lld]", i), 0);
        AppendInt(out, Fmt("ap_channel[%lld]", i), ap.channel);
        ++i;
    }
    return out;
}

// Returns the same two made-up cameras each time. Their device IDs start with WCAM1 and their
// addresses end in 150 and 151, apart from the cameras set up by default in NasSchema, so a client
// can add them as new ones.
std::string NasHandler::cameraSearch() const {
    constexpr long long kFound = 2;
    std::string out;
    AppendInt(out, "searchcamertotal", kFound);
    for (long long i = 0; i < kFound; ++i) {
        AppendText(out, Fmt("recordcameraalias[%lld]", i), Fmt("LANCAM%lld", i));
        AppendText(out, Fmt("recorddeviceid[%lld]", i), Fmt("WCAM10000%lldSIM", i));
        AppendText(out, Fmt("recordmac[%lld]", i), Fmt("02:00:00:00:01:%02lld", i));
        AppendText(out, Fmt("recordipaddr[%lld]", i), Fmt("192.168.10.%lld", 150 + i));
        AppendInt(out, Fmt("recordport[%lld]", i), 81);
        AppendText(out, Fmt("recorduser[%lld]", i), "admin");
        AppendText(out, Fmt("recordpwd[%lld]", i), "");
        AppendInt(out, Fmt("recorddhcp[%lld]", i), 1);
        AppendInt(out, Fmt("recordstreamid[%lld]", i), 10);
    }
    return out;
}

}  // namespace devsim
