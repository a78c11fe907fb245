/*
 * Turns the device model's calls into the flat C functions of the camera and NAS libraries and
 * picks the object that answers for each family. A device asks Camera, Nas or Onvif for an
 * interface, gets a handle from Create and passes it to the later calls. The two adapters hold no
 * state, so devices share one object per library and the handle tells them apart. An override,
 * when set, takes the place of the real library.
 */
#include "DeviceLibrary.h"

#include <atomic>

#include "OnvifLibrary.h"
#include "darvel.h"
#include "morsk.h"

namespace vantor::client {

namespace {

// The channel arguments are dropped because these library functions have no parameter for them.
// StartBattery and SetFingerprint reach real library calls here, while OffersPtz, LastError and
// the other optional calls keep the interface's defaults.
class CameraLibrary final : public IDeviceLibrary {
  public:
    int Init() override {
        const int r = device_net_work_init(nullptr);
        // Its own outcome is not reported; the caller gets the result of init.
        device_net_work_NetworkDetect();
        return r;
    }
    int DeInit() override { return device_net_work_deInit(); }
    int Create(const DeviceConnectInfo& info, int mode) override {
        return device_net_work_createInstance(info, mode);
    }
    int SetCallbacks(int h, const DeviceCallbacks& cb) override {
        // Parameter callbacks get device_context, the other three base_context. The two can be
        // different addresses of one object, so a callback must cast its pointer back to exactly
        // the type stored for it. The returned result is the last registration's.
        device_net_work_set_event_callback(h, cb.on_event, cb.base_context);
        device_net_work_set_p2pmode_callback(h, cb.on_p2p_mode, cb.base_context);
        device_net_work_set_alarmMessage_callback(h, cb.on_alarm, cb.base_context);
        return device_net_work_param_callback(h, cb.on_param_data, cb.on_param_result,
                                              cb.device_context);
    }
    int Start(int h) override { return device_net_work_start(h); }
    int StartBattery(int h) override { return device_net_work_startBat(h); }
    int Stop(int h) override { return device_net_work_stop(h); }
    int Destroy(int h) override { return device_net_work_destroyInstance(h); }
    int SetFingerprint(int h, const char* fingerprint) override {
        return device_net_work_set_fingerprint(h, fingerprint);
    }
    int GetParam(int h, int type) override { return device_net_work_get_param(h, type); }
    int GetParamEx(int h, int type, const void* record, int size) override {
        return device_net_work_GetParamEx(h, type, record, size);
    }
    int SetParam(int h, int type, const void* record, int size) override {
        return device_net_work_set_param(h, type, record, size);
    }
    int Ptz(int h, int command, int /*channel*/) override {
        return device_net_work_ptz(h, command);
    }
    int StartStream(int h, int stream_id, int sub_stream, int /*channel*/, FrameCallback cb,
                    void* user) override {
        return device_net_work_startStreamV2(h, stream_id, sub_stream, cb, user);
    }
    int StopStream(int h, int /*channel*/) override { return device_net_work_stopStream(h); }
    int StartAudio(int h, int stream_id, int /*channel*/, FrameCallback cb, void* user) override {
        return device_net_work_startAudio(h, stream_id, cb, user);
    }
    int StopAudio(int h, int /*channel*/) override { return device_net_work_stopAudio(h); }
    int StartTalk(int h) override { return device_net_work_startTalk(h); }
    int StopTalk(int h) override { return device_net_work_stopTalk(h); }
    int SendTalkData(int h, int /*channel*/, const char* data, int length) override {
        return device_net_work_sendTalkData(h, data, length);
    }
};

// Passes the channel on and drops the sub-stream. StartBattery is not overridden, so it ends in
// the plain Start below, and SetFingerprint returns 0 without reaching the library.
class NasLibrary final : public IDeviceLibrary {
  public:
    int Init() override {
        const int r = nas_net_work_init(nullptr);
        nas_net_work_NetworkDetect();
        return r;
    }
    int DeInit() override { return nas_net_work_deInit(); }
    int Create(const DeviceConnectInfo& info, int mode) override {
        return nas_net_work_createInstance(info, mode);
    }
    int SetCallbacks(int h, const DeviceCallbacks& cb) override {
        nas_net_work_set_event_callback(h, cb.on_event, cb.base_context);
        nas_net_work_set_p2pmode_callback(h, cb.on_p2p_mode, cb.base_context);
        nas_net_work_set_alarmMessage_callback(h, cb.on_nas_alarm, cb.base_context);
        return nas_net_work_param_callback(h, cb.on_param_data, cb.on_param_result,
                                           cb.device_context);
    }
    int Start(int h) override { return nas_net_work_start(h); }
    int Stop(int h) override { return nas_net_work_stop(h); }
    int Destroy(int h) override { return nas_net_work_destroyInstance(h); }
    int GetParam(int h, int type) override { return nas_net_work_get_param(h, type); }
    int GetParamEx(int h, int type, const void* record, int size) override {
        return nas_net_work_device_GetParamEx(h, type, record, size);
    }
    int SetParam(int h, int type, const void* record, int size) override {
        return nas_net_work_set_param(h, type, record, size);
    }
    int Ptz(int h, int command, int channel) override {
        return nas_net_work_ptz(h, command, channel);
    }
    int StartStream(int h, int stream_id, int /*sub_stream*/, int channel, FrameCallback cb,
                    void* user) override {
        // CNasInfo hands its sub-stream choice over as the stream id (choice 1 becomes stream 1),
        // so ignoring sub_stream loses nothing there.
        return nas_net_work_startStream(h, stream_id, channel, cb, user);
    }
    int StopStream(int h, int channel) override { return nas_net_work_stopStream(h, channel); }
    int StartAudio(int h, int stream_id, int channel, FrameCallback cb, void* user) override {
        return nas_net_work_startAudio(h, stream_id, channel, cb, user);
    }
    int StopAudio(int h, int channel) override { return nas_net_work_stopAudio(h, channel); }
    int StartTalk(int h) override { return nas_net_work_startTalk(h); }
    int StopTalk(int h) override { return nas_net_work_stopTalk(h); }
    int SendTalkData(int h, int channel, const char* data, int length) override {
        return nas_net_work_sendTalkData(h, channel, data, length);
    }
};

CameraLibrary g_camera;
NasLibrary g_nas;
// Null means the real library. The pointers are borrowed: whoever sets one keeps the object alive
// for as long as devices may call it.
std::atomic<IDeviceLibrary*> g_camera_override{nullptr};
std::atomic<IDeviceLibrary*> g_nas_override{nullptr};
std::atomic<IDeviceLibrary*> g_onvif_override{nullptr};

}  // namespace

IDeviceLibrary& DeviceLibraries::Camera() {
    IDeviceLibrary* o = g_camera_override.load();
    return o ? *o : g_camera;
}

IDeviceLibrary& DeviceLibraries::Nas() {
    IDeviceLibrary* o = g_nas_override.load();
    return o ? *o : g_nas;
}

IDeviceLibrary& DeviceLibraries::Onvif() {
    IDeviceLibrary* o = g_onvif_override.load();
    if (o != nullptr) {
        return *o;
    }
    // Built on the first call that finds no override, so with a replacement set from the start the
    // real one is never constructed.
    static OnvifLibrary onvif;
    return onvif;
}

void DeviceLibraries::OverrideOnvif(IDeviceLibrary* onvif) {
    g_onvif_override.store(onvif);
}

// These are two separate stores, so a reader in between could pair the new camera library with the
// old NAS one; hence the rule to call this before devices exist. A null argument restores that
// library alone, and the ONVIF override stays as it is.
void DeviceLibraries::Override(IDeviceLibrary* camera, IDeviceLibrary* nas) {
    g_camera_override.store(camera);
    g_nas_override.store(nas);
}

}  // namespace vantor::client
