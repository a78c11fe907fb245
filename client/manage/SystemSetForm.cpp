/*
 * Carries the system settings into editable dialog fields and back. FromSettings fills the form,
 * Validate reports the first problem, and ApplyTo writes the values into the record. ApplyTo does
 * not refuse anything, so Validate has to run first. Folder paths hold doubled backslashes in the
 * record and single ones in the form.
 */
#include "SystemSetForm.h"

#include <algorithm>

namespace vantor::client {

namespace {

std::string Trim(const std::string& t) {
    const size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    const size_t e = t.find_last_not_of(" \t");
    return t.substr(b, e - b + 1);
}

}  // namespace

// A pane count that is not offered selects the first entry.
int SystemSetForm::PaneIndexOf(int pane_count) {
    for (size_t i = 0; i < kPaneCounts.size(); ++i) {
        if (kPaneCounts[i] == pane_count) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Blanks around the number are dropped before the length is checked; signs and inner blanks are
// refused. *value is written only on success.
bool SystemSetForm::ParseNumber(const std::string& text, int* value) {
    const std::string t = Trim(text);
    if (t.empty() || t.size() > kNumberMaxDigits) {
        return false;
    }
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Works in pairs from the left: four backslashes become two, three become two, and a single one
// stays. It therefore undoes DoubleBackslashes exactly.
std::string SystemSetForm::HalveBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            ++i;
        }
    }
    return out;
}

std::string SystemSetForm::DoubleBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '\\') {
            out.push_back('\\');
        }
    }
    return out;
}

SystemSetForm SystemSetForm::FromSettings(const SystemSettings& s,
                                          const std::vector<int>& offered) {
    SystemSetForm f;
    f.pic_folder = HalveBackslashes(s.pic_path);
    f.rec_folder = HalveBackslashes(s.rec_path);
    f.video_mode = s.video_mode;
    f.osd_at_video_start = s.osd_at_video_start != 0;
    f.file_len = s.rec_file_len;
    f.time_len = s.rec_time_len;
    f.reserve = s.rec_reserve_space;
    f.rec_over = s.rec_over != 0;
    f.pane_index = PaneIndexOf(s.init_split_screen);
    f.auto_start_video = s.auto_start_video != 0;
    f.auto_start_record = s.auto_start_record != 0;
    // -1 marks a stored language that is not among those offered; ApplyTo turns it into 1.
    f.language =
        std::find(offered.begin(), offered.end(), s.language) != offered.end() ? s.language : -1;
    return f;
}

// The rules run in table order, so the first bad field is the one reported. A max of -1 means no
// upper limit.
SystemSetForm::Check SystemSetForm::Validate(const FreeMiB& free_mib) const {
    struct Rule {
        Field field;
        const std::string* text;
        int min;
        int max;
    };
    const Rule rules[] = {
        {kFileLen, &file_len, kFileLenMin, kFileLenMax},
        {kTimeLen, &time_len, kTimeLenMin, kTimeLenMax},
        {kReserve, &reserve, kReserveMin, -1},
    };
    int reserve_mib = 0;
    for (const Rule& r : rules) {
        int v = 0;
        if (!ParseNumber(*r.text, &v)) {
            return {Check::Problem::kNotNumber, r.field};
        }
        if (v < r.min || (r.max >= 0 && v > r.max)) {
            return {Check::Problem::kOutOfRange, r.field};
        }
        if (r.field == kReserve) {
            reserve_mib = v;
        }
    }
    // The space check is skipped when no callback is given or the free space is unknown. Free
    // space equal to the reserve is enough.
    if (free_mib) {
        const std::optional<uint64_t> free = free_mib(rec_folder);
        if (free && *free < static_cast<uint64_t>(reserve_mib)) {
            return {Check::Problem::kNoSpace, kReserve};
        }
    }
    return {};
}

// Fields of *s not assigned here keep their values, so pass the current record rather than a blank
// one.
void SystemSetForm::ApplyTo(SystemSettings* s) const {
    s->osd_at_video_start = osd_at_video_start ? 1 : 0;
    s->rec_over = rec_over ? 1 : 0;
    s->pic_path = DoubleBackslashes(pic_folder);
    s->rec_path = DoubleBackslashes(rec_folder);
    int v = 0;
    // Stored as the record keeps them: the checked numbers without stray blanks.
    s->rec_file_len = ParseNumber(file_len, &v) ? std::to_string(v) : file_len;
    // The number is rebuilt from its value, so " 5 " is stored as "5"; text that does not parse is
    // stored as typed.
    s->rec_time_len = ParseNumber(time_len, &v) ? std::to_string(v) : time_len;
    s->rec_reserve_space = ParseNumber(reserve, &v) ? std::to_string(v) : reserve;
    s->video_mode = video_mode;
    // An index outside the table falls back to a single pane instead of reading past it.
    s->init_split_screen = (pane_index >= 0 && pane_index < static_cast<int>(kPaneCounts.size()))
                               ? kPaneCounts[static_cast<size_t>(pane_index)]
                               : 1;
    s->language = language >= 0 ? language : 1;
    s->auto_start_video = auto_start_video ? 1 : 0;
    s->auto_start_record = auto_start_record ? 1 : 0;
}

}  // namespace vantor::client
