// The accessory pages' rules without a display: reading the recorder's table and heard codes
// (short and lying records included), the entry writes of pairing, renaming and clearing, the
// question before a paired position is overwritten, a remote's writes judged together, and the
// search wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/accessories/AccessoryEdits.h"
#include "client/accessories/AccessoryTable.h"
#include "client/accessories/FoundCodes.h"
#include "client/accessories/SearchCountdown.h"
#include "client/accessories/WriteBatch.h"
#include "morsk_records.h"

namespace vantor::client {
namespace {

// A table with the given positions paired (zone, position, code, name).
struct Paired {
    int zone;
    int position;
    int32_t code;
    const char* name;
};

AccessoryTable TableWith(std::initializer_list<Paired> paired) {
    NasAccessories t{};
    for (const Paired& p : paired) {
        NasAccessory& e = t.entry[p.zone][p.position];
        e.cam = 2;
        e.key = p.code;
        std::strncpy(e.alias, p.name, sizeof e.alias - 1);
    }
    AccessoryTable table;
    table.Load(reinterpret_cast<const unsigned char*>(&t), sizeof t);
    return table;
}

TEST(AccessoryTableTest, ReadsPairedPositionsAndSurvivesShortRecords) {
    const AccessoryTable table = TableWith({{1, 2, 0x51A2, "Back door"}, {0, 10, 77, "Hall"}});
    EXPECT_TRUE(table.Entry(1, 2).in_use);
    EXPECT_EQ(table.Entry(1, 2).code, 0x51A2);
    EXPECT_EQ(table.Entry(1, 2).name, "Back door");
    EXPECT_FALSE(table.Entry(1, 3).in_use);
    // Remote 3 (index 2), doorbell (button 2): position 10.
    EXPECT_EQ(AccessoryTable::RemotePosition(2, 2), 10);
    EXPECT_TRUE(table.Entry(0, AccessoryTable::RemotePosition(2, 2)).in_use);
    EXPECT_EQ(AccessoryTable::RemotePosition(4, 0), -1);
    EXPECT_EQ(AccessoryTable::RemotePosition(0, -1), -1);
    for (auto [zone, pos] : {std::pair{-1, 0}, {8, 0}, {1, 16}, {1, -1}}) {
        EXPECT_FALSE(table.Entry(zone, pos).in_use) << zone << "/" << pos;
    }
    // Not yet arrived, empty, cut short, oversized: nothing read past what came.
    AccessoryTable none;
    EXPECT_FALSE(none.Entry(1, 2).in_use);
    NasAccessories full{};
    full.entry[4][3].cam = 2;
    full.entry[4][3].key = 9;
    std::memset(full.entry[4][3].alias, 'x', sizeof full.entry[4][3].alias);  // no terminator
    std::vector<unsigned char> bytes(sizeof full + 100, 0xEE);
    std::memcpy(bytes.data(), &full, sizeof full);
    AccessoryTable t;
    t.Load(bytes.data(), bytes.size());
    EXPECT_EQ(t.Entry(4, 3).name, std::string(32, 'x'));
    t.Load(bytes.data(), 60);  // only the first entry's head arrived
    EXPECT_FALSE(t.Entry(4, 3).in_use);
    t.Load(nullptr, 0);
    EXPECT_TRUE(t.loaded());
    EXPECT_FALSE(t.Entry(0, 0).in_use);
}

TEST(FoundCodesTest, CountIsClampedToWhatArrived) {
    NasAlarmList list{};
    list.keyValue[0] = 0x1111;
    list.keyValue[1] = 0x2222;
    const auto* p = reinterpret_cast<const unsigned char*>(&list);
    struct Case {
        int32_t count;
        size_t length;
        size_t expect;
    } cases[] = {
        {2, sizeof list, 2}, {0, sizeof list, 0}, {-5, sizeof list, 0}, {1000, sizeof list, 16},
        {2, 4, 0},  // only the first code arrived, the count word did not: nothing counts
        {2, 0, 0},
    };
    for (const Case& c : cases) {
        list.count = c.count;
        const auto codes = FoundCodes::Parse(p, c.length);
        EXPECT_EQ(codes.size(), c.expect) << c.count << "/" << c.length;
    }
    list.count = 2;
    EXPECT_EQ(FoundCodes::Parse(p, sizeof list), (std::vector<int32_t>{0x1111, 0x2222}));
    EXPECT_TRUE(FoundCodes::Parse(nullptr, 100).empty());
}

TEST(AccessoryEditsTest, PairingAsksBeforeOverwritingAPairedPosition) {
    const AccessoryTable table = TableWith({{1, 2, 0x51A2, "Back door"}});
    // A free position: written at once, with the row's name.
    PairingPlan free = AccessoryEdits::Pair(table, 1, 1, 0x7777, "Door sensor1");
    EXPECT_TRUE(free.valid);
    EXPECT_FALSE(free.confirm);
    EXPECT_EQ(free.record.moduleValue, 0x7777);
    EXPECT_EQ(free.record.zone, 1);
    EXPECT_EQ(free.record.position, 1);
    EXPECT_STREQ(free.record.name, "Door sensor1");
    EXPECT_EQ(free.record.clear, 0);
    // Another accessory there: ask, naming what would be lost.
    PairingPlan used = AccessoryEdits::Pair(table, 1, 2, 0x7777, "Door sensor0");
    EXPECT_TRUE(used.confirm);
    EXPECT_EQ(used.replaced.name, "Back door");
    // The same accessory again only renames it.
    EXPECT_FALSE(AccessoryEdits::Pair(table, 1, 2, 0x51A2, "Door sensor0").confirm);
    // No table yet (cannot tell), or a position the page does not have: nothing to write.
    EXPECT_FALSE(AccessoryEdits::Pair(AccessoryTable{}, 1, 1, 1, "x").valid);
    EXPECT_FALSE(AccessoryEdits::Pair(table, 1, 4, 1, "x").valid);
    EXPECT_FALSE(AccessoryEdits::Pair(table, 5, 0, 1, "x").valid);
    EXPECT_TRUE(AccessoryEdits::Pair(table, 0, 15, 1, "x").valid);
    // A long name is cut at a character boundary inside the 32-byte field.
    std::string longname;
    for (int i = 0; i < 20; ++i) {
        longname += "\xC3\xA9";  // é, two bytes
    }
    const NasAlarmValue r = AccessoryEdits::Record(1, 1, 0, longname, false);
    EXPECT_EQ(std::strlen(r.name), 30u);
    EXPECT_EQ(r.name[31], '\0');
}

TEST(AccessoryEditsTest, RenameAndClearTouchOnlyPositionsInUse) {
    // Remote 2 (index 1) has its arm and doorbell buttons paired.
    const AccessoryTable table = TableWith(
        {{2, 0, 31, "Hall PIR"}, {0, 4, 41, "Kitchen"}, {0, 6, 42, "Kitchen"}, {0, 0, 5, "A"}});
    EXPECT_TRUE(AccessoryEdits::RenameSensor(table, 2, 1, "x").empty());
    EXPECT_TRUE(AccessoryEdits::ClearSensor(table, 3, 0, "x").empty());
    EXPECT_TRUE(AccessoryEdits::RenameSensor(table, 0, 0, "x").empty());  // not a sensor zone
    const auto renamed = AccessoryEdits::RenameSensor(table, 2, 0, "Stairs");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].moduleValue, 31);
    EXPECT_STREQ(renamed[0].name, "Stairs");
    EXPECT_EQ(renamed[0].clear, 0);
    const auto cleared = AccessoryEdits::ClearSensor(table, 2, 0, "Hall PIR");
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].clear, 1);

    const auto remote = AccessoryEdits::RenameRemote(table, 1, "Upstairs");
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[0].position, 4);
    EXPECT_EQ(remote[1].position, 6);
    EXPECT_EQ(remote[1].moduleValue, 42);
    EXPECT_STREQ(remote[1].name, "Upstairs");
    const auto gone = AccessoryEdits::ClearRemote(table, 1);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].clear, 1);
    EXPECT_TRUE(AccessoryEdits::ClearRemote(table, 3).empty());
    EXPECT_TRUE(AccessoryEdits::RenameRemote(table, 7, "x").empty());
}

