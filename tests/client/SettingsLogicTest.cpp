// The settings sheet's rules without a display: record <-> form for every page of both
// libraries, the checks that refuse what a device must not get, schedule words and the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/settings/FieldRules.h"
#include "client/settings/RecordForm.h"
#include "client/settings/ScheduleWords.h"
#include "client/settings/SettingsPageTable.h"
#include "client/settings/TimeZones.h"
#include "client/settings/WifiScanList.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {
namespace {

// Copies a record's raw memory into the byte vector that RecordForm and WifiScanList work on. T
// has to be trivially copyable, as the library's plain C structs are.
template <typename T>
std::vector<unsigned char> Bytes(const T& record) {
    std::vector<unsigned char> v(sizeof record);
    std::memcpy(v.data(), &record, sizeof record);
    return v;
}

// The reverse of Bytes, used to inspect what BuildWrite produced through the library's own struct.
// The record starts zeroed and the smaller of the two sizes is copied, so a short vector leaves a
// zero tail and a longer one is not read past the end of the struct.
template <typename T>
T As(const std::vector<unsigned char>& v) {
    T r{};
    std::memcpy(&r, v.data(), std::min(v.size(), sizeof r));
    return r;
}

TEST(FieldRulesTest, AddressesPortsNamesAndAccounts) {
    struct {
        const char* text;
        const char* normalised;  // nullptr: refused
    } addresses[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"010.0.0.1", "10.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"999..1", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"", nullptr},
        {"1.2.3.4 ", nullptr},
        {"-1.2.3.4", nullptr},
        {"1.2.3.0004", nullptr},
        {"a.b.c.d", nullptr},
    };
    for (const auto& c : addresses) {
        const auto got = FieldRules::ParseAddress(c.text);
        if (c.normalised == nullptr) {
            EXPECT_FALSE(got) << c.text;
        } else {
            // Has to be an ASSERT: the next line dereferences the optional, which is undefined
            // when it is empty.
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.normalised);
        }
    }
    // Ports run from 1 to 65535 and are digits only, so even "+80" is refused. The eleven-digit
    // value does not fit in 32 bits and must be rejected, not wrapped into range.
    for (const char* bad : {"0", "65536", "-80", "+80", "", "80a", "99999999999"}) {
        EXPECT_FALSE(FieldRules::ParsePort(bad)) << bad;
    }
    // 0 is itself a refused port, so value_or(0) turns an unexpected refusal into an ordinary
    // mismatch.
    EXPECT_EQ(FieldRules::ParsePort("1").value_or(0), 1);
    EXPECT_EQ(FieldRules::ParsePort("65535").value_or(0), 65535);
    EXPECT_FALSE(FieldRules::AliasAllowed("front/door"));
    EXPECT_FALSE(FieldRules::AliasAllowed("a?"));
    EXPECT_TRUE(FieldRules::AliasAllowed("front door"));
    EXPECT_TRUE(FieldRules::AccountTextAllowed(""));
    EXPECT_TRUE(FieldRules::AccountTextAllowed("admin16charsABCD"));
    EXPECT_FALSE(FieldRules::AccountTextAllowed("admin17charsABCDE"));
    EXPECT_FALSE(FieldRules::AccountTextAllowed("ad min"));
    // 0 is accepted on its own; any other interval has to lie between 30 and 3600. The refused
    // values sit just outside these edges.
    for (int ok : {0, 30, 3600}) {
        EXPECT_TRUE(FieldRules::FtpIntervalAllowed(ok)) << ok;
    }
    for (int bad : {-1, 1, 29, 3601}) {
        EXPECT_FALSE(FieldRules::FtpIntervalAllowed(bad)) << bad;
    }
}

