#include "SceneWrites.h"

#include "client/core/TextField.h"

namespace vantor::client {

NasSceneSet SceneWrites::Rename(const SceneEntry& scene, int number, int channel,
                                const std::string& name) {
    NasSceneSet r{};
    r.clear = 0;
    r.number = number;
    r.channel = channel;
    r.bound = scene.bound ? 1 : 0;
    r.type = scene.zone;
    r.position = scene.position;
    r.sceneType = scene.scene_type;
    CopyTextField(r.name, name);
    return r;
}

NasSceneSet SceneWrites::Clear(const SceneEntry& scene, int number, int channel,
                               const std::string& name) {
    NasSceneSet r = Rename(scene, number, channel, name);
    r.clear = 1;
    return r;
}

SceneBindPlan SceneWrites::Bind(const std::vector<AccessoryChoice>& choices, int index,
                                const SceneEntry& scene, int number, int channel,
                                const std::string& name) {
    SceneBindPlan plan;
    if (index < 0 || static_cast<size_t>(index) + 1 >= choices.size()) {
        // With 5 choices, index 3 passes (4 < 5) and index 4, the no-accessory entry, stops here
        // with send still false.
        return plan;  // no choice, or the no-accessory entry (always the last)
    }
    const AccessoryChoice& c = choices[static_cast<size_t>(index)];
    const bool this_scenes =
        scene.bound && scene.zone == c.zone() && scene.position == c.position();
    // Asks before taking an accessory from another scene. Zone and position alone do not settle
    // it: a matching scene on channel 0 still asks when the accessory is linked to channel 1.
    plan.confirm = c.bound && (!this_scenes || c.link_channel != channel);
    plan.send = true;
    plan.record = Rename(scene, number, channel, name);
    plan.record.bound = 1;
    plan.record.type = c.zone();
    plan.record.position = c.position();
    return plan;
}

}  // namespace vantor::client
