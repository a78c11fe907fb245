// sysconfig.xml may be damaged or written by hand: any bytes must parse within the text
// bounds, and what we write must read back as a whole settings file that is stable from then on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/core/SystemSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::client::SystemSettings;
    using vantor::client::SystemSettingsFile;
    // No setup.lg there: a file without Flag 1 takes language 0.
    const std::string no_folder = "/nonexistent-vantor-fuzz";
    SystemSettings s;
    if (!SystemSettingsFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                   no_folder, &s)) {
        return 0;
    }
    for (const std::string* t : {&s.pic_path, &s.rec_path, &s.alarm_path, &s.rec_file_len,
                                 &s.rec_time_len, &s.rec_reserve_space}) {
        if (t->size() > SystemSettings::kTextMaxBytes) {
            std::abort();
        }
    }
    const std::string once = SystemSettingsFile::Format(s);
    SystemSettings back;
    if (!SystemSettingsFile::IsGood(once) || !SystemSettingsFile::Parse(once, no_folder, &back)) {
        std::abort();
    }
    SystemSettings again;
    if (!SystemSettingsFile::Parse(SystemSettingsFile::Format(back), no_folder, &again) ||
        !(again == back)) {
        std::abort();
    }
    return 0;
}
