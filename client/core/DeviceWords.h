// Words a person reads about a device: its kind by name (not the list file's kind text) and,
// for each connection state, a sentence saying why it is not online and what to do.
//
// Thread: any (reads the loaded language tables, which do not change while the client runs).
#pragma once

#include <cstdint>
#include <string_view>

#include "LanguageTables.h"

namespace vantor::client {

class DeviceWords {
  public:
    // "Camera", "Recorder", ... for kind codes 0-5; empty for any other code.
    static std::string_view KindName(int32_t kind, const LanguageTables& lang);
    // The sentence for a connection state (the entry order of DevStatusContent: 0 online,
    // 1 offline, 2 connecting, 3 refused, 4 timed out, 5 unreachable, 6 invalid ID); empty
    // for a state without one.
    static std::string_view Why(int32_t state, const LanguageTables& lang);
};

}  // namespace vantor::client
