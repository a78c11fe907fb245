// The device library a download goes through, chosen by the request: the camera library,
// asked for the recording as a download (frames as fast as the link carries them), or the
// recorder library, asked for the file of a partition by its playback request (a recorder
// has no faster mode: frames come paced to their time stamps).
//
// Thread: plain functions; callbacks run on the library's threads as its header says. The
// chosen library must be initialised while any instance exists.
#pragma once

#include <cstdint>
#include <string>

#include "client/ipc/PellionRequest.h"

namespace pellion {

class DownloadLibrary {
  public:
    using EventCallback = void (*)(int event, void* user);
    using FrameCallback = void (*)(const char* frame, int length, void* user);

    // What a library event tells a download.
    enum class Verdict { kNone, kOnline, kRefused, kInvalidId, kNotOnline, kLost };

    static Verdict Classify(const vantor::client::PellionRequest& request, int event);
    // A started instance with both callbacks set, or -1 with *error set.
    static int Open(const vantor::client::PellionRequest& request, EventCallback on_event,
                    FrameCallback on_frame, void* user, std::string* error);
    static void Close(const vantor::client::PellionRequest& request, int instance);
    // Asks for the recording from offset; false when the request could not be sent.
    static bool Ask(const vantor::client::PellionRequest& request, int instance, uint64_t offset);
    static void StopAsking(const vantor::client::PellionRequest& request, int instance);
    // The frame kind that ends the recording's stream.
    static uint8_t EndKind(const vantor::client::PellionRequest& request);
    // "camera" or "recorder", for messages.
    static const char* Name(const vantor::client::PellionRequest& request);
};

}  // namespace pellion
