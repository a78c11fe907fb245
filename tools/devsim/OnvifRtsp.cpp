#include "OnvifRtsp.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <mutex>
#include <string>

// GLib allocates once, in its library constructor, what it never frees; every program that
// links the RTSP server (devsim and the suites that run it in-process) carries that block.
// GLib is built without frame pointers, so LeakSanitizer's stacks end inside it and cannot name
// a caller in any case: set aside the leaks whose stacks reach GLib. libx265 (the H.265 loops)
// keeps about 14 kB of every encoder it opens after the encoder is closed; that is its own.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libx265.so\n";
}

namespace devsim {
namespace {

// What one media's appsrc replays: the loop, from its key frame, with running time stamps.
struct Feed {
    std::shared_ptr<const VideoLoop> loop;
    uint64_t index = 0;
};

void freeFeed(gpointer p) {
    delete static_cast<Feed*>(p);
}

void needData(GstAppSrc* src, guint, gpointer user) {
    auto* feed = static_cast<Feed*>(user);
    const auto& frames = feed->loop->frames();
    if (frames.empty()) {
        gst_app_src_end_of_stream(src);
        return;
    }
    const auto& f = frames[feed->index % frames.size()];
    GstBuffer* b = gst_buffer_new_allocate(nullptr, f.data.size(), nullptr);
    gst_buffer_fill(b, 0, f.data.data(), f.data.size());
    const int fps = feed->loop->format().fps > 0 ? feed->loop->format().fps : 25;
    GST_BUFFER_PTS(b) = gst_util_uint64_scale(feed->index, GST_SECOND, static_cast<guint64>(fps));
    GST_BUFFER_DURATION(b) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps));
    if (!f.key) {
        GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
    }
    ++feed->index;
    gst_app_src_push_buffer(src, b);
}

void mediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer user) {
    auto* loop = static_cast<std::shared_ptr<const VideoLoop>*>(user);
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* src = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "src");
    if (src != nullptr) {
        const StreamFormat& f = (*loop)->format();
        GstCaps* caps = gst_caps_new_simple(
            f.h265 ? "video/x-h265" : "video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream",
            "alignment", G_TYPE_STRING, "au", "width", G_TYPE_INT, f.width, "height", G_TYPE_INT,
            f.height, "framerate", GST_TYPE_FRACTION, f.fps, 1, nullptr);
        g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSrcCallbacks cb{};
        cb.need_data = needData;
        gst_app_src_set_callbacks(GST_APP_SRC(src), &cb, new Feed{*loop, 0}, freeFeed);
        gst_object_unref(src);
    }
    gst_object_unref(bin);
}

GstRTSPFilterResult dropClient(GstRTSPServer*, GstRTSPClient*, gpointer) {
    return GST_RTSP_FILTER_REMOVE;
}

void deleteLoopRef(gpointer p, GClosure*) {
    delete static_cast<std::shared_ptr<const VideoLoop>*>(p);
}

bool hasElement(const char* name) {
    GstElementFactory* f = gst_element_factory_find(name);
    if (f == nullptr) {
        return false;
    }
    gst_object_unref(f);
    return true;
}

// The sound beside the picture: a 440 Hz tone. Not live, like the appsrc: both are paced by the
// media's sink from their time stamps, so they stay together.
std::string audioBranch(OnvifRtsp::Audio audio) {
    const std::string tone =
        "audiotestsrc is-live=false wave=sine freq=440 volume=0.4 samplesperbuffer=320 ! ";
    switch (audio) {
        case OnvifRtsp::Audio::kPcmu:
            return tone + "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1";
        case OnvifRtsp::Audio::kAac: {
            const char* enc = hasElement("voaacenc")    ? "voaacenc"
                              : hasElement("avenc_aac") ? "avenc_aac"
                              : hasElement("fdkaacenc") ? "fdkaacenc"
                                                        : nullptr;
            if (enc == nullptr || !hasElement("aacparse")) {
                return "";
            }
            return tone + "audioconvert ! audioresample ! audio/x-raw,rate=16000,channels=1 ! " +
                   enc + " bitrate=" + std::to_string(OnvifRtsp::kAacBitrateKbps * 1000) +
                   " ! aacparse ! rtpmp4gpay name=pay1 pt=97";
        }
        case OnvifRtsp::Audio::kNone:
            break;
    }
    return "";
}

