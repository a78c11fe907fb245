// The media half of CCDevInfo: live video, sound, talk, local recording, snapshots and the
// stream callbacks (the connection and parameter half is CCDevInfo.cpp).
#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "CCDevInfo.h"
#include "CVideoPane.h"
#include "ClientMessages.h"
#include "DeviceLibrary.h"
#include "MediaClock.h"
#include "MediaRules.h"
#include "MediaSettings.h"
#include "PlayerApi.h"
#include "SnapshotCopy.h"
#include "StreamModes.h"
#include "client/core/DataPaths.h"
#include "client/core/TextField.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::client {

namespace {

// Cameras use this one id for both live streams; the sub-stream argument passed beside it makes
// the choice.
constexpr int kLiveStreamId = 0;
constexpr int kAudioStreamId = 1;
constexpr int32_t kPathModeRelayed = 2;
constexpr int kControlDeviceOsd = 10;
constexpr int kOsdSlot = 0;
// StopAllMedia stops recording through the toggle; its start arguments are then unused.
constexpr int kStopFileLen = 100;
constexpr int kStopTimeLen = 5;
constexpr int kStopReserve = 200;
constexpr int kStopRover = 1;

}  // namespace

// The call is queued even when the caller is already on the user-interface thread, so fn runs
// after the caller has returned to the event loop. Code that needs the effect at once must not go
// through here.
void CCDevInfo::RunOnUiThread(std::function<void()> fn, bool inline_without_app) {
    if (QCoreApplication::instance() == nullptr) {
        if (inline_without_app) {
            fn();
        } else {
            DebugOut("media request dropped: no application object\n");
        }
        return;
    }
    // Using ui_context_ as receiver picks the thread fn runs on and ties the queued call to the
    // device, so a lambda that captured this is dropped rather than run on a destroyed object.
    QMetaObject::invokeMethod(ui_context_.get(), std::move(fn), Qt::QueuedConnection);
}

// Passes false because running inline would stop the stream from within its own callback.
void CCDevInfo::RequestStopAllMedia() {
    RunOnUiThread([this] { StopAllMedia(); }, false);
}

// pane_bound_ stays as it is, so a non-null pane alone does not mean that video is shown there;
// code that touches the picture's pane tests the flag as well.
void CCDevInfo::AssignPane(CVideoPane* target) {
    vantor::LockGuard lock(media_mu_);
    pane = target;
}

void CCDevInfo::StartVideoOnAssignedPane() {
    CVideoPane* target = pane;
    // This may run some time after it was queued, so the state is tested afresh: a start made by
    // the user meanwhile wins.
    if (target == nullptr || video_running || player != 0) {
        return;
    }
    CCDevInfo* holder = target->BoundDevice();
    if (holder != nullptr && holder != this) {
        return;  // the user gave the pane to another device meanwhile
    }
    StartVideo(target, identity.video_mode, ChannelIndex());
}

int CCDevInfo::StartVideo(CVideoPane* target, int stream_choice, int /*channel*/) {
    const int sub = SubStreamFor(target, stream_choice);
    return StartVideoWith(target, LiveStreamId(sub), sub, true);
}

int CCDevInfo::LiveStreamId(int /*sub_stream*/) const {
    return kLiveStreamId;
}

// For Auto the pane decides from the last size the sub-stream reported, which is 0 until a
// sub-stream frame has come. Without a pane the choice falls to the sub-stream.
int CCDevInfo::SubStreamFor(CVideoPane* target, int video_mode) const {
    if (!IsAutoStream(video_mode)) {
        return video_mode;  // as stored: the library knows 0-3
    }
    return target != nullptr ? target->AutoSubStream(sub_picture_size.load(), -1) : kStreamSub;
}

int CCDevInfo::SwitchLiveStream(int sub) {
    if (!IsOnline() || handle < 0 || !video_running || player == 0) {
        return 0;
    }
    // Asking again for the stream that plays must not interrupt it with a stop and start.
    if (live_sub_stream.load() == sub) {
        return 1;
    }
    // The player stays: its window keeps the last picture until the new stream's first frame,
    // which the device sends as a key frame.
    Library().StopStream(handle, ChannelIndex());
    video_size = 0;
    // Set before the new stream starts, since OnMediaData files a frame's size under
    // sub_picture_size according to this value. Set afterwards, the first frames would be counted
    // for the old stream.
    live_sub_stream = sub;
    // The context must be the WINDOW_DATA part: CCDevInfo has virtual functions and its base has
    // none, so the two addresses may differ, and a void pointer loses the type that would correct
    // it.
    const int r = Library().StartStream(handle, LiveStreamId(sub), sub, ChannelIndex(),
                                        &CCDevInfo::OnMediaData, static_cast<WINDOW_DATA*>(this));
    DebugOut("live stream of %s switched to sub-stream %d (%d)\n",
             FieldText(identity.device_id).c_str(), sub, r);
    return 1;
}

