#include "CCDevInfo.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "AlarmPhotoFiles.h"
#include "CVideoPane.h"
#include "ClientMessages.h"
#include "DeviceLibrary.h"
#include "MediaClock.h"
#include "MediaRules.h"
#include "client/core/AtomicFile.h"
#include "client/core/DataPaths.h"
#include "client/core/LanguageTables.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "darvel_records.h"
#include "morsk_records.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

constexpr int kParamStorageInfo = DARVEL_GET_RECORD_SCHEDULE;  // the storage record (8225)
// The NAS column's partner of the storage record (8455): what a direct NAS channel is asked.
constexpr int kNasParamStorageInfo = NAS_GET_RECORD_SCHEDULE;
constexpr int kParamImage = DARVEL_GET_CAMERA_PARAMS;
constexpr int kParamSnapshot = DARVEL_SNAPSHOT;
constexpr int kParamShort12 = DARVEL_GET_SWITCH_MODULE;
constexpr int kParamShort24 = DARVEL_GET_SMART_LIGHT;
constexpr int kNasParamSceneList = NAS_GET_CHANNEL_SCENE;
constexpr int kNasParamUnstored = NAS_SEARCH_ALARM_DEVICE;
constexpr int kCameraSetStorageFormat = DARVEL_FORMAT_SD;
constexpr int kCameraControlInts = 18;
constexpr int kPtzVerticalCruiseOn = 26;
constexpr int kPtzVerticalCruiseOff = 27;
constexpr int kPtzHorizontalCruiseOn = 28;
constexpr int kPtzHorizontalCruiseOff = 29;
constexpr int kPtzPresetBase = 30;
// Without a player nothing shows where a preset would lead, so the motion is only stopped.
constexpr int kPtzStopWithoutPlayer = 27;
constexpr int kPtzPresetCount = 16;
constexpr int kControlFlipMirror = 5;
constexpr auto kReconnectPause = std::chrono::milliseconds(100);

vantor::CriticalLock g_alarm_root_mu;
std::string g_alarm_root = "alarmPhoto";

int64_t NowSeconds() {
    return MediaClock::NowSeconds();
}

int32_t ReadInt32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool IsAlarmCode(int code) {
    switch (code) {
        case 32:
        case 33:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
            return true;
        default:
            return false;
    }
}

}  // namespace

CCDevInfo::CCDevInfo(int32_t kind) : kind_(kind), ui_context_(std::make_unique<QObject>()) {
    const int64_t now = NowSeconds();
    last_frame_time_s = now;
    last_thumbnail_request_s = now;
}

CCDevInfo::~CCDevInfo() {
    // A subclass has already disconnected its own way; this catches the plain kinds.
    if (handle >= 0) {
        CCDevInfo::Disconnect();
    }
    StopDirectProbe();
}

void CCDevInfo::SetAlarmRoot(const std::string& folder) {
    vantor::LockGuard lock(g_alarm_root_mu);
    g_alarm_root = folder;
}

IDeviceLibrary& CCDevInfo::Library() const {
    if (kind_ == kKindOnvif) {
        return DeviceLibraries::Onvif();
    }
    return kind_ == kKindRecorder ? DeviceLibraries::Nas() : DeviceLibraries::Camera();
}

CCDevInfo* CCDevInfo::FromBase(void* base) {
    return static_cast<CCDevInfo*>(static_cast<WINDOW_DATA*>(base));
}

void CCDevInfo::Post(unsigned msg, uintptr_t wparam, intptr_t lparam) const {
    // State changes and stored answers say "look again": a repeat of one still waiting adds
    // nothing. Set results are counted by their receivers and always go out.
    if (msg == kMsgSetResult) {
        PostMessage(owner, msg, wparam, lparam, this);
    } else {
        post_runs_.Post(owner, msg, wparam, lparam, this);
    }
}

void CCDevInfo::RewriteDeviceId(char (&id)[DEVICE_CONNECT_TEXT_BYTES]) {
    if (strnlen(id, sizeof id) != 18 || (id[0] != 'c' && id[0] != 'C') ||
        (id[1] != 's' && id[1] != 'S')) {
        return;
    }
    unsigned char packed[5];
    for (int k = 0; k < 5; ++k) {
        const char pair[3] = {id[8 + 2 * k], id[9 + 2 * k], '\0'};
        packed[k] = static_cast<unsigned char>(std::atoi(pair));
    }
    std::memcpy(id + 8, packed, sizeof packed);
    std::memset(id + 13, 0, sizeof id - 13);
}

