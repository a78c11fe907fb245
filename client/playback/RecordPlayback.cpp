#include "RecordPlayback.h"

#include "CCDevRePlayDlg.h"

namespace vantor::client {

void OpenRecordPlayback(AppContext& app, QWidget* parent, const CCDevInfo& device,
                        const std::string& file_name, uint32_t size_bytes, uint32_t time_s) {
    CCDevRePlayDlg dialog(app, parent);
    dialog.PrepareDevice(device, file_name, size_bytes, time_s);
    dialog.exec();
}

void OpenRecorderPlayback(AppContext& app, QWidget* parent, const CCDevInfo& device, int partition,
                          const std::string& file_name, uint32_t size_bytes, uint32_t time_s) {
    CCDevRePlayDlg dialog(app, parent);
    dialog.PrepareRecorder(device, partition, file_name, size_bytes, time_s);
    dialog.exec();
}

void OpenRecordPlayback(AppContext& app, QWidget* parent, const QString& local_file) {
    CCDevRePlayDlg dialog(app, parent);
    dialog.SetLocalFile(local_file);
    dialog.exec();
}

}  // namespace vantor::client