// A day has 96 quarter-hour slots in three 32-bit words. The word is day * 3 + slot / 32 and the
// bit is slot % 32: Monday slot 33 gives 3 + 1 = word 4, bit 1, so that word reads 2.
TEST(ScheduleWordsTest, SlotsMapToBitsOfThreeWordsADay) {
    ScheduleWords s;
    s.SetSlot(0, 0, true);   // Sunday 00:00 -> word 0 bit 0
    s.SetSlot(1, 33, true);  // Monday slot 33 -> word 4 bit 1
    s.SetSlot(6, 95, true);  // Saturday 23:45 -> word 20 bit 31
    s.SetHour(3, 10, true);  // Wednesday 10:00-11:00 -> slots 40-43, word 10 bits 8-11
    int32_t w[ScheduleWords::kWords];
    s.ToWords(w);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[4], 2);
    // Bit 31 is the sign bit of int32_t, so the word is negative until it is cast.
    EXPECT_EQ(static_cast<uint32_t>(w[20]), 0x80000000u);
    EXPECT_EQ(w[10], 0xF00);
    EXPECT_TRUE(ScheduleWords::FromWords(w) == s);
    EXPECT_TRUE(s.HourFull(3, 10));
    // Clearing one of the hour's four slots separates the two queries: the hour is no longer full,
    // but something in it is still set.
    s.SetSlot(3, 41, false);
    EXPECT_FALSE(s.HourFull(3, 10));
    EXPECT_TRUE(s.HourAny(3, 10));
    EXPECT_FALSE(s.Slot(7, 0));  // outside the week: ignored, never out of bounds
    s.SetSlot(-1, 200, true);
}

// Offsets are seconds west of UTC, the opposite sign to the captions: -28800 is UTC+08:00 and
// 12600 is UTC-03:30. IndexOf gives the position in the zone list, or -1 for an offset the list
// lacks.
TEST(TimeZonesTest, ListClockAndComputerOffset) {
    EXPECT_EQ(TimeZones::IndexOf(-28800), 23);
    EXPECT_EQ(TimeZones::IndexOf(39600), 0);
    EXPECT_EQ(TimeZones::IndexOf(-43200), 28);
    EXPECT_EQ(TimeZones::IndexOf(-20700), -1);  // UTC+05:45 is not offered
    EXPECT_EQ(TimeZones::Caption(-28800), "UTC+08:00");
    EXPECT_EQ(TimeZones::Caption(12600), "UTC-03:30");
    // 2026-01-01 00:00:00 UTC shown in the device's zones, not in UTC+8.
    const int64_t t = 1767225600;
    EXPECT_EQ(TimeZones::DeviceClockText(t, 0), "2026-01-01 00:00:00");
    EXPECT_EQ(TimeZones::DeviceClockText(t, -28800), "2026-01-01 08:00:00");
    // The device clock is the UTC time minus the offset, so 18000 seconds west moves midnight back
    // five hours into the previous day.
    EXPECT_EQ(TimeZones::DeviceClockText(t, 18000), "2025-12-31 19:00:00");
    setenv("TZ", "UTC-02", 1);  // POSIX: two hours east
    // The C library may keep using the zone it read earlier, so tzset is called after each change
    // of TZ. The process stays on UTC afterwards.
    tzset();
    EXPECT_EQ(TimeZones::LocalOffsetWest(t), -7200);
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(TimeZones::LocalOffsetWest(t), 0);
}

