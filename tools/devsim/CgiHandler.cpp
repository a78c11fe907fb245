/*
 * Turns one CGI request text into a CgiAnswer, either from the camera state kept here or, for
 * recorders, from the NasHandler made in the constructor. handle() parses the text, notes its
 * parameters, takes the lock and passes camera requests to handleLocked(), which sorts out streams
 * first, then the account check, then two lookup tables and a long if-chain. What cannot be done
 * under the lock or inside this class goes back to the caller in the answer: pictures are fetched
 * after the lock is released, and reboots or stream starts are only named as an action. An upgrade
 * therefore needs completeReboot() from outside to settle.
 */
#include "CgiHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "NasHandler.h"
#include "SettingsSchema.h"
#include "SettingsWriter.h"
#include "SimulatedAccessPoints.h"
#include "platform/sync/LockGuard.h"

namespace devsim {

namespace {

constexpr const char* kOk = "result=0;\r\n";
constexpr const char* kRefused = "result=-1;\r\n";
// With these ids a stream request means "stop"; other ids start. 16 serves live video and audio,
// 17 counts only for requests that carry a filename.
constexpr int kLiveStreamStop = 16;
constexpr int kPlaybackStop = 17;

// One row serves one read-only CGI: handleLocked() finds it by name, answers with the code and
// dumps the keys of the group. The name must stay unique in the table, because the refusal lookup
// keeps the last match while the answer takes the first.
struct GetCgi {
    const char* name;
    uint16_t code;
    Group group;
};

// Get-CGIs that answer one record group as it stands in the store.
constexpr GetCgi kGetCgis[] = {
    {"get_misc.cgi", 0x6005, Group::kMisc},
    {"get_record.cgi", 0x6006, Group::kRecordSchedule},
    {"get_camera_params.cgi", 0x6003, Group::kCameraParams},
    {"get_apwifi.cgi", 0x6035, Group::kApWifi},
    {"get_onvif.cgi", 0x60AB, Group::kOnvif},
    {"get_rtsp.cgi", 0x60AA, Group::kRtsp},
    {"get_alarmpnp_cam.cgi", 0x60BF, Group::kAlarmLinkage},
    {"door_bell_get_language.cgi", 0x60C7, Group::kLanguage},
    {"get_alarm_ptz.cgi", 0x60CC, Group::kAlarmPtz},
    {"get_doorbell_user.cgi", 0x60CE, Group::kDoorbellUser},
    {"get_factory_param.cgi", 0x6009, Group::kWakeWord},
    {"zel_get_wifi_modules_params.cgi", 0x60D8, Group::kSwitchModule},
    {"get_ismart_params.cgi", 0x60DA, Group::kSmartLight},
    {"get_wifilist.cgi", 0x60DC, Group::kWifiList},
    {"get_smart_record.cgi", 0x60E0, Group::kSmartRecord},
    {"get_xg_params.cgi", 0x60E5, Group::kPush},
    {"get_preset_status.cgi", 0x60E3, Group::kPresetStatus},
    {"get_web_telnet_status.cgi", 0x60E7, Group::kWebTelnet},
    {"get_buzzer.cgi", 0x60E9, Group::kBuzzer},
    {"get_alarm_times.cgi", 0x60EC, Group::kAlarmTimes},
    {"get_alarm_switch.cgi", 0x60EE, Group::kAlarmSwitch},
    {"get_p2p_user.cgi", 0x60EF, Group::kP2pUser},
    {"get_bat_doorbell_param.cgi", 0x6101, Group::kBatteryDoorbell},
    {"get_area_alarm_switch.cgi", 0x6105, Group::kAreaAlarmSwitch},
};

// CGIs that only answer a result: actions and tests that change no stored setting.
constexpr struct {
    // Looked up after kGetCgis and before the if-chain, so a CGI named here gets kOk and never
    // reaches a branch further down.
    const char* name;
    uint16_t code;
} kResultCgis[] = {
    {"mailtest.cgi", 0x601C},
    {"test_mail.cgi", 0x601D},
    {"ftptest.cgi", 0x6018},
    {"test_ftp.cgi", 0x6022},
    {"set_ios_pushstop.cgi", 0x60B9},
    {"serial_transparent.cgi", 0x60B8},
    {"alarmcam_control.cgi", 0x60BE},
    {"set_extra.cgi", 0x60A6},
    {"door_bell_master_busy.cgi", 0x60C8},
    {"serial_input.cgi", 0x60D2},
    {"snapshot_local.cgi", 0x60D4},
    {"bat_door_control.cgi", 0x6102},
};

// Tries the three stored accounts in turn. An empty stored name is skipped, so a login without a
// user name cannot match an unused account. A wrong password does not end the search, since a
// later account may bear the same name.
bool accountMatches(const SettingsStore& store, const std::string& user,
                    const std::string& password) {
    for (int i = 1; i <= 3; ++i) {
        std::string name = store.get("user" + std::to_string(i) + "_name");
        if (!name.empty() && name == user &&
            store.get("user" + std::to_string(i) + "_pwd") == password) {
            return true;
        }
    }
    return false;
}

// The clock of the media threads (steady, ms), which ask the head where it points.
int64_t SteadyNow_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock seconds, for recordings, log entries and the device's own date. This clock can jump,
// so the pan/tilt head is timed with SteadyNow_ms() instead.
int64_t NowSeconds() {
    return static_cast<int64_t>(time(nullptr));
}

void AppendInt(std::string& out, const std::string& key, long long v) {
    out += key + "=" + std::to_string(v) + ";\r\n";
}

// The value goes in unescaped, so a quote or line break in it would break the record;
// loginRecord() runs request text through SanitizeText before it comes here.
void AppendText(std::string& out, const std::string& key, const std::string& v) {
    out += key + "=\"" + v + "\";\r\n";
}

// The arguments are long long whatever the caller passes, so fmt must use %lld.
// Indexed("type[%lld]", 3) gives "type[3]". A result over 63 characters would be cut, and an
// argument the format does not use is ignored.
std::string Indexed(const char* fmt, long long a, long long b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

// The settings are filled first for both kinds. After that a recorder gets its NasHandler and a
// camera gets a populated card, never both.
CgiHandler::CgiHandler(const DeviceProfile& profile, int64_t loopBytes, int loopSeconds,
                       const std::vector<int64_t>& channelLoopBytes)
    : profile_(profile) {
    resetToFactory();
    if (profile_.kind == DeviceKind::kNas) {
        std::vector<int64_t> sizes = channelLoopBytes;
        // Without sizes per channel, each recorder channel uses the one common loop size.
        if (sizes.empty()) {
            sizes.assign(NasSchema::kChannels, loopBytes);
        }
        nas_ = std::make_unique<NasHandler>(profile_, sizes, loopSeconds, NowSeconds());
        return;
    }
    constexpr int kLoopsPerRecording = 10;
    // The recording interval is given in minutes and passed in seconds, widened to 64 bits before
    // the multiplication: 5 minutes become 300.
    card_.populate(profile_.recordings, kLoopsPerRecording, loopBytes, loopSeconds, NowSeconds(),
                   int64_t{profile_.recordEveryMin} * 60);
}

// Defined here because the header only forward-declares NasHandler, and unique_ptr needs the
// complete type to delete it.
CgiHandler::~CgiHandler() = default;

// Takes no lock itself: the constructor runs it before the object is shared, and handleLocked()
// runs it with the lock held. It resets settings and clock only; the card, the alarm log and the
// histories stay.
void CgiHandler::resetToFactory() {
    store_ = SettingsStore();
    DefineDefaults(store_, profile_);
    // A confirmed firmware version outlives the reset. pendingVersion_ is not cleared after the
    // reboot either, so later resets also keep the upgraded version instead of the profile's.
    if (!pendingVersion_.empty()) {
        store_.set("sys_ver", pendingVersion_);
    }
    clockOffset_s_ = 0;
}

void CgiHandler::setSnapshotSource(SnapshotSource source) {
    vantor::LockGuard g(mutex_);
    snapshot_ = std::move(source);
}

bool CgiHandler::checkAccount(const std::string& user, const std::string& password) const {
    vantor::LockGuard g(mutex_);
    if (nas_) {
        return nas_->checkAccount(user, password);
    }
    return accountMatches(store_, user, password);
}

// For callers that already hold mutex_. It looks only at the camera's own accounts, which is
// enough because handleLocked() does not run for recorders.
bool CgiHandler::checkAccountLocked(const CgiRequest& r) const {
    return accountMatches(store_, r.loginUser(), r.loginPassword());
}

void CgiHandler::setOnlineUsers(int count) {
    vantor::LockGuard g(mutex_);
    onlineUsers_ = count;
}

void CgiHandler::noteAlarm(int kind) {
    vantor::LockGuard g(mutex_);
    // Drops the oldest entry before adding, so the log holds at most kMaxLogEntries: the 65th
    // alarm pushes out the first.
    if (log_.size() >= kMaxLogEntries) {
        log_.erase(log_.begin());
    }
    log_.push_back({kind, NowSeconds()});
    // The latest alarm kind also becomes a setting, so a status query can show it without reading
    // the log.
    store_.set("alarm_status", std::to_string(kind));
    if (nas_) {
        nas_->noteAlarm(kind);
    }
}

void CgiHandler::setUpgradeFailure(FirmwareUpgrade::Failure f) {
    vantor::LockGuard g(mutex_);
    upgrade_.setFailure(f);
}

void CgiHandler::completeReboot() {
    vantor::LockGuard g(mutex_);
    if (!pendingVersion_.empty()) {
        store_.set("sys_ver", pendingVersion_);
    }
}

// Resolves the computed keys before the stored ones, and the order matters. "received:", "view",
// "ptz" and "modules" are answered here for both device kinds; "livestream" and "now" come after
// the recorder branch, so for a recorder they go to NasHandler.
std::string CgiHandler::setting(const std::string& key) const {
    vantor::LockGuard g(mutex_);
    constexpr std::string_view kReceived = "received:";
    if (key.compare(0, kReceived.size(), kReceived) == 0) {
        auto it = received_.find(key.substr(kReceived.size()));
        // Tells a key that never arrived ("-") from one that arrived empty, which gives an empty
        // string.
        if (it == received_.end()) {
            return "-";
        }
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        // The bytes must be unsigned: with a signed char, values from 0x80 up would give a
        // negative index into kHex. The byte 0x4A becomes "4a".
        for (unsigned char c : it->second) {
            hex.push_back(kHex[c >> 4]);
            hex.push_back(kHex[c & 0x0F]);
        }
        return hex;
    }
    if (key == "view") {
        const ViewPosition v = steerable() ? head_.position(SteadyNow_ms()) : ViewPosition{};
        return std::to_string(v.pan) + "," + std::to_string(v.tilt);
    }
    if (key == "ptz" || key == "modules") {
        std::string out;
        for (const auto& e : key == "ptz" ? ptzHistory_ : moduleHistory_) {
            // The blank goes in front of each entry but the first, giving for example "0:2 0:3"
            // with none at the end.
            out += (out.empty() ? "" : " ") + e;
        }
        return out;
    }
    if (nas_) {
        return nas_->setting(key);
    }
    if (key == "livestream") {
        return lastLive_;
    }
    if (key == "now") {
        return std::to_string(NowSeconds() + clockOffset_s_);
    }
    return store_.get(key);
}

// The caller must hold mutex_. A request without a command is noted too, as -1, so the history
// shows that it arrived. Only channel 0 of a steerable camera moves the head; recorder commands
// are just recorded.
void CgiHandler::notePtzLocked(int channel, const CgiRequest& r) {
    lastPtz_ = static_cast<int>(r.getInt("command", -1));
    if (ptzHistory_.size() >= kMaxPtzHistory) {
        ptzHistory_.erase(ptzHistory_.begin());
    }
    ptzHistory_.push_back(std::to_string(channel) + ":" + std::to_string(lastPtz_));
    if (channel == 0 && steerable()) {
        head_.command(lastPtz_, SteadyNow_ms());
    }
}

// Reads only the constant profile and nas_, which is set in the constructor and not changed later,
// so it can be called with or without the lock.
bool CgiHandler::steerable() const {
    return !nas_ &&
           (profile_.kind == DeviceKind::kCamera || profile_.kind == DeviceKind::kAlarmCamera);
}

// Does not take mutex_, so media threads asking for the view need not wait for a running request.
// The time must come from the same steady clock that notePtzLocked() uses when it feeds the head.
ViewPosition CgiHandler::view(int64_t now_ms) {
    return steerable() ? head_.position(now_ms) : ViewPosition{};
}

bool CgiHandler::setSetting(const std::string& key, const std::string& value) {
    vantor::LockGuard g(mutex_);
    if (nas_) {
        return nas_->setSetting(key, value);
    }
    return store_.set(key, value);
}

int CgiHandler::lastPtzCommand() const {
    vantor::LockGuard g(mutex_);
    return lastPtz_;
}

bool CgiHandler::findRecording(const std::string& name, Recording* out, int* channel,
                               int partition) const {
    vantor::LockGuard g(mutex_);
    int scratch = 0;
    if (nas_) {
        // The recorder is handed a valid channel pointer even when the caller does not want the
        // channel.
        return nas_->findRecording(name, out, channel != nullptr ? channel : &scratch, partition);
    }
    if (channel != nullptr) {
        *channel = 0;
    }
    const Recording* r = card_.find(name);
    // On a miss *out is left untouched, though *channel has already been set to 0.
    if (r == nullptr) {
        return false;
    }
    *out = *r;
    return true;
}

std::vector<Recording> CgiHandler::recordings() const {
    vantor::LockGuard g(mutex_);
    if (nas_) {
        return nas_->recordings();
    }
    return card_.recordings();
}

bool CgiHandler::addRecording(const Recording& recording, int channel, int partition) {
    vantor::LockGuard g(mutex_);
    if (nas_) {
        return nas_->addRecording(recording, channel, partition);
    }
    // A camera has only channel 0 and partition 0; other values are refused before the card is
    // touched.
    return channel == 0 && partition == 0 && card_.add(recording);
}

bool CgiHandler::hearAccessory(int code) {
    vantor::LockGuard g(mutex_);
    if (!nas_) {
        return false;
    }
    nas_->hearAccessory(code);
    return true;
}

CgiAnswer CgiHandler::handle(std::string_view request) {
    CgiRequest r = CgiRequest::Parse(request);
    CgiAnswer a;
    // An unparsable request returns the default answer, which is unanswered, and leaves no trace
    // in received_.
    if (!r.ok()) {
        return a;
    }
    {
        vantor::LockGuard g(mutex_);
        for (const auto& [k, v] : r.params()) {
            // Once the map is full, new keys are ignored but known ones still take their latest
            // value. This happens before the account check, so values from refused requests are
            // seen as well.
            if (received_.size() < kMaxReceivedKeys || received_.count(k) != 0) {
                received_[k] = v;
            }
        }
    }
    if (nas_) {
        {
            vantor::LockGuard g(mutex_);
            a = nas_->handle(r);
            // The recorder names the channel in its answer, and the command is noted under the
            // same lock that handled it.
            if (a.authorised && a.action == CgiAnswer::Action::kPtz) {
                notePtzLocked(a.channel, r);
            }
        }
        if (a.body.size() > kMaxAnswerBytes) {
            a.body.resize(kMaxAnswerBytes);
        }
        if (a.body.empty()) {
            a.answered = false;
        }
        return a;
    }
    bool wantSnapshot = false;
    SnapshotSource source;
    {
        vantor::LockGuard g(mutex_);
        a = handleLocked(r, &wantSnapshot);
        // The source is copied under the lock and called after it is released, so making a picture
        // does not hold up other requests and setSnapshotSource() cannot swap it during the call.
        source = snapshot_;
    }
    if (wantSnapshot) {
        a.binary = true;
        a.body = source ? source() : std::string();
        // No source, or an empty picture, means that the device stays silent.
        a.answered = !a.body.empty();
    }
    // Only text is cut to the limit, possibly in the middle of a record; a JPEG cut short would be
    // useless.
    if (!a.binary && a.body.size() > kMaxAnswerBytes) {
        a.body.resize(kMaxAnswerBytes);
    }
    if (!a.binary && a.body.empty()) {
        a.answered = false;  // a silent device sends nothing
    }
    return a;
}

// Raw packets carry no CGI name, so the answer code is set here, the same one
// p2p_transfer_firmware_data.cgi uses. When the upgrade returns no text, nothing is sent.
CgiAnswer CgiHandler::handleFileData(const uint8_t* bytes, size_t n) {
    vantor::LockGuard g(mutex_);
    CgiAnswer a;
    a.code = 0x60C2;
    a.body = upgrade_.data(bytes, n);
    a.answered = !a.body.empty();
    return a;
}

// Cameras only, with mutex_ held. The order of the checks is part of the behaviour: streams and
// check_user.cgi report a bad account in their own way, and everything below the common check may
// rely on a valid login.
CgiAnswer CgiHandler::handleLocked(const CgiRequest& r, bool* wantSnapshot) {
    CgiAnswer a;
    const std::string& n = r.name();
    a.answered = true;
    auto code = [&a](uint16_t c) { a.code = c; };

    // Streams and pan/tilt carry no answer on the command channel. The action is set even
    // for a refused request, so a front can tell a refused stream from an unknown request.
    if (n == "livestream.cgi" || n == "audiostream.cgi" || n == "decoder_control.cgi") {
        a.answered = false;
        // The default 10 is neither stop id, so a request without streamid starts a stream.
        a.streamId = static_cast<int>(r.getInt("streamid", 10));
        if (n == "decoder_control.cgi") {
            a.action = CgiAnswer::Action::kPtz;
        } else if (n == "audiostream.cgi") {
            a.action = a.streamId == kLiveStreamStop ? CgiAnswer::Action::kStopAudio
                                                     : CgiAnswer::Action::kStartAudio;
        } else if (r.has("filename")) {
            a.fileName = r.get("filename");
            a.offset = r.getInt("offset", 0);
            a.action = a.streamId == kPlaybackStop ? CgiAnswer::Action::kStopPlayback
                                                   : CgiAnswer::Action::kPlayback;
        } else {
            a.substream = static_cast<int>(r.getInt("substream", 0));
            a.action = a.streamId == kLiveStreamStop ? CgiAnswer::Action::kStopLive
                                                     : CgiAnswer::Action::kStartLive;
        }
        // Checked after the action is filled in. Noting a pan/tilt command and counting a live
        // start both depend on it, so refused requests change neither.
        a.authorised = checkAccountLocked(r);
        if (a.authorised && a.action == CgiAnswer::Action::kPtz) {
            notePtzLocked(0, r);
        }
        if (a.authorised && a.action == CgiAnswer::Action::kStartLive) {
            // Counts starts over the life of the handler; a second start on sub-stream 1 gives
            // "substream=1 starts=2".
            ++liveStarts_;
            lastLive_ = "substream=" + std::to_string(a.substream) +
                        " starts=" + std::to_string(liveStarts_);
        }
        return a;
    }

    if (n == "check_user.cgi") {
        // The code is the same for a good and a bad account; only the body and the authorised flag
        // differ.
        code(0x60A0);
        a.authorised = checkAccountLocked(r);
        a.body = a.authorised ? "result= 0;\r\n" : kRefused;
        return a;
    }

    // Everything else needs the right account; a refusal keeps the CGI's answer code so the
    // client reports the failure against the request it made.
    uint16_t refusalCode = 0;
    // Finds the code before the account is checked: a refused get_misc.cgi answers "result=-1"
    // under 0x6005.
    for (const auto& g : kGetCgis) {
        if (n == g.name) {
            refusalCode = g.code;
        }
    }
    if (!checkAccountLocked(r)) {
        a.authorised = false;
        a.code = refusalCode;
        a.body = kRefused;
        return a;
    }

    for (const auto& g : kGetCgis) {
        if (n == g.name) {
            code(g.code);
            store_.appendAll(a.body, GroupKeys(g.group));
            return a;
        }
    }
    for (const auto& c : kResultCgis) {
        if (n == c.name) {
            code(c.code);
            a.body = kOk;
            return a;
        }
    }

    if (n == "get_params.cgi") {
        code(0x6002);
        for (Group g : GetAllGroups()) {
            // This group is written out by hand because "now" is not read from the store: it is
            // the host clock plus the offset from set_datetime.cgi.
            if (g == Group::kDateTime) {
                AppendInt(a.body, "now", NowSeconds() + clockOffset_s_);
                for (const char* k : {"tz", "ntp_enable", "ntp_svr", "dst_enable", "dst_time"}) {
                    store_.append(a.body, k);
                }
            } else {
                store_.appendAll(a.body, GroupKeys(g));
            }
        }
    } else if (n == "get_status.cgi") {
        code(0x6001);
        store_.appendAll(a.body, GroupKeys(Group::kStatus));
    } else if (n == "login.cgi") {
        code(0x601F);
        a.body = loginRecord(r);
    } else if (n == "get_online_user.cgi") {
        code(0x60AD);
        AppendInt(a.body, "p2pcount", onlineUsers_);
    } else if (n == "wifi_scan.cgi" || n == "get_wifi_scan_result.cgi") {
        // The scan itself answers with the results too, so a P2P client (which dispatches
        // by answer code) and a TCP client (which follows up with the result CGI) both work.
        code(0x602A);
        a.body = std::string(kOk) + wifiScan();
    } else if (n == "get_record_file.cgi") {
        // The code depends on the same test that recordList() uses to choose between a date range
        // and a page, so the two must change together.
        code(r.has("start_date") ? 0x6007 : 0x6067);
        a.body = recordList(r);
    } else if (n == "get_lxlog.cgi") {
        code(0x60DD);
        a.body = deviceLog(r);
    } else if (n == "set_lxlog_clear.cgi") {
        code(0x60DE);
        log_.clear();
        a.body = kOk;
    } else if (n == "snapshot.cgi" || n == "get_tf_picture.cgi" || n == "getrecordjpg.cgi") {
        // Only the code is set here; handle() fills in the picture once the lock is released.
        code(n == "snapshot.cgi" ? 0x6015 : n == "get_tf_picture.cgi" ? 0x6103 : 0x60D3);
        *wantSnapshot = true;
    } else if (n == "reboot.cgi") {
        code(0x6027);
        a.body = kOk;
        // The reboot is only requested. The caller carries it out and then calls completeReboot().
        a.action = CgiAnswer::Action::kReboot;
    } else if (n == "restore_factory.cgi") {
        code(0x602B);
        resetToFactory();
        a.body = kOk;
    } else if (n == "set_formatsd.cgi") {
        code(0x6028);
        card_.clear();
        // Free space is a plain setting that does not follow the card by itself, so it is set back
        // to the total here.
        store_.set("sdfree", store_.get("sdtotal"));
        a.body = kOk;
    } else if (n == "del_record_file.cgi") {
        code(0x60D5);
        a.body = card_.remove(r.get("filename")) ? kOk : kRefused;
    } else if (n == "delete_tf_file.cgi") {
        code(0x6106);
        // Takes up to ten names, file_0 to file_9, and reports success whether or not they were on
        // the card.
        for (int i = 0; i < 10; ++i) {
            card_.remove(r.get("file_" + std::to_string(i)));
        }
        a.body = kOk;
    } else if (n == "set_alias.cgi") {
        code(0x600F);
        a.body = r.has("alias") && store_.set("alias", r.get("alias")) ? kOk : kRefused;
    } else if (n == "set_datetime.cgi") {
        code(0x6013);
        // A missing or zero time leaves the clock alone, while the other date settings in the
        // request are still applied.
        if (r.has("now") && r.getInt("now") != 0) {
            // Keeps the difference rather than the time, so the device's clock goes on running. If
            // the client sets 1000 while the host reads 400, the offset is 600, and ten seconds
            // later the device reports 1010.
            clockOffset_s_ = r.getInt("now") - NowSeconds();
        }
        SettingsWriter::ApplyGroup(store_, r, Group::kDateTime, nullptr, {}, false);
        a.body = kOk;
    } else if (n == "camera_control.cgi") {
        code(0x6012);
        a.body = SettingsWriter::CameraControl(store_, r) ? kOk : kRefused;
    } else if (n == "p2p_upgrade_firmware.cgi") {
        code(0x60C0);
        a.body = upgrade_.announce(r);
    } else if (n == "p2p_transfer_firmware_start.cgi") {
        code(0x60C1);
        a.body = upgrade_.start();
    } else if (n == "p2p_transfer_firmware_data.cgi") {
        code(0x60C2);
        a.body = upgrade_.dataStep();
    } else if (n == "p2p_transfer_firmware_end.cgi") {
        code(0x60C3);
        a.body = upgrade_.end();
    } else if (n == "p2p_upgrade_confirm.cgi") {
        code(0x60C4);
        bool accepted = false;
        a.body = upgrade_.confirm(r, &accepted);
        // Acceptance only remembers the version and asks for a reboot; sys_ver still shows the old
        // one until completeReboot() or a factory reset writes it.
        if (accepted) {
            pendingVersion_ = upgrade_.announcedVersion();
            a.action = CgiAnswer::Action::kReboot;
        }
    } else if (n == "p2p_get_file_md5.cgi") {
        code(0x60C5);
        a.body = upgrade_.fileMd5();
    } else if (n == "check_doorbell_user.cgi") {
        code(0x60D0);
        bool same = r.get("doorbell_user") == store_.get("doorbell_user") &&
                    r.get("doorbell_pwd") == store_.get("doorbell_pwd");
        a.body = same ? kOk : kRefused;
    } else if (n == "set_alarm_cam.cgi") {
        code(0x60BD);
        a.body = SettingsWriter::AlarmCam(store_, r) ? kOk : kRefused;
    } else if (n == "set_alarm_ptz.cgi") {
        code(0x60CB);
        a.body = SettingsWriter::AlarmPtz(store_, r) ? kOk : kRefused;
    } else if (n == "new_preset_control.cgi" || n == "control_preset.cgi") {
        code(n == "control_preset.cgi" ? 0x60E8 : 0x60CD);
        // The two CGIs name the preset number differently. The default -1 fails the range check
        // below, so a request without a number is refused; valid presets are 0 to 15.
        long long num = r.getInt(n == "control_preset.cgi" ? "presetnum" : "number", -1);
        bool ok = num >= 0 && num < 16;
        if (ok) {
            // control_preset.cgi can store the status it is sent, 1 if none is given;
            // new_preset_control.cgi always marks the preset as used.
            store_.set(Indexed("presetused[%lld]", num),
                       n == "control_preset.cgi" ? r.get("presetstatus", "1") : "1");
        }
        a.body = ok ? kOk : kRefused;
    } else if (n == "zel_control_wifi_modules.cgi") {
        code(0x60D7);
        // Commands come in pairs per module: the odd one switches it on, the even one off
        // (lock 1/2, light 3/4, socket 5/6); the others act without a state to report.
        static const char* kModuleKeys[] = {"zel_wifi_lock", "zel_wifi_light_status",
                                            "zel_wifi_socket_status"};
        constexpr long long kMaxModuleCommand = 9;
        const long long cmd = r.getInt("cmd", -1);
        const long long value = r.getInt("value", -1);
        // The value must be 0 or 1 but does not decide the stored state, which follows from the
        // command alone; it is kept only in the history.
        const bool ok = cmd >= 1 && cmd <= kMaxModuleCommand && (value == 0 || value == 1);
        if (ok) {
            if (cmd <= 6) {
                // Command 3 gives index (3-1)/2 = 1, the light, and being odd stores "1"; command
                // 6 gives index 2, the socket, and stores "0". Commands 7 to 9 skip this and only
                // enter the history.
                store_.set(kModuleKeys[(cmd - 1) / 2], cmd % 2 == 1 ? "1" : "0");
            }
            if (moduleHistory_.size() >= kMaxModuleHistory) {
                moduleHistory_.erase(moduleHistory_.begin());
            }
            moduleHistory_.push_back(std::to_string(cmd) + ":" + std::to_string(value));
        }
        a.body = ok ? kOk : kRefused;
    } else if (n == "set_xg_params.cgi") {
        code(0x60E4);
        a.body = SettingsWriter::PushEntry(store_, r) ? kOk : kRefused;
    } else if (n == "set_alarm_times.cgi") {
        code(0x60EB);
        a.body = SettingsWriter::AlarmTimes(store_, r) ? kOk : kRefused;
    } else {
        // Last resort for the remaining set CGIs. When nothing matches, the body still holds a
        // result text, but answered stays false and decides that nothing is sent.
        SettingsWriter::SetResult s = SettingsWriter::ApplySetCgi(store_, r);
        a.answered = s.matched;  // unknown CGI: no answer
        a.code = s.code;
        a.body = s.ok ? kOk : kRefused;
    }
    return a;
}

std::string CgiHandler::loginRecord(const CgiRequest& r) const {
    std::string out;
    std::string user = r.loginUser();
    AppendText(out, "loginuser", SanitizeText(user, 31));
    AppendText(out, "loginpass", SanitizeText(r.loginPassword(), 31));
    // Rights: the third account is the administrator, the second an operator, the first a
    // visitor.
    int pri = 0;
    // The account with the highest rights is tested first, so a name stored in both slots gets the
    // higher level.
    if (user == store_.get("user3_name")) {
        pri = 255;
    } else if (user == store_.get("user2_name")) {
        pri = 1;
    }
    AppendInt(out, "pri", pri);
    return out;
}

std::string CgiHandler::wifiScan() const {
    const auto& kAps = kSimulatedAccessPoints;
    std::string out;
    // The element count works because kAps is a reference to the array itself; a pointer would
    // give a wrong size.
    AppendInt(out, "ap_number", static_cast<long long>(sizeof kAps / sizeof kAps[0]));
    int i = 0;
    for (const auto& ap : kAps) {
        // The client searches "ap_ssid[%d] =" with a blank before '='.
        out += Indexed("ap_ssid[%lld] =", i) + "\"" + ap.ssid + "\";\r\n";
        AppendText(out, Indexed("ap_mac[%lld]", i), ap.mac);
        AppendInt(out, Indexed("ap_security[%lld]", i), ap.security);
        // The signal strength goes out as quoted text, unlike the other numbers, and both fields
        // carry the same value.
        AppendText(out, Indexed("ap_dbm0[%lld]", i), std::to_string(ap.dbm));
        AppendText(out, Indexed("ap_dbm1[%lld]", i), std::to_string(ap.dbm));
        AppendInt(out, Indexed("ap_mode[%lld]", i), 0);
        AppendInt(out, Indexed("ap_channel[%lld]", i), ap.channel);
        ++i;
    }
    return out;
}

std::string CgiHandler::recordList(const CgiRequest& r) const {
    std::vector<Recording> list;
    if (r.has("start_date")) {
        list = card_.between(r.getInt("start_date"), r.getInt("end_date"));
    } else {
        // The page size is held between 0 and the card's limit, and a size of 0 gives an empty
        // list.
        long long pageSize =
            std::clamp<long long>(r.getInt("PageSize", 0), 0, RecordCard::kMaxRecordings);
        long long page = r.getInt("PageIndex", 0);
        const auto& all = card_.recordings();
        // Requiring page to be below the number of recordings keeps page * pageSize small enough
        // not to overflow. The loop does the exact cut: with 7 recordings, PageSize 5 and
        // PageIndex 1 it returns entries 5 and 6.
        if (pageSize > 0 && page >= 0 && page < static_cast<long long>(all.size())) {
            long long first = page * pageSize;
            for (long long i = first;
                 i < first + pageSize && i < static_cast<long long>(all.size()); ++i) {
                list.push_back(all[static_cast<size_t>(i)]);
            }
        }
    }
    std::string out;
    // Counts the rows in this answer, not the recordings on the card.
    AppendInt(out, "record_num0", static_cast<long long>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        long long k = static_cast<long long>(i);
        AppendText(out, Indexed("record_name0[%lld]", k), list[i].name);
        AppendInt(out, Indexed("record_time0[%lld]", k), list[i].startSeconds);
        AppendInt(out, Indexed("record_size0[%lld]", k), list[i].sizeBytes);
        AppendInt(out, Indexed("record_alarm0[%lld]", k), list[i].alarm ? 1 : 0);
    }
    return out;
}

std::string CgiHandler::deviceLog(const CgiRequest& r) const {
    long long from = r.getInt("lx700_start_time", 0), to = r.getInt("lx700_end_time", 0);
    std::vector<LogEntry> hits;
    for (const auto& e : log_) {
        // Both ends of the range are included. An end of 0 or less, also the default when none is
        // sent, means no upper limit, so a request without times returns the whole log.
        if (e.time_s >= from && (to <= 0 || e.time_s <= to)) {
            hits.push_back(e);
        }
    }
    std::string out;
    // The matches are collected first because their number has to stand ahead of the entries,
    // which are numbered from 0 within this answer.
    AppendInt(out, "logcnt", static_cast<long long>(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i) {
        AppendInt(out, Indexed("type[%lld]", static_cast<long long>(i)), hits[i].type);
        AppendInt(out, Indexed("time[%lld]", static_cast<long long>(i)), hits[i].time_s);
    }
    return out;
}

}  // namespace devsim
