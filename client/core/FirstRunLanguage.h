// The language index of a first run.
//
// Thread: user-interface thread (reads the environment and two small files). An installer
// would record the user's language in "setup.lg"; a package cannot ask, so when neither the
// settings nor setup.lg name a language the user's locale stands in for that answer. An
// explicit choice (settings written by the client itself, Flag 1) always stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::client {

struct LanguageSources {
    bool settings_read = false;      // sysconfig.xml was read (exists and parsed)
    bool settings_flag_set = false;  // ... and its Flag is 1: the Language element is a choice
    int32_t settings_language = 0;   // the index the loaded settings hold
    std::optional<int32_t> setup_language;  // second line of setup.lg, when the file exists
    std::string lc_all;                     // LC_ALL, LC_MESSAGES and LANG, empty when unset
    std::string lc_messages;
    std::string lang;
};

class FirstRunLanguage {
  public:
    static constexpr int32_t kEnglish = 1;

    // The index for a locale name such as "de_DE.UTF-8" or "zh_CN": German 4, French 5,
    // Czech 6, Spanish 7, Chinese 0, English (1) for anything else, "C" and "POSIX" included.
    static int32_t FromLocale(std::string_view locale);

    // The locale that names the language of messages: LC_ALL, else LC_MESSAGES, else LANG.
    static std::string_view MessagesLocale(const LanguageSources& s);

    // Settings with Flag 1 keep their index; otherwise setup.lg when it exists; otherwise the
    // locale's language.
    static int32_t Choose(const LanguageSources& s);

    // Fills the file facts of LanguageSources from the data folder and the environment.
    static LanguageSources Gather(const std::string& data_folder, bool settings_read,
                                  int32_t settings_language);
};

}  // namespace vantor::client