// Every page of both libraries: a record read into the form and written back unchanged is the
// record the page would send (fields the page does not show included).
TEST(RecordFormTest, EveryPageRoundTripsItsRecord) {
    for (bool nas : {false, true}) {
        for (SettingsPage page : SettingsPageTables::ListPages(nas)) {
            const PageLayout* layout = SettingsPageTables::For(page, nas);
            ASSERT_NE(layout, nullptr);
            // Pages without fields have no form to test. The info page is left out because it
            // reads a status record but writes a different, smaller alias record, so input and
            // output cannot be compared byte for byte.
            if (layout->fields.empty() || page == SettingsPage::kInfo) {
                continue;
            }
            // A record every field of which holds a value it accepts.
            std::vector<unsigned char> rec(layout->record_bytes, 0);
            // An all-zero record would not pass: its addresses read as empty and its ports as 0,
            // and both are refused. So each field gets a value chosen by its kind.
            for (const FieldLayout& f : layout->fields) {
                switch (f.kind) {
                    case FieldKind::kAddress:
                        // Copies the eight characters without a terminator; the zero-filled record
                        // supplies it. The text fields below rely on the same.
                        std::memcpy(rec.data() + f.offset, "10.1.2.3", 8);
                        break;
                    case FieldKind::kText:
                    case FieldKind::kPassword:
                    case FieldKind::kAccount:
                        std::memcpy(rec.data() + f.offset, "abc1", 4);
                        break;
                    case FieldKind::kPort:
                        RecordForm::WriteInt(&rec, f.offset, 8080);
                        break;
                    case FieldKind::kInt:
                        // An FTP interval follows the rule of 0 or 30 to 3600, so it gets 60.
                        // Other integers use their maximum, which also tests that the upper limit
                        // is inclusive.
                        RecordForm::WriteInt(&rec, f.offset, f.interval_ftp ? 60 : f.max);
                        break;
                    case FieldKind::kCheck:
                        RecordForm::WriteInt(&rec, f.offset, 1);
                        break;
                    case FieldKind::kChoice:
                        // The form keeps a list index while the record keeps the stored value, and
                        // the two can differ. ChoiceValue translates the last index, so the end of
                        // each list is covered.
                        RecordForm::WriteInt(
                            &rec, f.offset,
                            RecordForm::ChoiceValue(f, RecordForm::ChoiceCount(f) - 1));
                        break;
                    case FieldKind::kZone:
                        RecordForm::WriteInt(&rec, f.offset, -3600);
                        break;
                    case FieldKind::kSchedule:
                        // Seven days of three words make 21, stored four bytes apart. The last
                        // word is -1, all 32 bits set, to show that a negative word survives the
                        // trip through text.
                        for (int i = 0; i < 21; ++i) {
                            RecordForm::WriteInt(&rec, f.offset + 4 * i, i == 20 ? -1 : i * 7);
                        }
                        break;
                    default:
                        break;
                }
            }
            const FormValues form = RecordForm::Read(*layout, rec);
            std::vector<unsigned char> out;
            // The record as read is passed in along with the form, because fields the page does
            // not show have to be taken from it.
            const FormError e = RecordForm::BuildWrite(*layout, form, rec, &out);
            ASSERT_FALSE(e) << "page " << static_cast<int>(page) << " nas " << nas << " field "
                            << e.key;
            ASSERT_EQ(out.size(), static_cast<size_t>(layout->set_bytes));
            std::vector<unsigned char> expect = rec;
            // The record sent may differ in size from the one read, so the expected bytes are cut
            // or zero-padded to set_bytes.
            expect.resize(layout->set_bytes, 0);
            if (page == SettingsPage::kTime) {
                // The first 0 is the offset and the second the value: the clock word at the start
                // of the record is expected to go out as 0.
                RecordForm::WriteInt(&expect, 0, 0);  // the clock is left to the device
            }
            EXPECT_EQ(out, expect) << "page " << static_cast<int>(page) << " nas " << nas;
        }
    }
}