int CCDevInfo::StopVideo(int /*channel*/) {
    return StopVideoNow();
}

int CCDevInfo::StartVideoWith(CVideoPane* target, int stream_id, int sub_stream,
                              bool camera_extras) {
    // Tested before anything is created or bound, so a refused start leaves player, talk and pane
    // as they were.
    if (state() != kStateOnline || handle < 0 || target == nullptr) {
        return 0;
    }
    IPlayer& p = Players::Current();
    // An existing player is kept, so a second start while video runs can move the picture to
    // another pane. The new instance is made outside the lock and only its handle is stored under
    // it, because OnMediaData reads the handle there.
    if (player == 0) {
        const uint32_t made = p.CreatePlay(identity.video_mode == kVideoModeOtherDecoder ? 1 : 0);
        vantor::LockGuard lock(media_mu_);
        player = made;
    }
    // ToggleTalk creates no instance of its own; it uses the one made here.
    if (talk == 0) {
        talk = p.CreateTalk();
    }
    if (player == 0) {
        // Nothing can show the stream: do not start it, and do not report success.
        DebugOut("create play instance failed\n");
        return 0;
    }
    CVideoPane* previous = nullptr;
    {
        vantor::LockGuard lock(media_mu_);
        // Only a bound pane has to be released. One that was merely assigned never had this device
        // set on it by AssignPane.
        if (pane_bound_ && pane != target) {
            previous = pane;
        }
        pane = target;
        pane_bound_ = true;
    }
    // The panes are called after the lock is released, so their repainting does not hold up a
    // library thread feeding a frame.
    if (previous != nullptr) {
        previous->SetBoundDevice(nullptr);
        previous->SetRecordingIndicator(0);
        previous->Repaint();
    }
    target->SetBoundDevice(this);
    p.SetPlayWnd(player, target->NativeWindowId());
    video_running = p.StartPlay(player);
    // The result tells whether the player started. A stream the library refuses is traced below
    // but does not change it.
    const int playing = video_running;
    // Only now, with the player taking frames: the device opens a stream with a key frame,
    // and one refused would leave the pane black until the next (seconds, on many cameras).
    live_sub_stream = sub_stream;
    const int r = Library().StartStream(handle, stream_id, sub_stream, ChannelIndex(),
                                        &CCDevInfo::OnMediaData, static_cast<WINDOW_DATA*>(this));
    if (r < 0) {
        DebugOut("start stream of %s failed (%d)\n", FieldText(identity.device_id).c_str(), r);
    }
    if (camera_extras) {
        const MediaSettings settings = MediaSettings::Get();
        ApplyStartOsd(settings.osd_at_video_start);
        if (settings.auto_start_record) {
            // A recording flag left from a player that StopVideo destroyed would make the
            // toggle stop instead of start.
            if (p.GetRecordStatus(player) == 0) {
                local_recording = 0;
            }
            // The toggle would end a recording that is already running, so it is called only while
            // the flag is clear.
            if (!local_recording) {
                ToggleLocalRecord(settings.rec_path, MediaRules::TextToInt(settings.rec_file_len),
                                  MediaRules::TextToInt(settings.rec_time_len),
                                  MediaRules::TextToInt(settings.rec_reserve_space),
                                  settings.rec_over);
            }
        }
    }
    return playing;
}

int CCDevInfo::StopVideoNow() {
    // The next stream (perhaps another resolution) reports its own size.
    video_size = 0;
    live_sub_stream = -1;
    // talk is tested too, because StartVideoWith can return after making a talk instance but no
    // player. This early return also leaves an assigned pane in place.
    if (!video_running && player == 0 && talk == 0) {
        return 1;
    }
    IPlayer& p = Players::Current();
    // Results are ORed onto 1, so 0 is never returned: calls that all give 0 yield 1, and a single
    // -1 yields -1.
    int r = 1;
    // Taking the handle and clearing it in one step means a second stop finds 0 and destroys
    // nothing twice.
    const uint32_t old_talk = talk.exchange(0);
    if (old_talk != 0) {
        r |= p.DestroyTalk(old_talk);
    }
    if (handle >= 0) {
        r |= Library().StopStream(handle, ChannelIndex());
    }
    // Frames may still arrive after the stream stop; once the handle is cleared under the
    // lock no frame is being fed to the old player, so it can be destroyed.
    uint32_t old_player = 0;
    CVideoPane* bound = nullptr;
    {
        vantor::LockGuard lock(media_mu_);
        old_player = player.exchange(0);
        if (pane_bound_) {
            bound = pane;
        }
        pane_bound_ = false;
        // The assignment goes together with the binding, so a caller that wants video back in the
        // same pane must save the pointer before stopping.
        pane = nullptr;
        osd_visible = 0;
    }
    if (old_player != 0) {
        r |= p.StopPlay(old_player);
        r |= p.DestroyPlay(old_player);
    }
    video_running = 0;
    horizontal_cruise = vertical_cruise = 0;
    infrared = 0;
    device_osd = flip = mirror = 0;
    if (bound != nullptr) {
        bound->SetBoundDevice(nullptr);
        bound->SetRecordingIndicator(0);
        bound->Repaint();
    }
    return r;
}

