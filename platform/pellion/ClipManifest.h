// The small JSON file written beside an exported clip, so whoever receives the clip can check
// that it is the one exported and was not altered:
//
//   {"format": "vantor-clip-manifest", "version": 1,
//    "device": "...", "name": "...", "file": "clip.mp4",
//    "start": "2027-01-04T10:00:10+0100", "end": "...",   (null when the recording's start
//                                                            is not known)
//    "start_offset": "00:00:10", "end_offset": "00:00:40", (into the recording, as asked)
//    "first_frame_ms": 8000, "duration_ms": 32000, "frames": 800,
//    "sha256": "<64 hex digits of the clip file>"}
//
// The file is written as "<path>.part" and renamed, so a manifest is never half there.
//
// Thread: plain functions; they read and write files.
#pragma once

#include <cstdint>
#include <string>

namespace pellion {

struct ClipManifestFields {
    std::string device;
    std::string name;               // the recording's name on the device, or the local file
    std::string clip_path;          // the clip the hash is taken of
    int64_t recording_start_s = 0;  // 0 unknown
    int64_t in_s = 0;
    int64_t out_s = 0;
    int64_t first_frame_ms = 0;
    int64_t duration_ms = 0;
    uint64_t frames = 0;
};

class ClipManifest {
  public:
    // Lower-case hex SHA-256 of the file; empty with *error when it cannot be read.
    static std::string Sha256File(const std::string& path, std::string* error);
    // The manifest's text; empty with *error when the clip cannot be hashed.
    static std::string Build(const ClipManifestFields& fields, std::string* error);
    // Builds and writes it to path. false with *error.
    static bool Write(const std::string& path, const ClipManifestFields& fields,
                      std::string* error);
    // "clip.mp4" -> "clip.json"
    static std::string PathFor(const std::string& clip_path);
    // A JSON string literal of text, quotes included.
    static std::string Quote(const std::string& text);
};

}  // namespace pellion