void mount(GstRTSPMountPoints* mounts, const char* path, std::shared_ptr<const VideoLoop> loop,
           OnvifRtsp::Audio audio) {
    GstRTSPMediaFactory* f = gst_rtsp_media_factory_new();
    // appsrc pacing: the sink side of the RTSP media syncs to the stamps, so frames leave at
    // the stream's rate, as from a camera.
    const std::string video =
        loop->format().h265
            ? "appsrc name=src ! h265parse ! rtph265pay name=pay0 pt=96 config-interval=1"
            : "appsrc name=src ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=1";
    const std::string sound = audioBranch(audio);
    const std::string launch = "( " + video + (sound.empty() ? "" : " " + sound) + " )";
    gst_rtsp_media_factory_set_launch(f, launch.c_str());
    gst_rtsp_media_factory_set_shared(f, FALSE);
    g_signal_connect_data(f, "media-configure", G_CALLBACK(mediaConfigure),
                          new std::shared_ptr<const VideoLoop>(std::move(loop)), deleteLoopRef,
                          GConnectFlags(0));
    gst_rtsp_mount_points_add_factory(mounts, path, f);
}

}  // namespace

bool OnvifRtsp::HasAacEncoder() {
    gst_init(nullptr, nullptr);
    return !audioBranch(Audio::kAac).empty();
}

OnvifRtsp::~OnvifRtsp() {
    stop();
}

bool OnvifRtsp::start(const std::string& host, int port, std::shared_ptr<const VideoLoop> main,
                      std::shared_ptr<const VideoLoop> sub, std::string* error) {
    gst_init(nullptr, nullptr);  // once in effect: later calls return at once
    if (!main) {
        *error = "no encoded stream to serve";
        return false;
    }
    main_ = main;
    sub_ = sub ? sub : main;
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, host.c_str());
    const std::string service = std::to_string(port);
    gst_rtsp_server_set_service(server_, service.c_str());
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
    mount(mounts, "/main", main_, Audio::kPcmu);
    mount(mounts, "/sub", sub_, Audio::kAac);
    mount(mounts, "/mute", main_, Audio::kNone);
    g_object_unref(mounts);
    GError* err = nullptr;
    GSource* source = gst_rtsp_server_create_source(server_, nullptr, &err);
    if (source == nullptr) {
        *error = std::string("RTSP port: ") + (err != nullptr ? err->message : "refused");
        if (err != nullptr) {
            g_error_free(err);
        }
        g_object_unref(server_);
        server_ = nullptr;
        g_main_loop_unref(loop_);
        loop_ = nullptr;
        g_main_context_unref(context_);
        context_ = nullptr;
        return false;
    }
    sourceId_ = g_source_attach(source, context_);
    g_source_unref(source);
    port_ = gst_rtsp_server_get_bound_port(server_);
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    return true;
}

int OnvifRtsp::sessionCount() const {
    if (server_ == nullptr) {
        return 0;
    }
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
    const int n = static_cast<int>(gst_rtsp_session_pool_get_n_sessions(pool));
    g_object_unref(pool);
    return n;
}

void OnvifRtsp::stop() {
    if (loop_ == nullptr) {
        return;
    }
    // Players still connected are closed first: their sessions end before the server goes.
    gst_rtsp_server_client_filter(server_, dropClient, nullptr);
    g_main_loop_quit(loop_);
    if (thread_.joinable()) {
        thread_.join();
    }
    // Sessions are dropped with the server's pool and media on this thread.
    GSource* s = g_main_context_find_source_by_id(context_, sourceId_);
    if (s != nullptr) {
        g_source_destroy(s);
    }
    g_object_unref(server_);
    server_ = nullptr;
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_unref(context_);
    context_ = nullptr;
}

}  // namespace devsim