TEST(RecordFormTest, FieldsLandWhereEachLibraryKeepsThem) {
    DarvelNetworkRecord cn{};
    std::strcpy(cn.ip, "192.168.0.9");
    cn.port = 81;
    cn.dhcp = 1;
    const PageLayout& cnet = *SettingsPageTables::For(SettingsPage::kNetwork, false);
    FormValues f = RecordForm::Read(cnet, Bytes(cn));
    EXPECT_EQ(f["ip"], "192.168.0.9");
    EXPECT_EQ(f["port"], "81");
    EXPECT_EQ(f["dhcp"], "1");
    // The record left these addresses empty, and empty text is not a valid address, so they are
    // filled in before building.
    f["gateway"] = "192.168.0.1";
    f["mask"] = "255.255.255.0";
    f["dns1"] = f["dns2"] = "8.8.8.8";
    f["port"] = "8081";
    std::vector<unsigned char> out;
    ASSERT_FALSE(RecordForm::BuildWrite(cnet, f, Bytes(cn), &out));
    const auto cw = As<DarvelNetworkRecord>(out);
    EXPECT_STREQ(cw.gateway, "192.168.0.1");
    EXPECT_EQ(cw.port, 8081);

    NasFtp nf{};
    std::strcpy(nf.server, "ftp.example");
    nf.port = 21;
    std::strcpy(nf.pwd, "secret");
    const PageLayout& nftp = *SettingsPageTables::For(SettingsPage::kFtp, true);
    FormValues g = RecordForm::Read(nftp, Bytes(nf));
    EXPECT_EQ(g["svr"], "ftp.example");
    EXPECT_EQ(g["pwd"], "secret");
    // Uses count because operator[] would insert the missing key and so change the form that is
    // built next.
    EXPECT_EQ(g.count("interval"), 0u);  // the recorder keeps no interval
    g["dir"] = "/up";
    ASSERT_FALSE(RecordForm::BuildWrite(nftp, g, Bytes(nf), &out));
    EXPECT_STREQ(As<NasFtp>(out).dir, "/up");
    EXPECT_EQ(As<NasFtp>(out).port, 21);

    // Alarm: sensitivity list index i stores i + 1; the schedule goes to offsets 48-128.
    DarvelAlarmRecord ca{};
    ca.motionSensitivity = 4;
    ca.schedule[0] = 7;
    ca.audio = 2;
    const PageLayout& calarm = *SettingsPageTables::For(SettingsPage::kAlarm, false);
    FormValues a = RecordForm::Read(calarm, Bytes(ca));
    EXPECT_EQ(a["sensitivity"], "3");
    // The schedule travels through the form as one string of comma-separated words, so a first
    // word of 7 makes it begin with "7,".
    EXPECT_EQ(a["schedule"].substr(0, 2), "7,");
    a["sensitivity"] = "9";
    ASSERT_FALSE(RecordForm::BuildWrite(calarm, a, Bytes(ca), &out));
    EXPECT_EQ(As<DarvelAlarmRecord>(out).motionSensitivity, 10);
    EXPECT_EQ(As<DarvelAlarmRecord>(out).schedule[0], 7);
    EXPECT_EQ(As<DarvelAlarmRecord>(out).audio, 2);

    // Recorder alarm: preset index 0 is "none"; the two words the page does not show (the
    // schedule switch and the input-armed word) go back as the recorder sent them, so a Set
    // never clears the recorder's own arming.
    NasAlarm na{};
    na.scheduleEnable = 1;
    na.inputArmed = 1;
    // Form keys count cameras from zero like the array, so element 2 appears as "camera2".
    na.cameraEnable[2] = 1;
    na.presetSit = 16;
    na.uploadInterval = 4;
    na.schedule[20] = -1;
    const PageLayout& nalarm = *SettingsPageTables::For(SettingsPage::kNasAlarm, true);
    EXPECT_EQ(nalarm.set_type, NAS_SET_ALARM);
    FormValues n = RecordForm::Read(nalarm, Bytes(na));
    EXPECT_EQ(n["camera2"], "1");
    EXPECT_EQ(n["camera3"], "0");
    // Here the list index equals the stored number, because index 0 is taken by "none".
    // Sensitivity above is shifted by one, so the two lists must not share a conversion.
    EXPECT_EQ(n["preset"], "16");
    EXPECT_EQ(n["upload_interval"], "4");
    n["preset"] = "0";
    n["upload_interval"] = "10";
    n["linkage"] = "1";
    n["output_level"] = "1";
    n["gas"] = "1";
    ASSERT_FALSE(RecordForm::BuildWrite(nalarm, n, Bytes(na), &out));
    const auto nw = As<NasAlarm>(out);
    EXPECT_EQ(nw.presetSit, 0);
    EXPECT_EQ(nw.uploadInterval, 10);
    EXPECT_EQ(nw.linkageEnable, 1);
    EXPECT_EQ(nw.outputLevel, 1);
    EXPECT_EQ(nw.gas, 1);
    EXPECT_EQ(nw.scheduleEnable, 1);
    EXPECT_EQ(nw.inputArmed, 1);
    EXPECT_EQ(nw.cameraEnable[2], 1);
    EXPECT_EQ(nw.schedule[20], -1);
    // Wrapping the literal in std::string makes this compare characters, not pointers.
    EXPECT_EQ(SettingsPageTables::Find(nalarm, "output_level")->shown_by, std::string("linkage"));

    // Info: only the name is written, in the library's alias record.
    NasStatus ns{};
    std::strcpy(ns.alias, "Shed");
    const PageLayout& ninfo = *SettingsPageTables::For(SettingsPage::kInfo, true);
    FormValues i = RecordForm::Read(ninfo, Bytes(ns));
    EXPECT_EQ(i["alias"], "Shed");
    i["alias"] = "Barn";
    ASSERT_FALSE(RecordForm::BuildWrite(ninfo, i, Bytes(ns), &out));
    // 32 bytes is the size of the alias record, not of the NasStatus that was read. The size is
    // asserted before the bytes are read as a C string.
    ASSERT_EQ(out.size(), 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "Barn");
}

