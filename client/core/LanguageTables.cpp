/*
 * Keeps the texts of one language in a single zero-filled buffer, addressed by tag and entry
 * number. The constructor lays the buffer out from kTags; Load reads a file and hands its bytes to
 * Parse, which splits them into lines, strips the frames, converts to UTF-8 and puts each text in
 * its slot through Store. Text then returns views straight into the buffer, so a later Load, Parse
 * or Clear changes what earlier views show.
 */
#include "LanguageTables.h"

#include <cstring>

#include "AtomicFile.h"
#include "DataPaths.h"
#include "TextField.h"

namespace vantor::client {

namespace {

// The order is fixed twice over: Text uses the LangTag value as the index here, and Parse assigns
// the blocks of a file to tags by position. A new tag goes at the same place in the enum, in this
// table and in the files, and kTagCount grows with it; a row left out would leave a null name for
// ClosingTag to read.
constexpr std::array<LangTagInfo, LanguageTables::kTagCount> kTags{{
    {"VantorTitle", 128, 1},
    {"DevCtrolName", 64, 31},
    {"DevList", 64, 11},
    {"DevVideoType", 32, 3},
    {"DevNotify", 128, 20},
    {"DevSceneContent", 32, 1},
    {"DevMessageContent", 64, 32},
    {"DevManageContent", 64, 19},
    {"DevReplayContent", 32, 1},
    {"DevDefaultContent", 64, 2},
    {"DevResuoltionContent", 16, 3},
    {"DevBrightContent", 16, 4},
    {"DevSystemContent", 128, 12},
    {"DevUserManageContent", 64, 9},
    {"DevSystemSetContent", 128, 64},
    {"DevParamTitle", 32, 13},
    {"DevStatusContent", 32, 7},
    {"DevAddDevContent", 16, 8},
    {"DevParamInfo", 32, 21},
    {"DevParamTime", 128, 34},
    {"DevParamNetwork", 32, 9},
    {"DevParamSD", 64, 31},
    {"DevParamUser", 32, 5},
    {"DevParamEmail", 32, 12},
    {"DevParamFtp", 80, 8},
    {"DevParamDdns", 32, 11},
    {"DevParamPtz", 64, 12},
    {"DevParamAlram", 64, 32},
    {"DevParamWifi", 32, 13},
    {"DevMenu", 32, 11},
    {"DevSplit", 16, 9},
    {"DevOther", 32, 10},
    {"WvrTabTitle", 32, 6},
    {"WvrAddCamera", 64, 11},
    {"WvrAddRemote", 64, 12},
    {"WvrAddSensor", 64, 11},
    {"WvrSetArea", 128, 13},  // the re-binding question is a sentence
    {"DevParamFillLight", 128, 18},
    {"DevClientText", 128, 192},
    {"SecretStorage", 128, 2},
    {"DevNewUserText", 192, 56},  // the state explanations are sentences
    {"DevAlarmText", 128, 64},
    {"RecordStorage", 128, 4},
    {"TimelineText", 128, 24},
    {"ClipExport", 128, 8},
    {"PaneZoom", 64, 2},
}};

// The position is the language index, which FirstRunLanguage also relies on (4 for German, 5 for
// French), so rows cannot be reordered.
constexpr std::array<std::string_view, LanguageTables::kLanguageIndexCount> kFiles{
    "ipc_china.xml",   "ipc_english.xml", "ipc_korean.xml", "ipc_china_tranditional.xml",
    "ipc_germany.xml", "ipc_french.xml",  "ipc_czech.xml",  "ipc_ESP.xml",
    "ipc_Italian.xml", "ipc_ESP.xml",
};

using Units = std::u16string_view;

// Reads one line of two-byte units up to and including LF, as a wide-character line reader
// in untranslated mode would.
class UnitReader {
  public:
    // Keeps a view, not a copy: the bytes must outlive the reader.
    explicit UnitReader(std::string_view bytes) : bytes_(bytes) {}