void CCDevInfo::RegisterCallbacks() {
    DeviceCallbacks cb{};
    cb.on_event = &CCDevInfo::OnDeviceEvent;
    cb.on_p2p_mode = &CCDevInfo::OnP2pMode;
    cb.on_alarm = &CCDevInfo::OnAlarmMessage;
    cb.on_nas_alarm = &CCDevInfo::OnNasAlarmMessage;
    cb.on_param_data = &CCDevInfo::OnParamData;
    cb.on_param_result = &CCDevInfo::OnParamResult;
    cb.base_context = static_cast<WINDOW_DATA*>(this);
    cb.device_context = this;
    Library().SetCallbacks(handle, cb);
}

int CCDevInfo::Connect() {
    thumbnail_stored = 0;
    // Answers to requests of an earlier connection never come.
    snapshot_requests.Clear();
    std::memset(thumbnail_path, 0, sizeof thumbnail_path);
    connect_info = DeviceConnectInfo{};
    CopyTextField(connect_info.user, FieldText(identity.user));
    CopyTextField(connect_info.password, FieldText(identity.password));
    CopyTextField(connect_info.host, FieldText(identity.host));
    CopyTextField(connect_info.deviceId, FieldText(identity.device_id));
    connect_info.port = identity.port;
    if (handle >= 0) {
        return 0;
    }
    if (FieldText(identity.host).size() > kDeviceHostMaxBytes) {
        // The connection record would cut it, and a cut name may be another host.
        DebugOut("device host longer than %zu bytes, not connected\n", kDeviceHostMaxBytes);
        return -1;
    }
    if (kind_ != kKindRecorder) {
        RewriteDeviceId(connect_info.deviceId);
    }
    const int created = Library().Create(connect_info, identity.connection_mode);
    if (created < 0) {
        DebugOut("create device instance failed:%d\n", created);
        return created;
    }
    handle = created;
    RegisterCallbacks();
    Library().SetRtspOverUdp(handle, identity.rtsp_udp);
    p2p_refusal_ = 0;
    if (identity.connection_mode == kConnectP2p && identity.fingerprint[0] != '\0') {
        Library().SetFingerprint(handle, FieldText(identity.fingerprint).c_str());
    }
    // Door-bells run on batteries and sleep: only the battery connect's racing attempts reach
    // them in time (a mains-powered one accepts those attempts as well).
    const int started = kind_ == kKindDoorBell && identity.connection_mode == kConnectP2p &&
                                !battery_family_unknown_
                            ? Library().StartBattery(handle)
                            : Library().Start(handle);
    PrepareAlarmPhotoFolder();
    if (identity.connection_mode == kConnectDirect) {
        StartDirectProbe();  // its answers bring a direct session online, and keep it there
    }
    return started;
}

void CCDevInfo::StartDirectProbe() {
    probe_.Reset();
    ProbeDirect();
    if (QCoreApplication::instance() == nullptr) {
        return;  // no event loop: the first probe only
    }
    if (!probe_timer_) {
        probe_timer_ = std::make_unique<QTimer>();
        probe_timer_->setInterval(DirectProbe::kIntervalMs);
        QObject::connect(probe_timer_.get(), &QTimer::timeout, probe_timer_.get(),
                         [this] { ProbeDirect(); });
    }
    probe_timer_->start();
}

void CCDevInfo::StopDirectProbe() {
    if (probe_timer_) {
        probe_timer_->stop();
    }
}

void CCDevInfo::ProbeDirect() {
    if (handle < 0) {
        return;
    }
    int32_t online = kStateOnline;
    if (probe_.OnTick() == DirectProbe::Action::kSendAndOffline &&
        state_.compare_exchange_strong(online, kStateOffline)) {
        DebugOut("direct device %s stopped answering\n", FieldText(identity.host).c_str());
        Post(kMsgOffline, reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(this)), 0);
    }
    // Straight to the library: the probe must not change the pending message of a view, and
    // kinds without a parameter store are probed as well.
    Library().GetParam(handle, kind_ == kKindRecorder ? kNasParamStorageInfo : kParamStorageInfo);
}

