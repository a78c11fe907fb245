// What the message view hands on to other parts of the client: playing a recording and
// downloading one from the device. Those parts connect themselves by setting a handler; until
// one is set, the request answers kNotAvailable and the view says so.
//
// Thread: user-interface thread (handlers are set at start-up and called from the view).
#pragma once

#include <functional>
#include <string>

#include "MessageResult.h"

class QWidget;

namespace vantor::client {

class CCDevInfo;

class MessageHandoff {
  public:
    enum class Result { kStarted, kNotAvailable, kFailed };

    // A recording to play: a device recording (device set, recording filled) or a local file
    // (local_path set, device may be null).
    struct PlayRequest {
        CCDevInfo* device = nullptr;
        DeviceRecording recording;
        std::string local_path;
        QWidget* parent = nullptr;
    };
    using PlayHandler = std::function<Result(const PlayRequest&)>;
    using DownloadHandler = std::function<Result(CCDevInfo& device, const DeviceRecording&)>;

    static void SetPlayHandler(PlayHandler handler);
    static void SetDownloadHandler(DownloadHandler handler);
    static Result Play(const PlayRequest& request);
    static Result Download(CCDevInfo& device, const DeviceRecording& recording);

    // The 136-byte block the download program takes for one device recording: device ID,
    // user, password and file name (32 bytes each, NUL-terminated, cut to 31), then the
    // recording's size and time fields.
    static constexpr size_t kDownloadBlockBytes = 136;
    static std::string DownloadBlock(const CCDevInfo& device, const DeviceRecording& recording);
};

}  // namespace vantor::client
