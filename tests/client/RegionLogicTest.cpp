// The recorder-channel and protection-region rules without a display: which channel a found
// camera goes to (the first whose host is empty), what a refused write leaves behind, the
// scene rows and the accessory list built from the recorder's tables, and the scene writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/accessories/AccessoryChoices.h"
#include "client/accessories/AccessoryTable.h"
#include "client/accessories/ChannelCameras.h"
#include "client/accessories/SceneTable.h"
#include "client/accessories/SceneWrites.h"
#include "client/core/TextField.h"
#include "morsk_records.h"

namespace vantor::client {
namespace {

// Channels with a camera where host[k] is not null.
ChannelCameras ChannelsWith(std::initializer_list<const char*> hosts) {
    NasCameras r{};
    int k = 0;
    for (const char* host : hosts) {
        if (host != nullptr) {
            std::snprintf(r.camera[k].alias, sizeof r.camera[k].alias, "CH%d", k);
            std::snprintf(r.camera[k].deviceId, sizeof r.camera[k].deviceId, "CAM%d", k);
            std::strncpy(r.camera[k].host, host, sizeof r.camera[k].host - 1);
            r.camera[k].streamId = 10 + k;
        } else {
            // An empty channel may still carry an alias or ID: only the host decides.
            std::strncpy(r.camera[k].alias, "Not set", sizeof r.camera[k].alias - 1);
            r.camera[k].streamId = 10 + k;
        }
        ++k;
    }
    ChannelCameras c;
    c.Load(reinterpret_cast<const unsigned char*>(&r), sizeof r);
    return c;
}

FoundCamera Found(const char* id, const char* address) {
    NasCameraSearch s{};
    s.count = 1;
    NasFoundCamera& f = s.camera[0];
    std::strncpy(f.alias, "Garden", sizeof f.alias - 1);
    std::strncpy(f.deviceId, id, sizeof f.deviceId - 1);
    std::strncpy(f.mac, "02:00:00:00:01:07", sizeof f.mac - 1);
    std::strncpy(f.ipAddr, address, sizeof f.ipAddr - 1);
    std::strncpy(f.user, "admin", sizeof f.user - 1);
    f.port = 81;
    f.dhcp = 1;
    f.streamId = 99;
    return ChannelCameras::ParseFound(reinterpret_cast<const unsigned char*>(&s), sizeof s)[0];
}

TEST(ChannelCamerasTest, AssignGoesToTheFirstChannelWithoutHost) {
    // Channels 1 and 3 empty: channel 1 only is filled, its stream ID kept.
    const ChannelCameras c = ChannelsWith({nullptr, "10.0.0.2", nullptr, "10.0.0.4"});
    EXPECT_TRUE(c.Empty(0));
    EXPECT_FALSE(c.Empty(1));
    EXPECT_EQ(c.Describe(1), "CH1 \u2014 10.0.0.2");
    EXPECT_EQ(c.Describe(0), "");
    const auto change = c.ProposeAssign(Found("WCAM7", "192.168.10.157"));
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->channel, 0);
    const NasCamera& cam = change->record.camera[0];
    EXPECT_EQ(FieldText(cam.host), "192.168.10.157");
    EXPECT_EQ(FieldText(cam.deviceId), "WCAM7");
    EXPECT_EQ(FieldText(cam.alias), "Garden");
    EXPECT_EQ(cam.port, 81);
    EXPECT_EQ(cam.dhcp, 1);
    EXPECT_EQ(cam.streamId, 10);
    EXPECT_TRUE(FieldText(change->record.camera[2].host).empty());
}

TEST(ChannelCamerasTest, RefusedWriteLeavesTheCopyAndAlreadyOnAChannelDoesNothing) {
    ChannelCameras c = ChannelsWith({"10.0.0.1", nullptr, nullptr, "10.0.0.4"});
    const FoundCamera cam = Found("WCAM7", "192.168.10.157");
    const auto first = c.ProposeAssign(cam);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->channel, 1);
    // The recorder refused: nothing accepted, so the next try is channel 2 of the same copy
    // again - the camera is not on channel 2 as well, nor left on 2 in the copy.
    const auto again = c.ProposeAssign(cam);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->channel, 1);
    EXPECT_TRUE(c.Empty(1));
    EXPECT_TRUE(FieldText(again->record.camera[2].host).empty());
    // Accepted: the camera is on channel 2 and a second assignment does nothing.
    c.Accept(*again);
    EXPECT_EQ(c.ChannelOf("WCAM7"), 1);
    EXPECT_FALSE(c.ProposeAssign(cam).has_value());
    // Every channel full: nothing to propose.
    c.Accept(*c.ProposeAssign(Found("WCAM8", "192.168.10.158")));
    EXPECT_FALSE(c.ProposeAssign(Found("WCAM9", "192.168.10.159")).has_value());
    // Delete zeroes one channel only; an empty channel has nothing to delete.
    const auto del = c.ProposeDelete(3);
    ASSERT_TRUE(del.has_value());
    EXPECT_TRUE(FieldText(del->record.camera[3].host).empty());
    EXPECT_FALSE(FieldText(del->record.camera[0].host).empty());
    c.Accept(*del);
    EXPECT_FALSE(c.ProposeDelete(3).has_value());
    // Before the channels are known nothing is proposed.
    EXPECT_FALSE(ChannelCameras().ProposeAssign(cam).has_value());
}