// A remote's writes are judged together: success only when every one succeeded; the first
// failure is the outcome whichever write it was, and stops the rest.
TEST(WriteBatchTest, SucceedsOnlyWhenEveryWriteDid) {
    const auto four = std::vector<NasAlarmValue>(4, AccessoryEdits::Record(1, 0, 0, "r", false));
    struct Case {
        int fail_at;  // -1: none fails
        WriteBatch::State end;
        size_t sent;
    } cases[] = {
        {-1, WriteBatch::State::kSucceeded, 4},
        {0, WriteBatch::State::kFailed, 1},
        {2, WriteBatch::State::kFailed, 3},
        {3, WriteBatch::State::kFailed, 4},
    };
    for (const Case& c : cases) {
        WriteBatch b;
        b.Start(four);
        for (int i = 0; b.state() == WriteBatch::State::kRunning; ++i) {
            ASSERT_NE(b.Next(), nullptr);
            EXPECT_EQ(b.Next(), nullptr) << "a second write while one is out";
            b.Done(i != c.fail_at, 7);
        }
        EXPECT_EQ(b.state(), c.end) << c.fail_at;
        EXPECT_EQ(b.sent(), c.sent) << c.fail_at;
        EXPECT_EQ(b.failure(), c.fail_at < 0 ? 0 : 7);
        EXPECT_EQ(b.Next(), nullptr);
        b.Done(true);  // a late answer changes nothing
        EXPECT_EQ(b.state(), c.end);
    }
    WriteBatch empty;
    empty.Start({});
    EXPECT_EQ(empty.state(), WriteBatch::State::kIdle);
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST(SearchCountdownTest, FiveTicksThenTheCodesOnce) {
    SearchCountdown c;
    EXPECT_FALSE(c.Tick());
    ASSERT_TRUE(c.Start());
    EXPECT_FALSE(c.Start()) << "a second search while listening";
    std::vector<int> shown;
    int due = 0;
    for (int i = 0; i < 8; ++i) {
        shown.push_back(c.remaining());
        due += c.Tick() ? 1 : 0;
    }
    EXPECT_EQ(due, 1);
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 0}));
    EXPECT_FALSE(c.running());
    ASSERT_TRUE(c.Start());
    c.Stop();
    EXPECT_FALSE(c.Tick());
}

}  // namespace
}  // namespace vantor::client
