// One ONVIF camera instance of OnvifLibrary: its worker thread and task queue (SOAP calls run
// there, in order), its live RtspReader and its motion watcher. See OnvifLibrary.h for what the
// device model sees.
//
// Thread: the public calls from any thread, internally locked; they queue and return. Callbacks
// run on the worker, reader and watcher threads under a shared lock that Silence() takes
// exclusively: once Silence() returns no callback runs or will run, while the threads may still
// be ending (Shutdown joins them, and may block for a request under way, so it runs off the
// user-interface thread). Ownership: owned by the library through a shared pointer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLibrary.h"
#include "RtspReader.h"
#include "onvif/OnvifClient.h"
#include "onvif/OnvifMotionWatcher.h"

namespace vantor::client {

class OnvifSession {
  public:
    static constexpr size_t kMaxQueued = 64;
    // A motion photo the watcher just fetched answers a snapshot request within this time.
    static constexpr int64_t kFreshPhotoMs = 5000;

    explicit OnvifSession(const DeviceConnectInfo& info);
    ~OnvifSession();
    OnvifSession(const OnvifSession&) = delete;
    OnvifSession& operator=(const OnvifSession&) = delete;

    void SetCallbacks(const DeviceCallbacks& callbacks);
    void Start();
    void Stop();
    void Silence();
    void Shutdown();

    void CheckPresence(int type);
    void Snapshot(int type);
    // 1 when queued, 0 when the camera offers no PTZ (or is not online).
    int Ptz(int command);
    // The picture record (type 8229) with the camera's brightness and contrast, each taken
    // from the camera's range (imaging GetOptions; 0-100 when it names none) to the panel's
    // 0-255; and a panel control (1 brightness, 2 contrast) written back into that range.
    // Nothing when the camera has no imaging service.
    void Imaging(int type);
    void SetImaging(int control, int value);
    // RTP over UDP for the live streams started after this. Once UDP gave nothing the session
    // stays on TCP: later streams do not wait for UDP again.
    void SetRtspOverUdp(bool udp) { udp_ = udp; }
    bool fellBackToTcp() const { return fell_back_.load(); }
    void StartStream(int sub_stream, FrameCallback callback, void* user);
    void StopStream();

    bool offersPtz() const { return offers_ptz_.load(); }
    bool offersEvents() const { return offers_events_.load(); }
    bool offersImaging() const { return offers_imaging_.load(); }
    std::string lastError() const;
    void streamSize(int* width, int* height) const;

    // The profile a live stream argument plays: 1 the smallest picture (sub), anything else
    // the largest (main). Profiles in H.264 or H.265 are preferred. -1 for an empty list.
    static int PickProfile(const std::vector<onvif::MediaProfile>& profiles, int sub_stream);
    // The preset a panel preset index names ("Preset 1" for index 0).
    static std::string PresetName(int index);

  private:
    void Queue(std::function<void()> task, bool always = false);
    void WorkerLoop();
    void DoConnect();
    void DoStartStream(int sub_stream, FrameCallback callback, void* user);
    void DoPtz(int command);
    std::string VideoSource() const;
    // Asked once per connection, on the worker.
    const onvif::ImagingOptions& ImagingRanges();
    void Lost(const std::string& why);
    void SetError(const std::string& why);
    void StopReader();
    void StopWatcher();

    // Callbacks under the shared lock; nothing once silenced.
    void Event(int event);
    void Param(int type, const char* data, int length);
    void Alarm(int code);

    onvif::OnvifClient::Options options_;
    DeviceCallbacks callbacks_{};

    mutable std::shared_mutex cb_mu_;
    bool live_ = true;  // guarded by cb_mu_

    std::mutex q_mu_;
    std::condition_variable q_cv_;
    std::deque<std::function<void()>> queue_;  // guarded by q_mu_
    bool quit_ = false;                        // guarded by q_mu_
    std::thread worker_;

    // Worker thread only.
    std::unique_ptr<onvif::OnvifClient> client_;
    std::vector<onvif::MediaProfile> profiles_;
    std::vector<onvif::PtzPreset> presets_;
    std::optional<onvif::ImagingOptions> imaging_ranges_;

    std::atomic<bool> connected_{false};
    std::atomic<bool> udp_{false}, fell_back_{false};
    std::atomic<bool> offers_ptz_{false}, offers_events_{false}, offers_imaging_{false};
    std::atomic<uint32_t> reader_generation_{0};

    mutable std::mutex mu_;
    std::unique_ptr<RtspReader> reader_;  // guarded by mu_ (set/reset on the worker)
    std::unique_ptr<onvif::OnvifMotionWatcher> watcher_;  // guarded by mu_
    std::string error_;                                   // guarded by mu_
    std::string photo_;                                   // guarded by mu_: the watcher's last
    int64_t photo_ms_ = 0;                                // guarded by mu_
};

}  // namespace vantor::client