TEST(ChannelCamerasTest, FoundCountIsClampedAndShortRecordsArePadded) {
    NasCameraSearch s{};
    s.count = 1000;
    const auto all =
        ChannelCameras::ParseFound(reinterpret_cast<const unsigned char*>(&s), sizeof s);
    EXPECT_EQ(all.size(), static_cast<size_t>(NAS_CAMERA_SEARCH_MAX));
    s.count = -3;
    EXPECT_TRUE(
        ChannelCameras::ParseFound(reinterpret_cast<const unsigned char*>(&s), sizeof s).empty());
    EXPECT_TRUE(ChannelCameras::ParseFound(nullptr, 0).empty());
    ChannelCameras c;
    const unsigned char few[3] = {'a', 'b', 'c'};
    c.Load(few, sizeof few);
    EXPECT_TRUE(c.Empty(0));
    EXPECT_TRUE(c.Empty(-1));
}

// ---- scenes and accessories ----

struct Acc {
    int zone;
    int position;
    const char* name;
    int bound;
    int link;
};

AccessoryTable Accessories(std::initializer_list<Acc> list) {
    NasAccessories t{};
    for (const Acc& a : list) {
        NasAccessory& e = t.entry[a.zone][a.position];
        e.cam = 2;
        e.key = 0x1000 + a.position;
        std::strncpy(e.alias, a.name, sizeof e.alias - 1);
        e.bound = a.bound;
        e.linkChannel = a.link;
    }
    AccessoryTable table;
    table.Load(reinterpret_cast<const unsigned char*>(&t), sizeof t);
    return table;
}

TEST(SceneTableTest, RowsShowNumberPlusOneAndTheInUseMarker) {
    NasScenes r{};
    r.scene[4].used = 1;
    r.scene[4].bound = 1;
    r.scene[4].type = 1;
    r.scene[4].position = 2;
    std::strncpy(r.scene[4].name, "Night", sizeof r.scene[4].name - 1);
    SceneTable t;
    t.Load(reinterpret_cast<const unsigned char*>(&r), sizeof r);
    std::vector<std::string> rows;
    for (int n = 0; n < SceneTable::kScenes; ++n) {
        rows.push_back(SceneTable::RowText(t.Scene(n), n, " *"));
    }
    EXPECT_EQ(rows.front(), "1");
    EXPECT_EQ(rows[4], "5 *");
    EXPECT_EQ(rows.back(), "32");
    EXPECT_EQ(t.Scene(4).name, "Night");
    EXPECT_FALSE(t.Scene(32).in_use);
    EXPECT_FALSE(t.Scene(-1).in_use);
}

