/*
 * Picks the language index in two steps: Gather collects the facts from the data folder and the
 * environment, then Choose decides from those facts alone. Because Choose reads neither files nor
 * environment, its answer depends just on the LanguageSources it is given. The locale is consulted
 * last, through MessagesLocale and FromLocale.
 */
#include "FirstRunLanguage.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "AtomicFile.h"
#include "DataPaths.h"
#include "SystemSettings.h"

namespace vantor::client {

namespace {

struct LocaleIndex {
    std::string_view code;
    int32_t index;
};

// The languages shipped with the client; the indices are those of the language table.
constexpr LocaleIndex kLocales[] = {
    {"de", 4}, {"fr", 5}, {"cs", 6}, {"es", 7}, {"zh", 0}, {"en", FirstRunLanguage::kEnglish},
};

// Written out for ASCII because std::tolower depends on the C locale in force.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Env(const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    // Unset and empty therefore look the same to MessagesLocale.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Flag of a settings file that parsed; false when it cannot be read.
bool SettingsFlagSet(const std::string& path) {
    std::string content;
    if (!AtomicFile::Read(path, SystemSettingsFile::kFileMaxBytes, &content)) {
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(content.data(), content.size())) {
        return false;
    }
    // pugixml returns null handles for absent elements, so a file without SystemSet or Flag yields
    // the default 0 and counts as not set.
    return doc.child("SystemSet").child("Flag").text().as_int(0) == 1;
}

}  // namespace

int32_t FirstRunLanguage::FromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    std::string code;
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@' || c == '-') {
            break;
        }
        code.push_back(Lower(c));
    }
    // The whole part before the separator must match: "FR-ca" becomes "fr" and gives 5, while
    // "fra" or an empty locale falls through to English.
    for (const LocaleIndex& l : kLocales) {
        if (code == l.code) {
            return l.index;
        }
    }
    return kEnglish;
}

// The returned view points into s, so it is valid only while s lives unchanged.
std::string_view FirstRunLanguage::MessagesLocale(const LanguageSources& s) {
    if (!s.lc_all.empty()) {
        return s.lc_all;
    }
    if (!s.lc_messages.empty()) {
        return s.lc_messages;
    }
    return s.lang;
}

int32_t FirstRunLanguage::Choose(const LanguageSources& s) {
    if (s.settings_read && s.settings_flag_set) {
        return s.settings_language;
    }
    if (s.setup_language) {
        return *s.setup_language;
    }
    return FromLocale(MessagesLocale(s));
}

LanguageSources FirstRunLanguage::Gather(const std::string& data_folder, bool settings_read,
                                         int32_t settings_language) {
    LanguageSources s;
    s.settings_read = settings_read;
    s.settings_language = settings_language;
    s.settings_flag_set =
        settings_read && SettingsFlagSet(DataPaths::Join(data_folder, "sysconfig.xml"));
    // The content of probe is not used; the read just shows that setup.lg is there. Without it
    // setup_language stays unset, which is what lets Choose go on to the locale.
    std::string probe;
    if (AtomicFile::Read(DataPaths::Join(data_folder, "setup.lg"), 64 * 1024, &probe)) {
        s.setup_language = SystemSettingsFile::ReadSetupLanguage(data_folder);
    }
    s.lc_all = Env("LC_ALL");
    s.lc_messages = Env("LC_MESSAGES");
    s.lang = Env("LANG");
    return s;
}

}  // namespace vantor::client