int CCDevInfo::Disconnect() {
    CancelAutoReconnect();
    if (handle < 0) {
        return 0;
    }
    StopDirectProbe();
    if (owner != nullptr) {
        anchor[0] = anchor[1] = 0;
        Post(kMsgHideControlPanel, reinterpret_cast<uintptr_t>(anchor),
             reinterpret_cast<intptr_t>(this));
    }
    StopAllMedia();
    Library().Stop(handle);
    const int destroyed = Library().Destroy(handle);
    handle = -1;
    // The instance's threads are gone: no event can race this. A stale "online" would keep the
    // next login's event 100 from starting video on the kept pane.
    state_ = kStateOffline;
    return destroyed;
}

bool CCDevInfo::NoteStaleRestart(int64_t now_ms) {
    if (last_video_frame_ms.load() > stale_restart_ms_) {
        stale_restarts_ = 0;  // frames came since the last restart: a new run
    }
    stale_restart_ms_ = now_ms;
    if (stale_restarts_ >= kStaleRestartsBeforeReconnect) {
        stale_restarts_ = 0;
        return false;
    }
    ++stale_restarts_;
    return true;
}

void CCDevInfo::Reconnect(bool was_playing, CVideoPane* playing_pane) {
    ++reconnects_asked_;
    Disconnect();
    std::this_thread::sleep_for(kReconnectPause);
    Connect();
    if (was_playing) {
        AssignPane(playing_pane);
    }
}

void CCDevInfo::ConnectIfIdle() {
    if (handle < 0) {
        Connect();
    }
}

// ---- automatic reconnection ----

bool CCDevInfo::AutoReconnectPending() const {
    return retry_timer_ != nullptr && retry_timer_->isActive();
}

void CCDevInfo::CancelAutoReconnect() {
    if (retry_timer_ != nullptr) {
        retry_timer_->stop();
    }
    retry_is_watch_ = false;
}

void CCDevInfo::ArmRetry(int64_t delay_ms, bool watch) {
    if (retry_timer_ == nullptr) {
        retry_timer_ = new QTimer(ui_context_.get());
        retry_timer_->setSingleShot(true);
        QObject::connect(retry_timer_, &QTimer::timeout, ui_context_.get(),
                         [this] { AutoReconnectFire(); });
    }
    retry_is_watch_ = watch;
    retry_timer_->start(static_cast<int>(delay_ms));
}

void CCDevInfo::ScheduleAutoReconnect() {
    // Queued from a library thread: the device may have been stopped or come back meanwhile.
    if (handle < 0 || IsOnline()) {
        return;
    }
    // A pause already runs: a second loss report of the same attempt must not shorten it.
    if (AutoReconnectPending() && !retry_is_watch_) {
        return;
    }
    ArmRetry(backoff_.NextDelayMs(), false);
}

void CCDevInfo::AutoReconnectFire() {
    retry_is_watch_ = false;
    if (handle < 0) {
        return;  // stopped by the user
    }
    if (IsOnline()) {
        backoff_.Reset();
        return;
    }
    // The library may be in the middle of its own attempt: let it finish, within reason.
    if (state() == kStateConnecting &&
        MediaClock::SteadyMs() - connecting_since_ms.load() < kConnectingPatienceMs) {
        ArmRetry(kPostponeMs, false);
        return;
    }
    CVideoPane* keep = pane;  // bound or assigned; Disconnect clears it
    ++auto_reconnects_;
    DebugOut("reconnect %s, attempt %d\n", FieldText(identity.device_id).c_str(),
             backoff_.attempts());
    Disconnect();
    Connect();
    if (keep != nullptr) {
        AssignPane(keep);
    }
    // An attempt that never reports back (no event at all) is tried again.
    ArmRetry(kAttemptWatchMs, true);
}

void CCDevInfo::RestartVideo() {
    CVideoPane* target = pane;
    if (!IsOnline() || !video_running || target == nullptr) {
        return;
    }
    StopVideo(ChannelIndex());
    StartVideo(target, identity.video_mode, ChannelIndex());
}

