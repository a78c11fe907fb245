// Entry point for views that play recordings (the message view): opens the playback dialog
// modally for a recording on a device, or for a local AVI file, and returns when the user
// closed it.
//
// Thread: user-interface thread. The device must outlive the call (devices are only removed
// from the user-interface thread, which this call occupies).
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QWidget;

namespace vantor::client {

class CCDevInfo;
struct AppContext;

// file_name, size_bytes and time_s as the device listed the recording.
void OpenRecordPlayback(AppContext& app, QWidget* parent, const CCDevInfo& device,
                        const std::string& file_name, uint32_t size_bytes, uint32_t time_s);
void OpenRecordPlayback(AppContext& app, QWidget* parent, const QString& local_file);
// A recording on a recorder's disk: device is the recorder or the recording's channel.
void OpenRecorderPlayback(AppContext& app, QWidget* parent, const CCDevInfo& device, int partition,
                          const std::string& file_name, uint32_t size_bytes, uint32_t time_s);

}  // namespace vantor::client
