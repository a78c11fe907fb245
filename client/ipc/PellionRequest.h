// The download request block: what the client hands the record download program for one
// recording. It travels only over the window endpoint (copy-data message, data identifier 0),
// never on a command line, because it carries the device's password.
//
// Layout (little-endian, kPellionRequestBytes = 932; texts NUL-terminated inside their field,
// UTF-8):
//     0  char[4]   magic "VPRQ"
//     4  u32       layout version (kPellionRequestVersion)
//     8  char[64]  device ID (P2P devices; may be empty for direct ones)
//    72  char[64]  user name
//   136  char[64]  password
//   200  char[128] recording file name as the device lists it
//   328  char[64]  host (direct devices)
//   392  i32       port (direct devices, 1-65535)
//   396  i32       connection kind: 0 direct (TCP), 1 P2P
//   400  u32       recording size in bytes, as listed (0 unknown)
//   404  u32       recording start, seconds since 1970 (0 unknown)
//   408  char[512] record folder: downloads go to <folder>/YYYYMMDD/<device>/
//   920  i32       library: 0 camera, 1 recorder
//   924  i32       recorder channel (0-3; 0 for cameras)
//   928  i32       recorder disk partition (0-15; 0 for cameras)
// A block of layout version 1 (920 bytes, without the last three fields) is a camera's.
// A clip export (layout version 3, kPellionClipRequestBytes = 1464) adds after them:
//   932  u32       clip flags: bit 0 set, bit 1 AVI instead of MP4, bit 2 the in point and
//                  bit 3 the out point are wall-clock times (seconds since 1970) rather than
//                  offsets into the recording (seconds)
//   936  i64       in point (low word first)
//   944  i64       out point
//   952  char[512] a recording file on this machine to cut instead of a device's (absolute
//                  path; empty for a device); then the device fields may stay empty and the
//                  file name is the file's own name
// Plain downloads are still sent as version 2, so a download program that knows no clips
// keeps taking them.
//
// Thread: plain functions on values, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantor::client {

inline constexpr size_t kPellionRequestBytes = 932;
inline constexpr uint32_t kPellionRequestVersion = 2;
inline constexpr size_t kPellionRequestV1Bytes = 920;
inline constexpr uint32_t kPellionClipRequestVersion = 3;
inline constexpr size_t kPellionClipRequestBytes = 1464;
inline constexpr size_t kPellionLocalPathBytes = 512;
inline constexpr size_t kPellionIdBytes = 64;
inline constexpr size_t kPellionUserBytes = 64;
inline constexpr size_t kPellionPasswordBytes = 64;
inline constexpr size_t kPellionFileBytes = 128;
inline constexpr size_t kPellionHostBytes = 64;
inline constexpr size_t kPellionFolderBytes = 512;

inline constexpr int32_t kPellionKindDirect = 0;
inline constexpr int32_t kPellionKindP2p = 1;

inline constexpr int32_t kPellionLibraryCamera = 0;
inline constexpr int32_t kPellionLibraryRecorder = 1;
inline constexpr int32_t kPellionRecorderChannels = 4;
inline constexpr int32_t kPellionRecorderPartitions = 16;

struct PellionRequest {
    std::string device_id;
    std::string user;
    std::string password;
    std::string file_name;
    std::string host;
    int32_t port = 0;
    int32_t kind = kPellionKindP2p;
    uint32_t size_bytes = 0;
    uint32_t time_s = 0;
    std::string record_folder;
    int32_t library = kPellionLibraryCamera;
    int32_t channel = 0;
    int32_t partition = 0;
    // A clip of the recording instead of the whole of it (see the layout above).
    bool clip = false;
    bool clip_avi = false;
    bool clip_from_clock = false;
    bool clip_to_clock = false;
    int64_t clip_from = 0;
    int64_t clip_to = 0;
    std::string local_path;  // a clip of a file on this machine

    bool operator==(const PellionRequest&) const = default;
    // "ID/file" or "host:port/file": names the download in queues and messages.
    std::string Label() const;
};

enum class PellionRequestError {
    kOk,
    kLength,        // not kPellionRequestBytes
    kMagic,         // not a request block
    kVersion,       // a layout this build does not know
    kUnterminated,  // a text fills its whole field
    kControlChars,  // a text holds bytes below 0x20
    kKind,          // connection kind neither 0 nor 1
    kNoDevice,      // P2P without a device ID, or direct without host and port
    kFileName,      // empty, or not a plain name a device would list ("..", leading '/')
    kLibrary,       // library neither camera nor recorder, or channel/partition out of range
    kClip,          // clip points negative, unknown flags, out not after in, or a local path
                    // that is not absolute or not for a clip
};

const char* PellionRequestErrorText(PellionRequestError error);

// Checks the request as DecodePellionRequest would. kOk when it can be encoded and used.
PellionRequestError ValidatePellionRequest(const PellionRequest& request);

// The block's bytes (kPellionClipRequestBytes for a clip, else kPellionRequestBytes); empty
// when the request is not valid (ValidatePellionRequest).
std::vector<uint8_t> EncodePellionRequest(const PellionRequest& request);

// Reads a block; out is written only on kOk.
PellionRequestError DecodePellionRequest(std::span<const uint8_t> bytes, PellionRequest* out);

}  // namespace vantor::client
