// The values of the system settings dialog, their checks, and how they are read from and
// stored into the settings record.
//
// Thread: any (plain value type). Numbers stay texts in the form (as the user typed them) and
// are checked, never silently read as 0: a text that is not a whole number, or one too large
// for the record, fails with the field named.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/SystemSettings.h"

namespace vantor::client {

struct SystemSetForm {
    static constexpr std::array<int, 8> kPaneCounts = {1, 4, 9, 16, 25, 36, 49, 64};
    static constexpr int kFileLenMin = 100;
    static constexpr int kFileLenMax = 1000;
    static constexpr int kTimeLenMin = 5;
    static constexpr int kTimeLenMax = 120;
    static constexpr int kReserveMin = 200;
    static constexpr size_t kNumberMaxDigits = 9;  // stays inside a 32-bit record value

    // The three record numbers, in the order they are checked.
    enum Field { kFileLen = 0, kTimeLen = 1, kReserve = 2 };

    std::string pic_folder;  // shown form: doubled backslashes halved
    std::string rec_folder;
    int video_mode = 0;
    bool osd_at_video_start = false;
    std::string file_len;
    std::string time_len;
    std::string reserve;
    bool rec_over = false;
    int pane_index = 0;  // into kPaneCounts
    bool auto_start_video = false;
    bool auto_start_record = false;
    int language = -1;  // a language index, -1 when none of the offered ones is chosen

    struct Check {
        enum class Problem { kNone, kNotNumber, kOutOfRange, kNoSpace };
        Problem problem = Problem::kNone;
        int field = -1;  // Field for kNotNumber / kOutOfRange
        bool ok() const { return problem == Problem::kNone; }
    };
    // Free MiB of the record folder's file system; nullopt when it cannot be measured (the
    // folder is then accepted: recording reports its own failure).
    using FreeMiB = std::function<std::optional<uint64_t>(const std::string& rec_folder)>;

    // offered: the language indices the dialog lists.
    static SystemSetForm FromSettings(const SystemSettings& s, const std::vector<int>& offered);
    Check Validate(const FreeMiB& free_mib) const;
    // Writes the form into the record (Validate must have passed).
    void ApplyTo(SystemSettings* s) const;

    static int PaneIndexOf(int pane_count);  // 0 for a count not in the list
    // A whole decimal number of at most kNumberMaxDigits digits (blanks around it allowed).
    static bool ParseNumber(const std::string& text, int* value);
    static std::string HalveBackslashes(const std::string& text);
    static std::string DoubleBackslashes(const std::string& text);
};

}  // namespace vantor::client
