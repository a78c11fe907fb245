// The RTSP server of a simulated ONVIF camera: gst-rtsp-server on a loopback address, mounts
// /main and /sub. Each client gets its own media whose appsrc is fed the device's encoded H.264
// loop (the same access units the native fronts send), paced by their time stamps. Beside the
// picture a tone: G.711 mu-law on /main, AAC on /sub (when this GStreamer has an AAC encoder);
// /mute is the main picture without sound.
//
// Thread: start/stop on the owner's thread; the server runs its own GLib main context on a
// thread of its own. Ownership: shares the loops; stop() ends the thread and every session.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "VideoLoop.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;

namespace devsim {

class OnvifRtsp {
  public:
    enum class Audio { kNone, kPcmu, kAac };
    static constexpr int kAacBitrateKbps = 32;  // the AAC track, mono at 16 kHz
    // Whether /sub carries AAC here (an encoder is installed).
    static bool HasAacEncoder();

    ~OnvifRtsp();
    // port 0: any free port. False with a message when GStreamer or the port refuses.
    bool start(const std::string& host, int port, std::shared_ptr<const VideoLoop> main,
               std::shared_ptr<const VideoLoop> sub, std::string* error);
    void stop();
    int port() const { return port_; }
    // RTSP sessions open now (players between SETUP and TEARDOWN or time-out).
    int sessionCount() const;

  private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    unsigned sourceId_ = 0;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<const VideoLoop> main_, sub_;
};

}  // namespace devsim