void CCDevInfo::PrepareAlarmPhotoFolder() {
    std::string root;
    {
        vantor::LockGuard lock(g_alarm_root_mu);
        root = g_alarm_root;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::string folder = AlarmPhotoFiles::DayFolder(root, FieldText(identity.device_id), tm);
    if (!DataPaths::MakeFolders(folder)) {
        DebugOut("create alarm folder failed:%s\n", folder.c_str());
    }
    CopyTextField(alarm_folder, folder);
}

bool CCDevInfo::TakesPictures() const {
    return kind_ != kKindRecorder;
}

void CCDevInfo::RequestSnapshot(int purpose) {
    if (!TakesPictures() || handle < 0) {
        return;
    }
    // Noted before sending: the answer may arrive before GetParam returns.
    snapshot_requests.Push(purpose, MediaClock::SteadyMs());
    if (Library().GetParam(handle, kParamSnapshot) <= 0) {
        snapshot_requests.DropNewest();
    }
}

// ---- parameters ----

int CCDevInfo::RequestParam(int type) {
    if (kind_ == kKindCamera) {
        if (type == kParamSnapshot) {
            RequestSnapshot(SnapshotRequests::kThumbnail);
        } else if (type == kParamShort12 || type == kParamShort24) {
            Library().GetParam(handle, type);
        } else if (const ParamSlotInfo* slot = ParamStore::CameraSlot(type)) {
            pending_message = slot->message;
            Library().GetParam(handle, type);
        }
    } else if (kind_ == kKindOnvif) {
        // An ONVIF camera's picture record comes from its imaging service.
        if (const ParamSlotInfo* slot = ParamStore::CameraSlot(type); slot && type == kParamImage) {
            pending_message = slot->message;
            Library().GetParam(handle, type);
        }
    } else if (kind_ == kKindRecorder) {
        if (type == kNasParamUnstored) {
            Library().GetParam(handle, type);
        } else if (const ParamSlotInfo* slot = ParamStore::NasSlot(type)) {
            pending_message = slot->message;
            if (type == kNasParamSceneList) {
                const int32_t channel = ChannelIndex();
                Library().GetParamEx(handle, type, &channel, sizeof channel);
            } else {
                Library().GetParam(handle, type);
            }
        }
        // Snapshots (9998) are not requested for NAS channels: the recorder's instance number
        // means nothing to the camera library.
    }
    return 1;
}

int CCDevInfo::WriteParam(int type, const void* record) {
    if (kind_ != kKindCamera && kind_ != kKindRecorder) {
        return 0;
    }
    if (type == kCameraControlType) {
        if (record == nullptr) {
            return 0;
        }
        const auto* r = static_cast<const unsigned char*>(record);
        const std::pair<int, int> controls[] = {
            {0, ReadInt32(r + 0)},
            {11, ReadInt32(r + 44)},
            {3, ReadInt32(r + 24)},
            {6, ReadInt32(r + 56)},
            {12, ReadInt32(r + 80)},
            {13, ReadInt32(r + 68)},
            {24, 31},
            {25, 31},
        };
        for (const auto& [index, value] : controls) {
            SendCameraControl(index, value);
        }
        return 0;
    }
    if (kind_ == kKindCamera) {
        if (type == kCameraSetStorageFormat) {
            return Library().SetParam(handle, type, &connect_info, sizeof connect_info);
        }
        const int bytes = ParamStore::CameraWriteBytes(type);
        return (bytes > 0 && record) ? Library().SetParam(handle, type, record, bytes) : 0;
    }
    // NAS 8215 takes a 12-byte record no view builds; it is not sent rather than sent with a
    // record the library refuses. The disk format (8206) goes with its own 12-byte record.
    const int bytes = ParamStore::NasWriteBytes(type);
    // The recorder library answers with the bytes it queued; a write counts as queued (1)
    // for every caller alike, so a view waiting for the answer does not take it for a failure.
    return (bytes > 0 && record && Library().SetParam(handle, type, record, bytes) > 0) ? 1 : 0;
}

void CCDevInfo::SendCameraControl(int index, int value) {
    if (kind_ == kKindRecorder) {
        // The recorder refuses the camera's control record: it takes its own per-channel
        // command, which names the camera behind the channel.
        NasCameraControl record{};
        record.channel = ChannelIndex();
        record.param = index;
        record.value = value;
        Library().SetParam(handle, NAS_CAMERA_CONTROL, &record, sizeof record);
        return;
    }
    if (kind_ != kKindCamera && kind_ != kKindOnvif) {
        return;
    }
    int32_t record[kCameraControlInts] = {index, value};
    Library().SetParam(handle, kCameraControlType, record, sizeof record);
}

// ---- PTZ ----

int CCDevInfo::Ptz(int command, bool use_nas) {
    IDeviceLibrary& lib = use_nas ? DeviceLibraries::Nas() : Library();
    return lib.Ptz(handle, command, ChannelIndex());
}

int CCDevInfo::PtzPreset(int preset, bool go) {
    if (handle < 0 || preset < 0 || preset >= kPtzPresetCount) {
        return 0;
    }
    const bool nas = kind_ == kKindRecorder;
    if (player == 0) {
        return Ptz(kPtzStopWithoutPlayer, nas);
    }
    const int command = kPtzPresetBase + 2 * preset + (go ? 1 : 0);
    if (nas) {
        return Ptz(command, true);
    }
    if (preset < 2 && kind_ != kKindCamera && kind_ != kKindOnvif) {
        return 0;
    }
    return Ptz(command, false);
}

int CCDevInfo::ToggleVerticalCruise() {
    if (handle < 0 || (kind_ != kKindCamera && kind_ != kKindRecorder)) {
        return vertical_cruise;
    }
    vertical_cruise = !vertical_cruise;
    Ptz(vertical_cruise ? kPtzVerticalCruiseOn : kPtzVerticalCruiseOff, kind_ == kKindRecorder);
    return vertical_cruise;
}

int CCDevInfo::ToggleHorizontalCruise() {
    if (handle < 0) {
        return horizontal_cruise;
    }
    horizontal_cruise = !horizontal_cruise;
    Ptz(horizontal_cruise ? kPtzHorizontalCruiseOn : kPtzHorizontalCruiseOff,
        kind_ == kKindRecorder);
    return horizontal_cruise;
}

int CCDevInfo::ToggleFlip() {
    if (handle < 0) {
        return flip;
    }
    flip = !flip;
    // A recorder's camera takes the picture orientation as well (through its channel
    // command): a flip button that lit up but left the picture as it was would mislead.
    SendCameraControl(kControlFlipMirror, 2 * flip + mirror);  // kinds 0 and 1 only
    return flip;
}

int CCDevInfo::ToggleMirror() {
    if (handle < 0) {
        return mirror;
    }
    mirror = !mirror;
    SendCameraControl(kControlFlipMirror, 2 * flip + mirror);  // kinds 0 and 1 only
    return mirror;
}

// ---- texts ----

std::string CCDevInfo::ThumbnailPath() {
    const int64_t now = NowSeconds();
    if (now - last_thumbnail_request_s > kThumbnailRequestSeconds) {
        last_thumbnail_request_s = now;
        if (!thumbnail_stored && IsOnline()) {
            RequestSnapshot(SnapshotRequests::kThumbnail);
        }
    }
    return FieldText(thumbnail_path);
}

std::string CCDevInfo::ProblemText() const {
    return handle >= 0 ? Library().LastError(handle) : std::string();
}

bool CCDevInfo::RtspFellBackToTcp() const {
    return handle >= 0 && Library().RtspFellBackToTcp(handle);
}

std::string_view CCDevInfo::StateText(const LanguageTables& lang) const {
    return lang.Text(LangTag::DevStatusContent, state());
}

// ---- callbacks ----

void CCDevInfo::OnDeviceEvent(int event, void* base) {
    CCDevInfo* dev = FromBase(base);
    const uintptr_t context = reinterpret_cast<uintptr_t>(base);
    switch (event) {
        case 0:
            if (dev->state_.exchange(kStateConnecting) != kStateConnecting) {
                dev->connecting_since_ms = MediaClock::SteadyMs();
            }
            dev->Post(kMsgConnecting, context, 0);
            break;
        case 1:
        case 14:  // the camera library's word for a refused account check
            dev->state_ = kStateRefused;
            dev->Post(kMsgRefusedOrTimedOut, context, 0);
            break;
        case 2:
            dev->state_ = kStateEvent2;
            break;
        case 5:
            dev->state_ = kStateInvalidId;
            break;
        case 9:
        case 11:
            dev->state_ = kStateOffline;
            dev->Post(kMsgOffline, context, 0);
            dev->RunOnUiThread([dev] { dev->ScheduleAutoReconnect(); }, false);
            break;
        case 10:
            dev->state_ = kStateTimedOut;
            dev->Post(kMsgRefusedOrTimedOut, context, 0);
            dev->RunOnUiThread([dev] { dev->ScheduleAutoReconnect(); }, false);
            break;
        case 15:  // another certificate than the pinned one answered: the library gave up
        case 16:  // the signalling broker refused our account; the library tries again
            dev->p2p_refusal_ = event;
            dev->state_ = kStateRefused;
            dev->Post(kMsgRefusedOrTimedOut, context, 0);
            break;
        case 13:
            // Battery connect for an ID family it does not know: try the ordinary way.
            dev->battery_family_unknown_ = true;
            dev->state_ = kStateOffline;
            dev->Post(kMsgOffline, context, 0);
            dev->RunOnUiThread([dev] { dev->ScheduleAutoReconnect(); }, false);
            break;
        case 101:
            // Some libraries retry at once, others give up: a pending shot finds out which.
            dev->RunOnUiThread([dev] { dev->ScheduleAutoReconnect(); }, false);
            break;
        case 100:
            dev->p2p_refusal_ = 0;
            dev->EnterOnline();
            dev->RequestParam(kParamStorageInfo);
            break;
        default:
            break;
    }
}

void CCDevInfo::EnterOnline() {
    const int32_t before = state_.exchange(kStateOnline);
    if (before != kStateOnline) {
        RunOnUiThread(
            [this] {
                backoff_.Reset();
                CancelAutoReconnect();
            },
            false);
        // The row asks for a fresh thumbnail when it repaints for this message, not 30 s on.
        last_thumbnail_request_s = 0;
    }
    Post(kMsgOnlineOrThumbnail, reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(this)), 0);
    // Only the way into the online state starts video: a TCP session raises event 100 again
    // for every stream start, which would otherwise start the stream anew.
    if (before != kStateOnline) {
        // The video start touches the pane and the player window: user-interface work.
        RunOnUiThread([this] { StartVideoOnAssignedPane(); }, true);
    }
}