// The refusals, each naming its field; nothing is built when one fails.
TEST(RecordFormTest, RefusalsNameTheField) {
    struct Case {
        SettingsPage page;
        bool nas;
        const char* key;
        std::string value;
        FormError::Kind kind;
    } cases[] = {
        {SettingsPage::kNetwork, false, "ip", "999..1", FormError::Kind::kAddress},
        {SettingsPage::kNetwork, true, "gateway", "", FormError::Kind::kAddress},
        {SettingsPage::kNetwork, false, "port", "0", FormError::Kind::kPort},
        {SettingsPage::kNetwork, true, "rtsp_port", "70000", FormError::Kind::kPort},
        {SettingsPage::kFtp, true, "pwd", std::string(32, 'p'), FormError::Kind::kTooLong},
        {SettingsPage::kFtp, false, "interval", "29", FormError::Kind::kFtpInterval},
        {SettingsPage::kFtp, false, "port", "-21", FormError::Kind::kPort},
        {SettingsPage::kAlarm, false, "upload_interval", "-1", FormError::Kind::kRange},
        {SettingsPage::kAlarm, false, "upload_interval", "11", FormError::Kind::kRange},
        {SettingsPage::kNasAlarm, true, "upload_interval", "11", FormError::Kind::kRange},
        {SettingsPage::kNasAlarm, true, "upload_interval", "ten", FormError::Kind::kRange},
        {SettingsPage::kWifi, true, "ssid", std::string(64, 's'), FormError::Kind::kTooLong},
        {SettingsPage::kInfo, true, "alias", std::string(32, 'n'), FormError::Kind::kTooLong},
        {SettingsPage::kInfo, false, "alias", "front/door", FormError::Kind::kAlias},
        {SettingsPage::kUsers, false, "pwd2", "pass word", FormError::Kind::kAccount},
        {SettingsPage::kMail, true, "port", "25x", FormError::Kind::kPort},
    };
    for (const Case& c : cases) {
        const PageLayout& layout = *SettingsPageTables::For(c.page, c.nas);
        std::vector<unsigned char> rec(layout.record_bytes, 0);
        // A zeroed record reads back with empty addresses and ports of 0, which would be refused
        // before the field under test if the loop below did not replace them.
        FormValues form = RecordForm::Read(layout, rec);
        // Make the rest of the form acceptable so the case's field is the one refused.
        for (const FieldLayout& f : layout.fields) {
            if (f.kind == FieldKind::kAddress) {
                form[f.key] = "10.0.0.1";
            } else if (f.kind == FieldKind::kPort) {
                form[f.key] = "80";
            }
        }
        // Has to come after the loop, which would otherwise overwrite the bad address or port with
        // a good one.
        form[c.key] = c.value;
        // Three marker bytes stand in for the caller's earlier content. The size still being 3
        // afterwards shows that a refusal did not resize the output.
        std::vector<unsigned char> out(3, 0xAA);
        const FormError e = RecordForm::BuildWrite(layout, form, rec, &out);
        EXPECT_EQ(e.kind, c.kind) << c.key << "=" << c.value;
        EXPECT_EQ(e.key, c.key);
        EXPECT_EQ(out.size(), 3u) << "a refused form built a record: " << c.key;
        // Whatever the kind of refusal, the number of its message text has to fall between 76 and
        // 95.
        EXPECT_GE(RecordForm::TextEntry(e.kind), 76);
        EXPECT_LE(RecordForm::TextEntry(e.kind), 95);
    }
    // The longest accepted recorder FTP password is 31 bytes.
    const PageLayout& nftp = *SettingsPageTables::For(SettingsPage::kFtp, true);
    FormValues f = RecordForm::Read(nftp, std::vector<unsigned char>(nftp.record_bytes, 0));
    f["port"] = "21";
    f["pwd"] = std::string(31, 'p');
    // Check applies the rules without building a record. Together with the refused 32-byte
    // password above, this fixes the limit from both sides.
    EXPECT_FALSE(RecordForm::Check(nftp, f));
}