// Video comes last because the three toggles still use the player and talk handles, which
// StopVideo destroys and sets to 0.
void CCDevInfo::StopAllMedia() {
    if (local_recording) {
        ToggleLocalRecord(std::string(), kStopFileLen, kStopTimeLen, kStopReserve, kStopRover);
    }
    if (sound_on) {
        ToggleSound();
    }
    if (talk_on) {
        ToggleTalk();
    }
    if (video_running || player != 0 || talk != 0) {
        StopVideo(ChannelIndex());
    }
}

void CCDevInfo::ToggleLocalRecord(const std::string& folder, int file_len_mb, int time_len_min,
                                  int reserve_mb, int record_over) {
    IPlayer& p = Players::Current();
    if (local_recording) {
        p.StopLocalRecord(player);
        local_recording = 0;
        if (PaneBound()) {
            pane->SetRecordingIndicator(0);
            UpdateRecOverlay(pane->RecordingText(), 0);
            pane->RepaintParent();
        }
        return;
    }
    if (!PaneBound() || player == 0) {
        return;
    }
    LocalRecordParams params;
    if (!MediaRules::MakeRecordParams(folder, FieldText(identity.device_id), file_len_mb,
                                      time_len_min, reserve_mb, record_over, &params)) {
        DebugOut("record folder too long:%zu\n", folder.size());
        return;
    }
    if (p.GetRecordStatus(player) == 0) {
        const int started = p.StartLocalRecord(player, params);
        local_recording = started;
        Post(kMsgRecordingStart, reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(this)),
             started != 0 ? 1 : 0);
        pane->SetRecordingIndicator(started);
        pane->RepaintParent();
    }
    UpdateRecOverlay(pane->RecordingText(), 1);
}

std::string CCDevInfo::TakeSnapshot(const std::string& folder) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t now_t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&now_t, &local);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    if (!folder.empty()) {
        const std::string dir =
            MediaRules::SnapshotFolder(folder, FieldText(identity.device_id), local);
        if (!DataPaths::MakeFolders(dir)) {
            DebugOut("create snapshot folder failed:%s\n", dir.c_str());
        }
        std::string file = MediaRules::SnapshotFile(dir, local, ms);
        if (Players::Current().CapturePicture(player, file.c_str()) != 0) {
            if (SnapshotCopy::Write(file).empty()) {
                DebugOut("snapshot copy not written:%s\n", file.c_str());
            }
            return file;
        }
    }
    Post(kMsgSnapshotFailed, reinterpret_cast<uintptr_t>(this), 0);
    return std::string();
}

void CCDevInfo::ToggleSound() {
    IPlayer& p = Players::Current();
    void* user = static_cast<WINDOW_DATA*>(this);
    // Cameras, recorder channels and door-bells (whose answered call carries the caller's
    // voice) are asked for audio; the other kinds just open the player's sound.
    const bool ask_device =
        kind_ == kKindCamera || kind_ == kKindRecorder || kind_ == kKindDoorBell;
    if (!sound_on) {
        if (ask_device) {
            Library().StartAudio(handle, kAudioStreamId, ChannelIndex(), &CCDevInfo::OnMediaData,
                                 user);
        }
        p.OpenSound(player);
        sound_on = 1;
    } else {
        if (ask_device) {
            Library().StopAudio(handle, ChannelIndex());
        }
        p.CloseSound(player);
        sound_on = 0;
    }
}

int CCDevInfo::ToggleTalk() {
    IPlayer& p = Players::Current();
    if (!talk_on) {
        Library().StartTalk(handle);
        const int r =
            p.StartTalk(talk, &CCDevInfo::TalkDataCallback, static_cast<WINDOW_DATA*>(this));
        talk_on = 1;
        return r;
    }
    // Capture ends before the library's talk does, the reverse of the start, so the microphone
    // callback is not left sending blocks into a closed talk session.
    p.StopTalk(talk);
    const int r = Library().StopTalk(handle);
    talk_on = 0;
    return r;
}

