// The scene writes of the protection-region window: renaming and clearing a scene keep its
// binding; binding it to an accessory asks first when that accessory already sets off another
// scene (or this scene on another channel); the no-accessory entry sends nothing.
//
// Thread: any (plain functions).
#pragma once

#include <string>
#include <vector>

#include "AccessoryChoices.h"
#include "SceneTable.h"
#include "morsk_records.h"

namespace vantor::client {

struct SceneBindPlan {
    bool send = false;     // false: nothing to write (no accessory, or no valid choice)
    bool confirm = false;  // ask the user before writing
    NasSceneSet record{};
};

class SceneWrites {
  public:
    static NasSceneSet Rename(const SceneEntry& scene, int number, int channel,
                              const std::string& name);
    static NasSceneSet Clear(const SceneEntry& scene, int number, int channel,
                             const std::string& name);
    static SceneBindPlan Bind(const std::vector<AccessoryChoice>& choices, int index,
                              const SceneEntry& scene, int number, int channel,
                              const std::string& name);
};

}  // namespace vantor::client