    bool Next(std::u16string* line) {
        line->clear();
        // Fewer than two bytes left means the end, so an odd last byte is dropped. A last line
        // without LF is still returned.
        if (pos_ + 1 >= bytes_.size()) {
            return false;
        }
        while (pos_ + 1 < bytes_.size()) {
            // Low byte first: 2D 4E becomes 0x4E2D. The casts to unsigned char keep bytes from
            // 0x80 up from being sign-extended into the other half.
            const char16_t u =
                static_cast<char16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                      (static_cast<unsigned char>(bytes_[pos_ + 1]) << 8));
            pos_ += 2;
            line->push_back(u);
            if (u == u'\n') {
                break;
            }
        }
        return true;
    }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

void StripLineEnd(std::u16string* line) {
    // LF has to go first, since CR is looked for at the very end of what remains.
    if (!line->empty() && line->back() == u'\n') {
        line->pop_back();
    }
    if (!line->empty() && line->back() == u'\r') {
        line->pop_back();
    }
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Stops before max_bytes would be passed.
std::string ToUtf8(Units units, size_t max_bytes) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i skips the second half, which would otherwise be read as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char buf[4];
        size_t n;
        if (cp < 0x80) {
            buf[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (cp >> 6));
            buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            // For example 0x4E2D splits into 4, 0x38 and 0x2D and is written as E4 B8 AD.
            buf[0] = static_cast<char>(0xE0 | (cp >> 12));
            buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (cp >> 18));
            buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        // Checked per whole character: with 126 bytes written and a limit of 127, a three-byte
        // character ends the text at 126.
        if (out.size() + n > max_bytes) {
            break;
        }
        out.append(buf, n);
    }
    return out;
}

std::u16string ClosingTag(const char* name) {
    std::u16string tag = u"</";
    for (const char* p = name; *p; ++p) {
        // Widening char by char is enough because the tag names are plain ASCII.
        tag.push_back(static_cast<char16_t>(*p));
    }
    tag.push_back(u'>');
    return tag;
}

}  // namespace

const std::array<LangTagInfo, LanguageTables::kTagCount>& LanguageTables::Tags() {
    return kTags;
}

std::string_view LanguageTables::FileName(int index) {
    if (index < 0 || index >= kLanguageIndexCount) {
        return {};
    }
    return kFiles[static_cast<size_t>(index)];
}

LanguageTables::LanguageTables() {
    size_t total = 0;
    for (int t = 0; t < kTagCount; ++t) {
        // Each table starts where the previous one ends: the first takes 128 * 1 bytes, so the
        // second starts at 128, and with its 64 * 31 bytes the third starts at 2112.
        offsets_[t] = total;
        total += size_t{kTags[t].width_bytes} * kTags[t].capacity;
    }
    storage_.assign(total, '\0');
}

void LanguageTables::Clear() {
    // Zeroes the bytes but keeps the size, so offsets_ stays valid.
    std::fill(storage_.begin(), storage_.end(), '\0');
}

// tag is not checked here; Parse passes its loop index, which stays below kTagCount.
void LanguageTables::Store(int tag, int entry, std::string_view utf8) {
    const LangTagInfo& info = kTags[tag];
    if (entry < 0 || entry >= info.capacity) {
        return;
    }
    char* field = storage_.data() + offsets_[tag] + size_t{info.width_bytes} * entry;
    CopyTextField(field, info.width_bytes, utf8);
}

std::string_view LanguageTables::Text(LangTag tag, int entry) const {
    const int t = static_cast<int>(tag);
    if (t < 0 || t >= kTagCount || entry < 0 || entry >= kTags[t].capacity) {
        return {};
    }
    const char* field = storage_.data() + offsets_[t] + size_t{kTags[t].width_bytes} * entry;
    // The length is bounded by the entry's width, so the view cannot run on into the next entry.
    return std::string_view(field, strnlen(field, kTags[t].width_bytes));
}

void LanguageTables::Parse(std::string_view bytes) {
    Clear();
    UnitReader reader(bytes);
    std::u16string line;
    for (int t = 0; t < kTagCount; ++t) {
        const std::u16string closing = ClosingTag(kTags[t].name);
        // The opening line is read but not compared with the tag's name; the position in the file
        // decides which table is filled.
        if (!reader.Next(&line)) {
            return;  // opening line missing: the file has ended
        }
        if (!reader.Next(&line)) {
            return;
        }
        StripLineEnd(&line);
        // A blank line right after the opening line stands for an empty block: no closing line is
        // looked for, and the next line read is the next tag's opening.
        if (line.empty()) {
            continue;
        }
        int entry = 0;
        while (line != closing) {
            Units item;
            // The frame is counted in UTF-16 units: a line of 20 keeps units 7 to 12. A line of 14
            // or fewer gives an empty text but still uses up an entry number, so the entries after
            // it keep theirs.
            if (line.size() > 2 * kItemFrameChars) {
                item = Units(line).substr(kItemFrameChars, line.size() - 2 * kItemFrameChars);
            }
            Store(t, entry++, ToUtf8(item, kItemMaxUtf8Bytes));
            if (!reader.Next(&line)) {
                // Entries stored so far remain; the tags that follow stay empty.
                return;  // a block without its closing line ends the file
            }
            StripLineEnd(&line);
        }
    }
}

bool LanguageTables::Load(const std::string& folder, int language_index) {
    // Cleared before the checks, so that both failure returns leave no texts of the previous
    // language behind.
    Clear();
    const std::string_view name = FileName(language_index);
    if (name.empty()) {
        return false;
    }
    std::string bytes;
    if (!AtomicFile::Read(DataPaths::Join(folder, name), kFileMaxBytes, &bytes)) {
        return false;
    }
    Parse(bytes);
    return true;
}

}  // namespace vantor::client