// An ordinary write sends 0 as the time and so leaves the clock alone, while TimeSyncRecord sets
// it deliberately. Both start from the record that was read, so values the user did not touch
// survive.
TEST(RecordFormTest, TimeWritesLeaveTheClockOrSyncIt) {
    DarvelDateTimeRecord t{};
    t.now = 1767225600;
    t.tz = 12345;  // not in the list: the zone box shows nothing and the value is kept
    std::strcpy(t.ntpSvr, "pool.example");
    const PageLayout& layout = *SettingsPageTables::For(SettingsPage::kTime, false);
    FormValues f = RecordForm::Read(layout, Bytes(t));
    EXPECT_EQ(f["tz"], "-1");
    f["ntp_enable"] = "1";
    std::vector<unsigned char> out;
    ASSERT_FALSE(RecordForm::BuildWrite(layout, f, Bytes(t), &out));
    auto w = As<DarvelDateTimeRecord>(out);
    EXPECT_EQ(w.now, 0);
    // The form holds a list index, and -1 carries no offset to write back, so the original 12345
    // is taken from the record. Choosing index 23 below replaces it with -28800.
    EXPECT_EQ(w.tz, 12345);
    EXPECT_EQ(w.ntpEnable, 1);
    f["tz"] = "23";
    ASSERT_FALSE(RecordForm::BuildWrite(layout, f, Bytes(t), &out));
    EXPECT_EQ(As<DarvelDateTimeRecord>(out).tz, -28800);

    // Takes the time and zone as arguments and bypasses the form. The server name must still come
    // through from the record passed in.
    const auto sync = RecordForm::TimeSyncRecord(layout, Bytes(t), 1767300000, -3600);
    w = As<DarvelDateTimeRecord>(sync);
    EXPECT_EQ(w.now, 1767300000);
    EXPECT_EQ(w.tz, -3600);
    EXPECT_STREQ(w.ntpSvr, "pool.example");
}

