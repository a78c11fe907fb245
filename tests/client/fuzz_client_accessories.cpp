// The accessory table, the heard codes, the channel cameras, the cameras found and the scene
// table come from the recorder: any bytes, of any length, must read without leaving the
// record, with at most 16 codes and 32 cameras, and every write built from them must carry
// terminated texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/accessories/AccessoryChoices.h"
#include "client/accessories/AccessoryEdits.h"
#include "client/accessories/AccessoryTable.h"
#include "client/accessories/ChannelCameras.h"
#include "client/accessories/FoundCodes.h"
#include "client/accessories/SceneTable.h"
#include "client/accessories/SceneWrites.h"

// Feeds the same raw input to each parser in turn, then runs the edit builders on whatever came
// out. The accessory table is loaded once and shared: pairing, clearing a remote and the choice
// list all read it, and that list then drives the scene binds. A broken rule aborts, which
// libFuzzer reports as a crash together with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantor::client;
    const auto codes = FoundCodes::Parse(data, size);
    // Ties the count to the input length: 7 bytes may yield one code, but two would abort since 2
    // * 4 > 7.
    if (codes.size() > static_cast<size_t>(FoundCodes::kMax) || codes.size() * 4 > size) {
        std::abort();
    }
    AccessoryTable table;
    table.Load(data, size);
    for (int zone = 0; zone <= AccessoryTable::kGas; ++zone) {
        for (int pos = 0; pos < 16; ++pos) {
            const AccessoryEntry e = table.Entry(zone, pos);
            if (e.name.size() > 32) {
                std::abort();
            }
            const PairingPlan p = AccessoryEdits::Pair(table, zone, pos, 1, e.name);
            // Looks for a zero within the field's own size, so a name filling every byte fails;
            // plans not marked valid are skipped.
            if (p.valid && std::memchr(p.record.name, 0, sizeof p.record.name) == nullptr) {
                std::abort();
            }
        }
    }
    for (int remote = 0; remote < AccessoryTable::kRemotes; ++remote) {
        for (const auto& r : AccessoryEdits::ClearRemote(table, remote)) {
            if (r.clear != 1 || r.zone != 0) {
                std::abort();
            }
        }
    }
    const auto found = ChannelCameras::ParseFound(data, size);
    if (found.size() > static_cast<size_t>(NAS_CAMERA_SEARCH_MAX)) {
        std::abort();
    }
    ChannelCameras channels;
    channels.Load(data, size);
    for (const FoundCamera& camera : found) {
        if (const auto change = channels.ProposeAssign(camera)) {
            const NasCamera& c = change->record.camera[change->channel];
            // The proposed channel must also be empty in the loaded table, so an assignment never
            // replaces a configured camera.
            if (std::memchr(c.host, 0, sizeof c.host) == nullptr ||
                std::memchr(c.alias, 0, sizeof c.alias) == nullptr ||
                !channels.Empty(change->channel)) {
                std::abort();
            }
        }
    }
    SceneTable scenes;
    scenes.Load(data, size);
    const auto choices = AccessoryChoices::Build(table, " *", "none");
    // The "none" entry must come last even when the table yields no accessories; testing empty()
    // first keeps back() defined.
    if (choices.empty() || !choices.back().none) {
        std::abort();
    }
    for (int n = 0; n < SceneTable::kScenes; ++n) {
        const SceneEntry scene = scenes.Scene(n);
        const int pick = AccessoryChoices::SelectionFor(choices, scene);
        // The cast keeps the comparison signed, so a negative pick passes here and goes on to
        // Bind; with 3 choices, 2 passes and 3 aborts.
        if (pick >= static_cast<int>(choices.size())) {
            std::abort();
        }
        const SceneBindPlan plan = SceneWrites::Bind(choices, pick, scene, n, 0, scene.name);
        if (plan.send && std::memchr(plan.record.name, 0, sizeof plan.record.name) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
