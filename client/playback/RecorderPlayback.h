// The recorder side of the playback dialog: a recorder library instance of the dialog's own
// (connected like the recorder's channels), the playback request for one file of a partition,
// and the paced frames through the record-data callback. The recorder finds the channel from
// the file it is asked for; the instance only needs the recorder's account.
//
// Thread: user-interface thread. The callbacks run on the library's threads (as documented in
// morsk.h). Ownership: the caller owns the instance it opened and closes it with Close, which
// joins the instance's threads.
#pragma once

#include <cstdint>
#include <string>

#include "morsk.h"

namespace vantor::client {

class CCDevInfo;

class RecorderPlayback {
  public:
    // The recorder's end-of-recording frame kind in playback streams.
    static constexpr uint8_t kEndKind = 6;

    // A started instance for the recorder (or its channel) with the event callback set; -1
    // when none could be made. direct: true when the recorder is reached over TCP, where
    // each playback opens its own connection and nothing is waited for.
    static int Open(const CCDevInfo& device, MorskEventCallback on_event, void* user, bool* direct);
    // Plays the file from offset (play) or ends the playback; false when the request could
    // not be sent.
    static bool Control(int handle, int partition, const std::string& file_name,
                        uint32_t size_bytes, uint32_t offset, bool play);
    static void SetData(int handle, MorskFrameCallback cb, void* user);
    static void Close(int handle);
    // Events after which the instance is not online.
    static bool IsOffline(int event);
};

}  // namespace vantor::client