void CCDevInfo::OnP2pMode(int code, void* base) {
    CCDevInfo* dev = FromBase(base);
    if (code == 6) {
        dev->path_mode = 2;
    } else if (code == 7) {
        dev->path_mode = 1;
    } else if (code == 8) {
        dev->path_mode = 3;  // direct on the local network
    }
    dev->path_mode_time_s = NowSeconds();
}

void CCDevInfo::OnAlarmMessage(int alarm_code, void* base) {
    CCDevInfo* dev = FromBase(base);
    if (!IsAlarmCode(alarm_code) || dev->handle < 0) {
        return;
    }
    dev->alarm_type = alarm_code;
    dev->alarms_heard.fetch_add(1, std::memory_order_relaxed);
    if (!dev->alarm_posted.exchange(true)) {
        if (!PostMessage(dev->owner, kMsgAlarm,
                         reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(dev)), alarm_code,
                         dev)) {
            dev->alarm_posted.store(false);  // no owner yet: the next alarm tries again
        }
    }
    // A flood of alarms costs at most the gate's photos: each one is a request and a file.
    if (dev->TakesPictures() && dev->photo_gate_.Take(MediaClock::SteadyMs())) {
        dev->RequestSnapshot(alarm_code);
    }
}

std::string CCDevInfo::LastAlarmPhoto() const {
    vantor::LockGuard lock(photo_mu_);
    return last_alarm_photo_;
}

