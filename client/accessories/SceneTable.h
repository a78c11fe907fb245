// One channel's scene table as the protection-region window reads it: 32 scenes, each with a
// name and, when bound, the accessory (zone and position of the accessory table) that sets it
// off. Scene number n is shown to the user as n + 1.
//
// Thread: any (plain value). A short or oversized record is zero-padded or cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morsk_records.h"

namespace vantor::client {

struct SceneEntry {
    bool in_use = false;
    bool bound = false;
    int32_t zone = 0;      // the record's type
    int32_t position = 0;  // the record's sit
    int32_t scene_type = 0;
    std::string name;  // UTF-8
};

class SceneTable {
  public:
    static constexpr int kScenes = NAS_SCENE_MAX;

    void Load(const unsigned char* data, size_t length);
    bool loaded() const { return loaded_; }
    // An unused entry for a number outside 0-31.
    SceneEntry Scene(int number) const;
    // The list row of scene `number`: its shown number, followed by marker when in use.
    static std::string RowText(const SceneEntry& scene, int number, const std::string& marker);

  private:
    NasScenes scenes_{};
    bool loaded_ = false;
};

}  // namespace vantor::client