// The two device kinds have different page lists, and For returns nullptr for a page the kind
// lacks. PageOfMessage therefore needs the kind as well as the number, and answers -1 when that
// kind has no such page.
TEST(SettingsPageTablesTest, ListsAndMessages) {
    EXPECT_EQ(SettingsPageTables::ListPages(false).size(), 11u);
    const auto nas = SettingsPageTables::ListPages(true);
    // Stops the test before the indexing below if the list is shorter than expected.
    ASSERT_EQ(nas.size(), 10u);
    EXPECT_EQ(nas[7], SettingsPage::kNasAlarm);
    EXPECT_EQ(nas[8], SettingsPage::kWifi);
    EXPECT_EQ(nas[9], SettingsPage::kAccessories);
    EXPECT_EQ(SettingsPageTables::For(SettingsPage::kDdns, true), nullptr);
    EXPECT_EQ(SettingsPageTables::For(SettingsPage::kAlarm, true), nullptr);
    EXPECT_EQ(SettingsPageTables::MessageOf(SettingsPage::kNetwork), 1224u);
    EXPECT_EQ(SettingsPageTables::MessageOf(SettingsPage::kStorage), 1235u);
    EXPECT_EQ(SettingsPageTables::MessageOf(SettingsPage::kWifi), 1234u);
    EXPECT_EQ(SettingsPageTables::PageOfMessage(1230, true), static_cast<int>(SettingsPage::kInfo));
    EXPECT_EQ(SettingsPageTables::PageOfMessage(1229, true), -1);  // no pan/tilt page there
    // One message carries both alarm records; each device kind reads it as its own page.
    EXPECT_EQ(SettingsPageTables::PageOfMessage(1232, true),
              static_cast<int>(SettingsPage::kNasAlarm));
    EXPECT_EQ(SettingsPageTables::PageOfMessage(1232, false),
              static_cast<int>(SettingsPage::kAlarm));
    EXPECT_EQ(SettingsPageTables::For(SettingsPage::kNasAlarm, true)->get_type, NAS_GET_ALARM);
}

// A scan answer's count comes from the device: never more entries than it holds or the record
// has room for.
TEST(WifiScanListTest, ReadsBothLibrariesAndClampsTheCount) {
    NasWifiScan nas{};
    // Claims more entries than the 32 the record has room for; the parser must stop at 32.
    nas.count = 40;
    std::strcpy(nas.ap[0].ssid, "Home");
    // The recorder stores the hardware address as six raw bytes, which are formatted as two
    // upper-case hex digits each, zero included. The camera record further down already holds
    // text, which is passed through.
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0xAB};
    std::memcpy(nas.ap[0].mac, mac, 6);
    nas.ap[0].security = 4;
    auto v = Bytes(nas);
    auto found = WifiScanList::Parse(v.data(), v.size(), true);
    ASSERT_EQ(found.size(), 32u);
    EXPECT_EQ(found[0].ssid, "Home");
    EXPECT_EQ(found[0].mac, "00:11:22:33:44:AB");
    EXPECT_EQ(found[0].security, 4);
    // A short record: only the entries it holds.
    found = WifiScanList::Parse(v.data(), 4 + 2 * sizeof(NasWifiScanEntry) + 10, true);
    EXPECT_EQ(found.size(), 2u);

    DarvelWifiScanRecord cam{};
    cam.count = 1;
    // With no terminator the name has to end at the field's size; a plain C string read would run
    // on into the bytes behind it.
    std::memset(cam.entries[0].ssid, 'x', sizeof cam.entries[0].ssid);  // no terminator
    std::strcpy(cam.entries[0].mac, "AA:BB");
    v = Bytes(cam);
    found = WifiScanList::Parse(v.data(), v.size(), false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ssid.size(), sizeof cam.entries[0].ssid);
    EXPECT_EQ(found[0].mac, "AA:BB");
    // A negative count must give an empty list. Converted to unsigned without a check, it would
    // turn into a huge number of entries.
    cam.count = -3;
    // Bytes made a copy, so the vector has to be rebuilt for the new count to reach the parser.
    v = Bytes(cam);
    EXPECT_TRUE(WifiScanList::Parse(v.data(), v.size(), false).empty());
}

}  // namespace
}  // namespace vantor::client