void CCDevInfo::OnNasAlarmMessage(int /*channel*/, int alarm_code, void* base) {
    OnAlarmMessage(alarm_code, base);
}

void CCDevInfo::StoreSnapshot(const char* record, int length) {
    const int asked = snapshot_requests.Pop(MediaClock::SteadyMs());
    const int purpose = asked & ~SnapshotRequests::kAskedAgain;
    const auto now = std::chrono::system_clock::now();
    const std::time_t now_t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&now_t, &tm);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::string root;
    {
        vantor::LockGuard lock(g_alarm_root_mu);
        root = g_alarm_root;
    }
    if (length < 0) {
        return;
    }
    const std::string_view data(record, static_cast<size_t>(length));
    if (!AlarmPhotoFiles::IsWholeJpeg(data)) {
        DebugOut("snapshot dropped, not a whole JPEG picture (%d bytes):%s\n", length,
                 FieldText(identity.device_id).c_str());
        // An answer garbled on the way loses the alarm's only photo: asked for once more (the
        // library queues the request; no lock of the answering thread is held here).
        if (purpose != SnapshotRequests::kThumbnail && asked == purpose) {
            RequestSnapshot(purpose | SnapshotRequests::kAskedAgain);
        }
        return;
    }
    // The day of arrival, not of the connect: a photo after midnight belongs to the new day.
    const std::string folder = AlarmPhotoFiles::DayFolder(root, FieldText(identity.device_id), tm);
    std::string path;
    if (purpose != SnapshotRequests::kThumbnail) {
        // Alarm photos keep coming while a device alarms; they stop short of filling the disk.
        if (!root.empty() && !AlarmPhotoGate::RoomOnDisk(root)) {
            DebugOut("snapshot dropped, the disk is nearly full:%s\n", folder.c_str());
            Post(kMsgDiskFull, reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(this)), 0);
            return;
        }
        path = AlarmPhotoFiles::WriteNewPhoto(folder, AlarmPhotoFiles::PhotoStem(purpose, tm, ms),
                                              data);
    } else {
        path = DataPaths::Join(folder, AlarmPhotoFiles::kThumbnailName);
        if (!DataPaths::MakeFolders(folder) ||
            !AtomicFile::Write(path, data, AtomicFile::kPrivateMode)) {
            path.clear();
        }
    }
    if (path.empty()) {
        DebugOut("write snapshot failed:%s\n", folder.c_str());
        return;
    }
    CopyTextField(alarm_folder, folder);
    if (purpose != SnapshotRequests::kThumbnail) {
        {
            vantor::LockGuard lock(photo_mu_);
            last_alarm_photo_ = path;
        }
        if (!alarm_photo_posted.exchange(true)) {
            if (!PostMessage(owner, kMsgAlarmPhoto,
                             reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(this)), purpose,
                             this)) {
                alarm_photo_posted.store(false);
            }
        }
    }
    if (!thumbnail_stored) {
        if (purpose == SnapshotRequests::kThumbnail) {
            CopyTextField(thumbnail_path, path);
            thumbnail_stored = 1;
        }
        Post(kMsgOnlineOrThumbnail, reinterpret_cast<uintptr_t>(this), 0);
    }
}