void CCDevInfo::ApplyStartOsd(int flag) {
    if (player == 0) {
        return;
    }
    if (handle >= 0) {
        // The control value is inverted against the flag: flag 1 sends 0 and flag 0 sends 1.
        // device_osd below keeps the sense of the flag.
        SendCameraControl(kControlDeviceOsd, flag != 0 ? 0 : 1);
    }
    device_osd = flag != 0 ? 1 : 0;
}

void CCDevInfo::UpdateRecOverlay(const std::string& text, int show) {
    vantor::LockGuard lock(media_mu_);
    UpdateRecOverlayLocked(text, show);
}

// For callers that already hold media_mu_, such as OnMediaData; others use UpdateRecOverlay, which
// takes the lock.
void CCDevInfo::UpdateRecOverlayLocked(const std::string& text, int show) {
    const uint32_t play = player;
    // OnMediaData asks for the overlay on every frame while recording, so a request that matches
    // the present state must end here without a player call.
    if (play == 0 || (show == 1 && osd_visible) || (show == 0 && !osd_visible)) {
        return;
    }
    IPlayer& p = Players::Current();
    if (local_recording && show) {
        p.SetOsdString(play, kOsdSlot, MediaRules::MakeOsdItem(text));
        osd_visible = 1;
    } else {
        p.RemoveOsdString(play, kOsdSlot);
        osd_visible = 0;
    }
}

// ---- callbacks ----

void CCDevInfo::OnMediaData(const char* data, int length, void* base) {
    CCDevInfo* dev = FromBase(base);
    const int64_t now = MediaClock::NowSeconds();
    {
        // The lock covers the feeding itself, not just the read of the handle. StopVideoNow clears
        // the handle under the same lock and so waits until this frame is done.
        vantor::LockGuard lock(dev->media_mu_);
        const uint32_t play = dev->player;
        if (play != 0) {
            Players::Current().InputNetFrame(play, data, length);
        }
    }
    dev->last_frame_time_s = now;
    // The header size is cast to int so that a negative length fails the test; compared as
    // unsigned it would pass as a huge value and the reads below would leave the buffer.
    if (data != nullptr && length >= static_cast<int>(kMediaFrameHeadBytes)) {
        const auto kind = static_cast<uint8_t>(data[offsetof(MediaFrameHead, kind)]);
        if (kind == kFrameVideoKey || kind == kFrameVideoInter) {
            dev->last_video_frame_ms = MediaClock::SteadyMs();
            uint16_t w = 0, h = 0;
            // Copied bytewise because the library's buffer need not be aligned for a 16-bit read.
            std::memcpy(&w, data + offsetof(MediaFrameHead, widthOrSampleRate), sizeof w);
            std::memcpy(&h, data + offsetof(MediaFrameHead, heightOrBits), sizeof h);
            // A 1920 x 1080 frame is stored as 1920 << 16 | 1080 = 125830200; one atomic value
            // keeps readers from pairing an old width with a new height.
            dev->video_size = (static_cast<uint32_t>(w) << 16) | h;
            if (dev->live_sub_stream.load(std::memory_order_relaxed) == kStreamSub) {
                dev->sub_picture_size = (static_cast<uint32_t>(w) << 16) | h;
            }
            dev->video_frames.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (dev->path_mode == kPathModeRelayed &&
        MediaRules::RelayLimitReached(now - dev->path_mode_time_s)) {
        // Restarting the count keeps the following frames from queuing another stop each before
        // the first one has run.
        dev->path_mode_time_s = now;
        // Stopping joins this very thread's stream: it must happen elsewhere.
        dev->RequestStopAllMedia();
    }
    if (dev->local_recording) {
        // The lock was released after feeding, so the pane may have been unbound since; the
        // binding is tested again under it.
        vantor::LockGuard lock(dev->media_mu_);
        if (dev->pane_bound_ && dev->pane != nullptr) {
            dev->UpdateRecOverlayLocked(dev->pane->RecordingText(),
                                        MediaSettings::VideoMode() == 0 ? 1 : 0);
        }
    }
}

int CCDevInfo::TalkDataCallback(const char* data, int length, void* base) {
    CCDevInfo* dev = FromBase(base);
    // Cameras and door-bells (an answered call talks to the caller) go through the camera
    // library, recorder channels through the recorder's.
    if (dev->kind_ == kKindCamera || dev->kind_ == kKindDoorBell) {
        DeviceLibraries::Camera().SendTalkData(dev->handle, 0, data, length);
    } else if (dev->kind_ == kKindRecorder) {
        DeviceLibraries::Nas().SendTalkData(dev->handle, dev->ChannelIndex(), data, length);
    }
    return 1;
}

}  // namespace vantor::client
