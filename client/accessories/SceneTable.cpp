#include "SceneTable.h"

#include <algorithm>
#include <cstring>

#include "client/core/TextField.h"

namespace vantor::client {

void SceneTable::Load(const unsigned char* data, size_t length) {
    scenes_ = NasScenes{};
    if (data != nullptr) {
        std::memcpy(&scenes_, data, std::min(length, sizeof scenes_));
    }
    loaded_ = true;
}

SceneEntry SceneTable::Scene(int number) const {
    SceneEntry out;
    // Outside the table the default entry goes back, unbound and with an empty name, so callers
    // need no range test.
    if (number < 0 || number >= kScenes) {
        return out;
    }
    const NasScene& s = scenes_.scene[number];
    out.in_use = s.used != 0;
    out.bound = s.bound != 0;
    out.zone = s.type;
    out.position = s.position;
    out.scene_type = s.sceneType;
    out.name = FieldText(s.name);
    return out;
}

// Scene 4 in use with the marker " x" gives "5 x"; unused it gives "5".
std::string SceneTable::RowText(const SceneEntry& scene, int number, const std::string& marker) {
    std::string row = std::to_string(number + 1);
    if (scene.in_use) {
        row += marker;
    }
    return row;
}

}  // namespace vantor::client