void CCDevInfo::OnParamData(int type, const char* record, int length, void* device) {
    auto* dev = static_cast<CCDevInfo*>(device);
    // A direct (TCP) session reports no login: one command per connection, and event 100 only
    // once a stream is asked for. Its first decoded answer shows the device is there and took
    // the account, so that is when it counts as online (and a pane it was given starts), for
    // every kind: the probe asks each of them.
    if (dev->identity.connection_mode == kConnectDirect && record != nullptr && dev->handle >= 0) {
        dev->probe_.OnAnswer();
        if (dev->state_.load() != kStateOnline) {
            dev->EnterOnline();
        }
    }
    const ParamSlotInfo* slot = nullptr;
    if (type == kParamSnapshot && dev->TakesPictures()) {
        if (record != nullptr) {
            dev->StoreSnapshot(record, length);
        }
        return;
    }
    if (dev->kind_ == kKindCamera || (dev->kind_ == kKindOnvif && type == kParamImage)) {
        slot = ParamStore::CameraSlot(type);
    } else if (dev->kind_ == kKindRecorder) {
        slot = ParamStore::NasSlot(type);
    }
    if (slot == nullptr) {
        return;
    }
    const size_t stored = dev->store.Store(*slot, record, length);
    const unsigned char* bytes = dev->store.Slot(*slot);
    intptr_t posted_length = static_cast<intptr_t>(stored);
    if (dev->kind_ == kKindCamera) {
        if (type == kParamStorageInfo) {
            dev->sd_status = ReadInt32(bytes + 100);
            dev->storage_flag = dev->sd_status == 2 ? 1 : 0;
        } else if (type == kParamImage) {
            dev->infrared = ReadInt32(bytes + 124);
            posted_length = slot->bytes;
        } else if (type == kParamShort12 || type == kParamShort24) {
            posted_length = slot->bytes;
        }
    }
    dev->Post(slot->message, reinterpret_cast<uintptr_t>(bytes), posted_length);
}

void CCDevInfo::OnParamResult(int type, int result, void* device) {
    auto* dev = static_cast<CCDevInfo*>(device);
    if (dev->identity.connection_mode == kConnectDirect) {
        dev->probe_.OnAnswer();
    }
    // The type and the device go with the result: the owner window hears every device's
    // answers, and a view must not take another write's result for its own.
    dev->Post(kMsgSetResult, static_cast<uintptr_t>(static_cast<intptr_t>(result)), type);
}

}  // namespace vantor::client
