// Progress and end of a device recording played in the playback dialog.
//
// Bytes are counted as the device counts its file (and its offsets): head and data of every
// frame delivered, the end notice not included. A playback ends on the device's
// end-of-recording frame, or once every listed byte arrived; a recording of any size,
// however small, ends, and nothing of its end is cut off.
//
// Thread: plain value; the playback dialog's thread.
#pragma once

#include <cstdint>

namespace vantor::client {

class PlaybackProgress {
  public:
    static constexpr uint8_t kEndOfRecordingKind = 16;

    // A playback (or a seek) starting at offset of a recording of size_bytes (0: unknown);
    // end_kind is the device's end-of-recording frame kind (a recorder's differs).
    void Start(uint32_t size_bytes, uint32_t offset, uint8_t end_kind = kEndOfRecordingKind);
    // One frame as delivered (head + data). true when the playback ended with it.
    bool OnFrame(uint8_t kind, uint32_t frame_bytes);

    uint32_t received() const { return received_; }
    uint32_t size() const { return size_; }
    bool ended() const { return ended_; }

  private:
    uint32_t size_ = 0;
    uint32_t received_ = 0;
    bool ended_ = false;
    uint8_t end_kind_ = kEndOfRecordingKind;
};

}  // namespace vantor::client