TEST(AccessoryChoicesTest, RemotesOnceSensorsByZoneNoAccessoryLast) {
    const AccessoryTable table = Accessories({
        {0, 0, "Arm A", 0, 0},
        {0, 2, "Bell A", 0, 0},  // remote 1: highest button names it
        {0, 9, "Disarm C", 0, 0},
        {0, 10, "Bell C", 1, 2},  // remote 3: the bound button names it
        {3, 1, "Smoke", 0, 0},
        {1, 3, "Back door", 1, 0},
        {1, 0, "Front door", 0, 0},
    });
    const auto choices = AccessoryChoices::Build(table, " *", "None");
    std::vector<std::pair<int, std::string>> got;
    for (const auto& c : choices) {
        got.emplace_back(c.value, c.name);
    }
    const std::vector<std::pair<int, std::string>> want = {
        {0, "Bell A"},        {2, "Bell C *"}, {100, "Front door"},
        {103, "Back door *"}, {301, "Smoke"},  {-1, "None"}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(choices.back().none);
    EXPECT_EQ(choices[1].link_channel, 2);

    SceneEntry scene;
    EXPECT_EQ(AccessoryChoices::SelectionFor(choices, scene), 5);  // unbound: no accessory
    scene.bound = true;
    scene.zone = 1;
    scene.position = 3;
    EXPECT_EQ(AccessoryChoices::SelectionFor(choices, scene), 3);
    scene.zone = 4;  // bound to an accessory no longer listed: nothing selected
    EXPECT_EQ(AccessoryChoices::SelectionFor(choices, scene), -1);
}

TEST(SceneWritesTest, BindAsksBeforeTakingAnAccessoryBoundElsewhereAndNoneSendsNothing) {
    // The back door is bound to a scene of channel 0 (say scene 2).
    const AccessoryTable table = Accessories({{1, 3, "Back door", 1, 0}, {2, 0, "Hall", 0, 0}});
    const auto choices = AccessoryChoices::Build(table, " *", "None");
    ASSERT_EQ(choices.size(), 3u);
    SceneEntry scene3;  // scene 3 of channel 0, not bound
    scene3.in_use = true;
    scene3.scene_type = 7;

    const SceneBindPlan none = SceneWrites::Bind(choices, 2, scene3, 2, 0, "x");
    EXPECT_FALSE(none.send);
    EXPECT_FALSE(SceneWrites::Bind(choices, -1, scene3, 2, 0, "x").send);

    const SceneBindPlan door = SceneWrites::Bind(choices, 0, scene3, 2, 0, "Evening");
    EXPECT_TRUE(door.send);
    EXPECT_TRUE(door.confirm);
    EXPECT_EQ(int{door.record.bound}, 1);
    EXPECT_EQ(int{door.record.type}, 1);
    EXPECT_EQ(int{door.record.position}, 3);
    EXPECT_EQ(int{door.record.number}, 2);
    EXPECT_EQ(int{door.record.channel}, 0);
    EXPECT_EQ(int{door.record.sceneType}, 7);
    EXPECT_EQ(FieldText(door.record.name), "Evening");
    EXPECT_EQ(int{door.record.clear}, 0);

    // The scene that already owns it on this channel binds again without asking; on another
    // channel it asks.
    SceneEntry owner = scene3;
    owner.bound = true;
    owner.zone = 1;
    owner.position = 3;
    EXPECT_FALSE(SceneWrites::Bind(choices, 0, owner, 1, 0, "x").confirm);
    EXPECT_TRUE(SceneWrites::Bind(choices, 0, owner, 1, 2, "x").confirm);
    // A free accessory binds without asking.
    EXPECT_FALSE(SceneWrites::Bind(choices, 1, scene3, 2, 0, "x").confirm);

    // Rename and clear keep the binding; clear sets the flag.
    const NasSceneSet rename = SceneWrites::Rename(owner, 1, 0, "Kitchen");
    EXPECT_EQ(rename.bound, 1);
    EXPECT_EQ(rename.type, 1);
    EXPECT_EQ(rename.position, 3);
    EXPECT_EQ(rename.clear, 0);
    EXPECT_EQ(SceneWrites::Clear(owner, 1, 0, "Kitchen").clear, 1);
    // A name too long for the field is cut, terminated.
    const NasSceneSet longer = SceneWrites::Rename(owner, 1, 0, std::string(60, 'n'));
    EXPECT_EQ(FieldText(longer.name).size(), sizeof longer.name - 1);
}

}  // namespace
}  // namespace vantor::client
