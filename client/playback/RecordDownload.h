// Entry point for views that offer downloads (the message view): hands one recording of a
// device to the record download program. The request carries the device's connection (ID or
// host and port, user, password) over the main window's endpoint, never on a command line.
//
// Thread: user-interface thread. false when the request could not be handed over (no main
// window, a field too long for the request, the program cannot be started); the user has
// been told where a message helps.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

class CCDevInfo;

bool RequestRecordDownload(const CCDevInfo& device, const std::string& file_name,
                           uint32_t size_bytes, uint32_t time_s);
// A recording on a recorder's disk: the recorder library, the recording's channel and
// partition.
bool RequestRecorderDownload(const CCDevInfo& recorder, int channel, int partition,
                             const std::string& file_name, uint32_t size_bytes, uint32_t time_s);

// A clip of a recording, [from_s, to_s) seconds into it, exported to MP4 (with its manifest)
// by the download program and shown in its queue. library kPellionLibraryCamera or
// kPellionLibraryRecorder (then channel and partition as for RequestRecorderDownload).
bool RequestClipExport(const CCDevInfo& device, int32_t library, int channel, int partition,
                       const std::string& file_name, uint32_t size_bytes, uint32_t time_s,
                       int64_t from_s, int64_t to_s);
// The same of a recording file on this machine (an absolute path).
bool RequestLocalClipExport(const std::string& path, int64_t from_s, int64_t to_s);

}  // namespace vantor::client
