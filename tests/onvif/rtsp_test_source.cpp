// An RTSP source on loopback for the RTSP tests that must not lean on devsim: a GStreamer RTSP
// server (gst-rtsp-server, like its test-launch example) serving a moving test pattern at
// /live, H.264 (openh264) or H.265 (x265), 320x240 at 10 frames per second, with a 440 Hz tone
// as G.711 mu-law, G.711 A-law or AAC, or no audio. RTP goes over TCP or UDP, as the client
// asks; "tcp-only" refuses UDP (a camera behind a firewall that answers SETUP with 461).
//
// Prints "ready PORT" once it listens ("missing ELEMENT" and ends when GStreamer lacks a part),
// and ends by itself after its lifetime, so a test that dies cannot leave it running.
// Usage: rtsp_test_source h264|h265 none|pcmu|pcma|aac [LIFETIME_S [tcp-only]]
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Has(const char* element) {
    GstElementFactory* f = gst_element_factory_find(element);
    if (f == nullptr) {
        return false;
    }
    gst_object_unref(f);
    return true;
}

gboolean Quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s h264|h265 none|pcmu|pcma|aac [LIFETIME_S]\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    const std::string video = argv[1];
    const std::string audio = argv[2];
    const int lifetime = argc > 3 ? std::atoi(argv[3]) : 60;
    std::string launch =
        "( videotestsrc is-live=true pattern=ball ! "
        "video/x-raw,width=320,height=240,framerate=10/1,format=I420 ! ";
    if (video == "h264") {
        launch +=
            "openh264enc gop-size=10 ! h264parse config-interval=-1 ! "
            "rtph264pay name=pay0 pt=96 ";
    } else if (video == "h265") {
        launch +=
            "x265enc key-int-max=10 speed-preset=ultrafast tune=zerolatency ! "
            "h265parse config-interval=-1 ! rtph265pay name=pay0 pt=96 ";
    } else {
        std::fprintf(stderr, "unknown video %s\n", video.c_str());
        return 2;
    }
    const std::string tone =
        "audiotestsrc is-live=true wave=sine freq=440 volume=0.4 samplesperbuffer=320 ! ";
    if (audio == "pcmu") {
        launch += tone + "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 ";
    } else if (audio == "pcma") {
        launch += tone + "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 ";
    } else if (audio == "aac") {
        // Whichever AAC encoder this GStreamer has.
        const char* encoder = Has("voaacenc") ? "voaacenc" : Has("avenc_aac") ? "avenc_aac" : "";
        if (*encoder == '\0') {
            std::printf("missing aac encoder\n");
            return 0;
        }
        launch += tone + "audioconvert ! audioresample ! audio/x-raw,rate=16000,channels=1 ! " +
                  encoder + " ! aacparse ! rtpmp4gpay name=pay1 pt=97 ";
    } else if (audio != "none") {
        std::fprintf(stderr, "unknown audio %s\n", audio.c_str());
        return 2;
    }
    launch += ")";
    for (const char* e : {"openh264enc", "x265enc", "mulawenc", "alawenc", "aacparse"}) {
        if (std::strstr(launch.c_str(), e) != nullptr && !Has(e)) {
            std::printf("missing %s\n", e);
            return 0;
        }
    }
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, "0");
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    if (argc > 4 && std::strcmp(argv[4], "tcp-only") == 0) {
        // A media of its own per session: the one the refused UDP SETUP made is still being
        // torn down when the client comes back over TCP.
        gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
        gst_rtsp_media_factory_set_shared(factory, FALSE);
    } else {
        gst_rtsp_media_factory_set_shared(factory, TRUE);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, "/live", factory);
    g_object_unref(mounts);
    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::printf("attach failed\n");
        return 1;
    }
    std::printf("ready %d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(static_cast<guint>(lifetime > 0 ? lifetime : 60), Quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(server);
    return 0;
}
