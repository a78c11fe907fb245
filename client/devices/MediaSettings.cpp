#include "MediaSettings.h"

#include <atomic>

#include "client/core/DataPaths.h"
#include "platform/sync/LockGuard.h"

namespace vantor::client {

namespace {
vantor::CriticalLock g_mu;
MediaSettings g_settings;  // guarded by g_mu
std::atomic<int32_t> g_video_mode{0};
}  // namespace

MediaSettings MediaSettings::FromSystem(const SystemSettings& s, std::string_view data_folder) {
    MediaSettings m;
    // Empty settings (the file's defaults) would put recordings and snapshots at the root.
    m.rec_path = DataPaths::SettingFolder(s.rec_path, data_folder, kDefaultRecordFolder);
    m.pic_path = DataPaths::SettingFolder(s.pic_path, data_folder, kDefaultPictureFolder);
    m.rec_file_len = s.rec_file_len;
    m.rec_time_len = s.rec_time_len;
    m.rec_reserve_space = s.rec_reserve_space;
    m.rec_over = s.rec_over;
    m.osd_at_video_start = s.osd_at_video_start;
    m.auto_start_record = s.auto_start_record;
    m.video_mode = s.video_mode;
    return m;
}

void MediaSettings::Set(const MediaSettings& settings) {
    vantor::LockGuard lock(g_mu);
    g_settings = settings;
    // Written under the lock, so two Set calls cannot leave the mode of one beside the settings of
    // the other.
    g_video_mode = settings.video_mode;
}

MediaSettings MediaSettings::Get() {
    vantor::LockGuard lock(g_mu);
    return g_settings;
}

int32_t MediaSettings::VideoMode() {
    return g_video_mode.load();
}

}  // namespace vantor::client
