// The device library of ONVIF cameras: what the device model asks of a camera library, carried
// out over the open standards, so that an ONVIF camera is a device object like the native
// kinds (same player path, panes, snapshots, alarm intake, reconnection).
//
// Per instance: a worker thread runs the SOAP calls in order (connect, profiles, stream URIs,
// snapshots, PTZ, presence checks); the live stream is an RtspReader of its own; motion events
// come from an OnvifMotionWatcher. None of the calls below waits for the network: they queue
// work and return, so the user-interface thread is never held by a camera.
//
// Events, as the device model reads them: 0 connecting, 100 online, 1 account refused, 10
// no answer, 9 lost (a failed presence check, or a live stream that ended on its own: a stalled
// or garbage source), each followed by the model's reconnection. The alarm callback gets 33
// (motion) for every motion start. GetParam takes the storage record type as a presence check
// (answered with an empty record while the camera answers), the snapshot type (answered with
// the JPEG) and the picture record (brightness and contrast from the imaging service; the
// camera control record writes them). Ptz takes the panel's command numbers: arrows and diagonals
// start ContinuousMove, their stops send Stop, the centre goes home, preset commands go to or set
// the preset named "Preset N".
//
// Thread: every call from any thread (internally locked); callbacks arrive on the instance's
// worker, reader and watcher threads. Destroy joins them all; after it returns no callback of
// the instance runs. Ownership: the library owns its instances; one process-wide object.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLibrary.h"

namespace vantor::client {

class OnvifSession;

class OnvifLibrary : public IDeviceLibrary {
  public:
    // Panel command numbers (the camera library's): arrows start at even numbers, their stops
    // follow; diagonals; centre; presets from kPresetBase, two per preset (set, go).
    static constexpr int kUp = 0, kDown = 2, kLeft = 4, kRight = 6;
    static constexpr int kCentre = 25;
    static constexpr int kStopWithoutPlayer = 27;
    static constexpr int kLeftUp = 90, kRightUp = 91, kLeftDown = 92, kRightDown = 93;
    static constexpr int kPresetBase = 30;
    static constexpr int kPresetCount = 16;
    static constexpr double kPanSpeed = 0.5;
    static constexpr int kMotionAlarm = 33;

    OnvifLibrary();
    ~OnvifLibrary() override;

    int Init() override { return 1; }
    int DeInit() override;
    int Create(const DeviceConnectInfo& info, int connection_mode) override;
    int SetCallbacks(int handle, const DeviceCallbacks& callbacks) override;
    int Start(int handle) override;
    int Stop(int handle) override;
    int Destroy(int handle) override;
    int GetParam(int handle, int type) override;
    int GetParamEx(int handle, int type, const void*, int) override {
        return GetParam(handle, type);
    }
    // The camera control record (type 10028): brightness and contrast to the imaging service.
    int SetParam(int handle, int type, const void* record, int size) override;
    int Ptz(int handle, int command, int channel) override;
    int StartStream(int handle, int stream_id, int sub_stream, int channel, FrameCallback callback,
                    void* user) override;
    int StopStream(int handle, int channel) override;
    int StartAudio(int, int, int, FrameCallback, void*) override { return -1; }
    int StopAudio(int, int) override { return 0; }
    int StartTalk(int) override { return -1; }
    int StopTalk(int) override { return 0; }
    int SendTalkData(int, int, const char*, int) override { return -1; }

    // What the camera offers once online (false before): for the control panel.
    struct Offers {
        bool ptz = false;
        bool events = false;
        bool imaging = false;
    };
    Offers CameraOffers(int handle) const;
    bool OffersPtz(int handle) const override { return CameraOffers(handle).ptz; }
    bool OffersImaging(int handle) const override { return CameraOffers(handle).imaging; }
    // The last failure of the instance for its row ("" while all is well).
    std::string LastError(int handle) const override;
    void SetRtspOverUdp(int handle, bool udp) override;
    bool RtspFellBackToTcp(int handle) const override;
    // Picture size of the live stream that plays (0x0 before its first frame).
    void StreamSize(int handle, int* width, int* height) const;

  private:
    std::shared_ptr<OnvifSession> Find(int handle) const;

    mutable std::mutex mu_;
    std::map<int, std::shared_ptr<OnvifSession>> sessions_;  // guarded by mu_
    int next_handle_ = 1;                                    // guarded by mu_
    // Sessions being shut down: their threads may wait for a request under way, which the
    // caller of Destroy (the user-interface thread) must not. DeInit waits for them.
    struct Reaper {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex reap_mu_;
    std::vector<Reaper> reapers_;  // guarded by reap_mu_
};

}  // namespace vantor::client
