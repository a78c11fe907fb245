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

}  // namespace vantor::client
