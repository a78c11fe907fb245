// The recorder's four camera channels and the cameras its own LAN search found, as the
// channel page reads and changes them. A channel is empty when its host is empty. Changes are
// proposed, not applied: the page writes the proposed record and takes it as the recorder's
// only when the recorder has accepted it, so a refused write leaves the copy as it was (the
// camera is neither left on the refused channel nor carried onto a second one).
//
// Thread: any (plain value). Records are copied: a short or oversized record from the recorder
// is zero-padded or cut to the record's size; a found count beyond the record is clamped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "morsk_records.h"

namespace vantor::client {

struct FoundCamera {
    std::string alias;  // UTF-8
    std::string address;
    std::string mac;
    std::string device_id;
    NasFoundCamera raw{};
};

struct ChannelChange {
    int channel = -1;  // 0-3
    NasCameras record{};
};

class ChannelCameras {
  public:
    static constexpr int kChannels = 4;

    void Load(const unsigned char* data, size_t length);
    bool loaded() const { return loaded_; }
    const NasCameras& record() const { return cameras_; }

    static std::vector<FoundCamera> ParseFound(const unsigned char* data, size_t length);

    bool Empty(int channel) const;
    // "alias — host", "(MAC mac)" added when the record has one, the host alone without an
    // alias; empty for an empty channel or one outside 0-3.
    std::string Describe(int channel) const;
    // The channel a camera of this device ID records on; -1 when none.
    int ChannelOf(const std::string& device_id) const;

    // The found camera copied into the first empty channel (its stream ID kept). None when the
    // camera already records on a channel, every channel holds one, or before the channels
    // are known.
    std::optional<ChannelChange> ProposeAssign(const FoundCamera& camera) const;
    // The channel zeroed; none for an empty channel.
    std::optional<ChannelChange> ProposeDelete(int channel) const;
    // The recorder accepted the write: the copy becomes the written record.
    void Accept(const ChannelChange& change) { cameras_ = change.record; }

  private:
    NasCameras cameras_{};
    bool loaded_ = false;
};

}  // namespace vantor::client
