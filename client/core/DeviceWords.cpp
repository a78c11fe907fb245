#include "DeviceWords.h"

#include <array>
#include <cstddef>

#include "NewUserTexts.h"

namespace vantor::client {

namespace {
// Kind codes in the order of the list file: 0 camera with pan/tilt, 1 recorder, 2 switch,
// 3 alarm camera, 4 door-bell, 5 camera without pan/tilt, 6 ONVIF camera.
constexpr std::array<int, kTextKindCount> kKindEntries = {0, 1, 2, 3, 4, 5, kTextKindOnvif};
constexpr std::array<int, 7> kWhyEntries = {kTextWhyOnline,   kTextWhyOffline,  kTextWhyConnecting,
                                            kTextWhyRefused,  kTextWhyTimedOut, kTextWhyUnreachable,
                                            kTextWhyInvalidId};
}  // namespace

std::string_view DeviceWords::KindName(int32_t kind, const LanguageTables& lang) {
    if (kind < 0 || kind >= kTextKindCount) {
        return {};
    }
    return lang.Text(LangTag::DevNewUserText,
                     kTextKindFirst + kKindEntries[static_cast<size_t>(kind)]);
}

std::string_view DeviceWords::Why(int32_t state, const LanguageTables& lang) {
    if (state < 0 || static_cast<size_t>(state) >= kWhyEntries.size()) {
        return {};
    }
    return lang.Text(LangTag::DevNewUserText, kWhyEntries[static_cast<size_t>(state)]);
}

}  // namespace vantor::client
