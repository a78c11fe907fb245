// The rules of the device management and system settings dialogs, without a display.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "client/core/DeviceFingerprint.h"
#include "client/core/TextField.h"
#include "client/manage/DeviceForm.h"
#include "client/manage/FreeSpace.h"
#include "client/manage/SearchAnswer.h"
#include "client/manage/SearchResults.h"
#include "client/manage/SystemInfoText.h"
#include "client/manage/SystemSetForm.h"

namespace vantor::client {
namespace {

// A reply payload as a device sends it: texts in their fields, the rest zero.
std::string Payload(const std::string& address, uint16_t port, const std::string& id,
                    const std::string& name, uint8_t kind) {
    // The zero fill ends every text shorter than its field. The address starts at byte 0, the port
    // at 86, the ID at 88, the name at 120, and the kind is byte 306. Longer texts are cut to the
    // field's width so they cannot spill into the next one.
    std::string p(320, '\0');
    std::memcpy(&p[0], address.data(), std::min<size_t>(address.size(), 86));
    // The port goes low byte first: 8082 is 0x1F92, so byte 86 holds 0x92 and byte 87 holds 0x1F.
    p[86] = static_cast<char>(port & 0xFF);
    p[87] = static_cast<char>(port >> 8);
    std::memcpy(&p[88], id.data(), std::min<size_t>(id.size(), 32));
    std::memcpy(&p[120], name.data(), std::min<size_t>(name.size(), 186));
    p[306] = static_cast<char>(kind);
    return p;
}

TEST(SearchAnswerTest, ReadsEveryFieldAndKindText) {
    const std::string p = Payload("127.0.0.12", 8082, "VSIM000006SIMAA", "Porch", 4);
    SearchAnswer a;
    ASSERT_TRUE(SearchAnswer::Parse(p.data(), p.size(), &a));
    EXPECT_EQ(a.address, "127.0.0.12");
    EXPECT_EQ(a.port, 8082);
    EXPECT_EQ(a.device_id, "VSIM000006SIMAA");
    EXPECT_EQ(a.name, "Porch");
    EXPECT_EQ(a.kind, 4);
    // The answer carries plain numbers; the row made by Add holds them as display text, so kind 4
    // becomes "door_bell" and port 8082 becomes "8082".
    SearchResults r;
    ASSERT_TRUE(r.Add(a));
    EXPECT_EQ(r.at(0).kind_text, "door_bell");
    EXPECT_EQ(r.at(0).port, "8082");
}

TEST(SearchAnswerTest, UnterminatedFieldsStopAtTheirOwnWidth) {
    // Every byte set: each text must end at its field, never run into the next one.
    std::string p(320, 'A');
    // Both port bytes are set by hand, since two bytes of 'A' would read as 0x4141. Low byte
    // first, 0x51 and 0x00 give 0x51, which is 81.
    p[86] = 0x51;
    p[87] = 0x00;
    // Each text field gets its own letter, so a read that runs past its end shows up as a foreign
    // letter as well as a wrong length.
    std::memset(&p[88], 'I', 32);
    std::memset(&p[120], 'N', 186);
    p[306] = 9;
    SearchAnswer a;
    ASSERT_TRUE(SearchAnswer::Parse(p.data(), p.size(), &a));
    EXPECT_EQ(a.address, std::string(86, 'A'));
    EXPECT_EQ(a.port, 0x51);
    EXPECT_EQ(a.device_id, std::string(32, 'I'));
    EXPECT_EQ(a.name, std::string(186, 'N'));
    SearchResults r;
    ASSERT_TRUE(r.Add(a));
    EXPECT_EQ(r.at(0).kind_text, "");  // a kind outside 0-5 leaves the column empty
}

TEST(SearchAnswerTest, RefusesShortOrAddresslessReplies) {
    const std::string p = Payload("10.0.0.1", 81, "X", "Y", 0);
    SearchAnswer a;
    // The buffer itself is complete; only the size passed in is one byte short. Parse must
    // therefore judge by that size and refuse before reading the fields.
    EXPECT_FALSE(SearchAnswer::Parse(p.data(), SearchAnswer::kPayloadMinBytes - 1, &a));
    EXPECT_FALSE(SearchAnswer::Parse(nullptr, 400, &a));
    // Blanks alone count as no address. The port, ID and name are the same as above, so the
    // address is the only reason for the refusal.
    const std::string blank = Payload("   ", 81, "X", "Y", 0);
    EXPECT_FALSE(SearchAnswer::Parse(blank.data(), blank.size(), &a));
}

TEST(SearchResultsTest, OneRowPerDeviceIdWhateverTheAddress) {
    // P2P-only devices answer with a shared placeholder address and port 0: each still gets
    // its row. The same ID from another address (a second interface) is the same device.
    SearchResults r;
    // One answer object serves all rows, so Parse has to replace every field. An ID left over from
    // the fourth row would make the fifth, which has none, look like a known device, and it would
    // not be added.
    SearchAnswer a;
    const struct {
        const char* address;
        uint16_t port;
        const char* id;
        bool added;
    } kAnswers[] = {
        {"127.0.0.1", 0, "VSIM000001SIMAA", true},
        {"127.0.0.1", 0, "VSIM000003SIMAA", true},   // same address, another device
        {"127.0.0.1 ", 0, "VSIM000005SIMAA", true},  // trailing blank: still the address
        {"192.168.1.10", 81, "VSIM000001SIMAA", false},
        {"192.168.1.11", 81, "", true},  // no ID: keyed by address and port
        {"192.168.1.11", 81, "", false},
        {"192.168.1.11", 82, "", true},
    };
    for (const auto& c : kAnswers) {
        const std::string p = Payload(c.address, c.port, c.id, "Cam", 1);
        ASSERT_TRUE(SearchAnswer::Parse(p.data(), p.size(), &a));
        EXPECT_EQ(r.Add(a), c.added) << c.address << " " << c.id;
    }
    // Three rows come from the three IDs and two from the answers without an ID, which differ only
    // in port (81 and 82).
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r.at(2).address, "127.0.0.1");
    EXPECT_EQ(r.at(1).kind_text, "wvr");
    EXPECT_EQ(r.at(1).kind, 1);
    // NewRows returns the positions of the rows not marked as known, in list order. Marking
    // position 1 leaves 0, 2, 3 and 4.
    r.MarkKnown(1, true);
    EXPECT_EQ(r.NewRows(), (std::vector<size_t>{0, 2, 3, 4}));
    // Bounded: a flood of distinct answers stops at the limit.
    for (size_t i = 0; i < SearchResults::kMaxRows + 10; ++i) {
        // A fresh ID each time means no answer is dropped as a duplicate. With five rows already
        // present, the list would end at kMaxRows + 15 if Add did not stop at the limit.
        a.device_id = "F" + std::to_string(i);
        r.Add(a);
    }
    EXPECT_EQ(r.size(), SearchResults::kMaxRows);
}

// One line of a validation table: the label printed on failure, the form to check, and the problem
// Validate must report for it.
struct FormCase {
    const char* what;
    DeviceForm form;
    DeviceForm::Problem expected;
};

// Builds a form that passes validation when host and port are good, so a test can spoil one field
// at a time. It has to switch p2p off, because a new form starts with it on.
DeviceForm Direct(const std::string& host, const std::string& port) {
    DeviceForm f;
    f.name = "Cam";
    f.user = "admin";
    f.p2p = false;
    f.host = host;
    f.port_text = port;
    return f;
}

// Leaves p2p at its default, on which the P2P cases rely, and sets no host, since a P2P form is
// valid without one.
DeviceForm P2p(const std::string& id, const std::string& port) {
    DeviceForm f;
    f.name = "Cam";
    f.user = "admin";
    f.device_id = id;
    f.port_text = port;
    return f;
}

// Takes the form by value, so the caller's form stays as it was and the changed copy can go
// straight into a table.
DeviceForm WithPin(DeviceForm f, const std::string& fingerprint) {
    f.fingerprint = fingerprint;
    return f;
}

// The forms a device's label or a tool prints one SHA-256 fingerprint in.
const std::string kPinHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The same 32 bytes as kPinHex in upper case, with a colon between bytes: 64 digits and 31 colons,
// 95 characters in all.
const std::string kPinColons =
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
    "EE:FF";

TEST(DeviceFingerprintTest, TakesTheLabelsFormsAndRefusesTheRest) {
    const struct {
        const char* what;
        std::string text;
        bool ok;
        std::string stored;
    } cases[] = {
        {"lower-case hex", kPinHex, true, kPinHex},
        {"upper case with colons", kPinColons, true, kPinHex},
        {"groups of four with spaces",
         "0011 2233 4455 6677 8899 aabb ccdd eeff 0011 2233 4455 "
         "6677 8899 aabb ccdd eeff",
         true, kPinHex},
        {"empty: no fingerprint", "", true, ""},
        {"only separators: no fingerprint", " : ", true, ""},
        {"one digit short", kPinHex.substr(1), false, ""},
        {"one digit too many", kPinHex + "0", false, ""},
        {"a letter beyond f", kPinHex.substr(1) + "g", false, ""},
        {"a dash between groups", "0011-" + kPinHex.substr(4), false, ""},
        {"a byte of UTF-8", "\xC3\xA9" + kPinHex.substr(1), false, ""},
        {"longer than any label", std::string(300, ' ') + kPinHex, false, ""},
    };
    // The near misses keep the rest intact. Dropping one digit and adding "g" still gives 64
    // characters, so the length cannot be what refuses it; the 300 blanks precede a good
    // fingerprint, so there only the length can.
    for (const auto& c : cases) {
        // The marker tells a refusal that leaves the output alone from one that clears it. It also
        // shows that an accepted empty text really writes an empty result.
        std::string out = "untouched";
        EXPECT_EQ(DeviceFingerprint::Normalise(c.text, &out), c.ok) << c.what;
        EXPECT_EQ(out, c.ok ? c.stored : "untouched") << c.what;
    }
}

// Follows one fingerprint all the way: reply bytes, parsed answer, search row, form, stored
// identity, and back to the form the edit dialog shows.
TEST(DeviceFormTest, AFoundFingerprintIsStoredPinnedAndShownBack) {
    std::string p = Payload("127.0.0.1", 0, "VSIM000001SIMAA", "Yard", 0);
    // Makes the payload end exactly where the fingerprint field ends, so the field is complete but
    // has no terminator behind it.
    p.resize(SearchAnswer::kFingerprintOffset + SearchAnswer::kFingerprintChars, '\0');
    std::string upper = kPinHex;
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF. Sending upper case and expecting lower case proves that Parse normalises
        // the text.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::memcpy(&p[SearchAnswer::kFingerprintOffset], upper.data(), upper.size());
    SearchAnswer a;
    ASSERT_TRUE(SearchAnswer::Parse(p.data(), p.size(), &a));
    EXPECT_EQ(a.fingerprint, kPinHex);
    SearchResults r;
    ASSERT_TRUE(r.Add(a));
    const DeviceForm f = DeviceForm::FromSearchRow(r.at(0));
    ASSERT_EQ(f.Validate(), DeviceForm::Problem::kNone);
    const DeviceIdentity id = f.ToIdentity(1);
    EXPECT_EQ(FieldText(id.fingerprint), kPinHex);
    EXPECT_EQ(DeviceForm::FromIdentity(id, kKindCamera).fingerprint, kPinHex);
    // Older devices send no field (zeros), a garbled one is no pin, and a reader given only
    // the fixed fields sees none.
    for (const std::string& field : {std::string(64, '\0'), std::string(63, 'a') + "z"}) {
        std::memcpy(&p[SearchAnswer::kFingerprintOffset], field.data(), field.size());
        // A bad fingerprint does not spoil the reply: Parse still succeeds. As the answer object
        // is reused, the good fingerprint from before must also be cleared, or the device would be
        // pinned to a stale value.
        ASSERT_TRUE(SearchAnswer::Parse(p.data(), p.size(), &a));
        EXPECT_EQ(a.fingerprint, "");
    }
    // Puts a good fingerprint back into the buffer, so the empty result below can only come from
    // the shorter size passed to Parse.
    std::memcpy(&p[SearchAnswer::kFingerprintOffset], kPinHex.data(), kPinHex.size());
    ASSERT_TRUE(SearchAnswer::Parse(p.data(), SearchAnswer::kPayloadMinBytes, &a));
    EXPECT_EQ(a.fingerprint, "");
    // A direct device is never pinned, whatever the field held.
    DeviceForm direct = WithPin(Direct("10.0.0.2", "81"), kPinHex);
    EXPECT_EQ(FieldText(direct.ToIdentity(1).fingerprint), "");
}

TEST(DeviceFormTest, ChecksInOrder) {
    // Both forms are valid until one field is cleared, so the reported problem can only come from
    // that field.
    DeviceForm no_name = P2p("VSIM1", "81");
    no_name.name.clear();
    DeviceForm no_user = Direct("10.0.0.2", "81");
    no_user.user.clear();
    // The cases sit on the edges. Ports 0 and 65535 are refused while 65534 passes; a host may
    // have 63 bytes but not 64, and an ID of 32 bytes is already too long. A P2P form skips the
    // port check and a direct one skips the fingerprint check.
    const FormCase cases[] = {
        {"direct, port 0", Direct("10.0.0.2", "0"), DeviceForm::Problem::kPortRange},
        {"direct, port 65535", Direct("10.0.0.2", "65535"), DeviceForm::Problem::kPortRange},
        {"direct, port text", Direct("10.0.0.2", "8o"), DeviceForm::Problem::kPortRange},
        {"direct, port sign", Direct("10.0.0.2", "-81"), DeviceForm::Problem::kPortRange},
        {"direct, huge port", Direct("10.0.0.2", "99999999999"), DeviceForm::Problem::kPortRange},
        {"direct, 65534", Direct("10.0.0.2", "65534"), DeviceForm::Problem::kNone},
        {"P2P ignores a bad port", P2p("VSIM1", "abc"), DeviceForm::Problem::kNone},
        {"P2P ignores port 0", P2p("VSIM1", "0"), DeviceForm::Problem::kNone},
        {"no name", no_name, DeviceForm::Problem::kNameOrUserEmpty},
        {"no user", no_user, DeviceForm::Problem::kNameOrUserEmpty},
        {"P2P without ID", P2p("", "81"), DeviceForm::Problem::kIdEmpty},
        {"direct without host", Direct("", "81"), DeviceForm::Problem::kHostEmpty},
        {"host of 63 bytes", Direct(std::string(63, 'h'), "81"), DeviceForm::Problem::kNone},
        {"host of 64 bytes", Direct(std::string(64, 'h'), "81"), DeviceForm::Problem::kHostTooLong},
        {"ID of 32 bytes", P2p(std::string(32, 'I'), "81"), DeviceForm::Problem::kIdTooLong},
        {"P2P, fingerprint of 63 digits", WithPin(P2p("VSIM1", "81"), std::string(63, 'a')),
         DeviceForm::Problem::kFingerprintMalformed},
        {"P2P, fingerprint not hex", WithPin(P2p("VSIM1", "81"), std::string(63, 'a') + "g"),
         DeviceForm::Problem::kFingerprintMalformed},
        {"P2P, fingerprint with colons", WithPin(P2p("VSIM1", "81"), kPinColons),
         DeviceForm::Problem::kNone},
        {"direct ignores the fingerprint", WithPin(Direct("10.0.0.2", "81"), "junk"),
         DeviceForm::Problem::kNone},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(c.form.Validate(), c.expected) << c.what;
    }
}

TEST(DeviceFormTest, FoundRowBecomesTheDeviceOfItsKind) {
    // The values are name, address, port, ID and kind text, in that order. Members not listed, the
    // fingerprint among them, keep their defaults.
    const SearchResults::Row row{"Front door", "127.0.0.14", "0", "XBELL00004SIMAA", "door_bell"};
    DeviceForm f = DeviceForm::FromSearchRow(row);
    // A search row has no user name, so the form supplies one; left empty, Validate would answer
    // kNameOrUserEmpty.
    EXPECT_EQ(f.user, "admin");
    EXPECT_TRUE(f.p2p);
    EXPECT_EQ(f.video_mode, kVideoModeAuto) << "a found device follows its pane's size";
    EXPECT_EQ(f.Validate(), DeviceForm::Problem::kNone);  // a P2P row without a port is fine
    EXPECT_EQ(DeviceForm::KindFromText(f.kind_text), kKindDoorBell);
    const DeviceIdentity id = f.ToIdentity(42);
    EXPECT_EQ(id.key, 42u);
    EXPECT_EQ(id.port, 80);  // a 0 becomes 80
    EXPECT_EQ(id.connection_mode, kConnectP2p);
    EXPECT_EQ(FieldText(id.device_id), "XBELL00004SIMAA");
    // And back: the edit dialog shows what was stored.
    const DeviceForm back = DeviceForm::FromIdentity(id, kKindDoorBell);
    EXPECT_EQ(back.name, "Front door");
    // The trip is not an exact mirror: the row's port "0" was stored as 80, and the stored value
    // is what comes back.
    EXPECT_EQ(back.port_text, "80");
    EXPECT_EQ(back.kind_text, "door_bell");
    for (const auto& [text, kind] : std::vector<std::pair<std::string, int>>{
             {"wvr", 1}, {"switch", 2}, {"alram_ipc", 3}, {"no_ptz_ipc", 5}, {"ipc", 0}, {"", 0}}) {
        EXPECT_EQ(DeviceForm::KindFromText(text), kind) << text;
    }
}

TEST(DeviceFormTest, LongNameIsCutAtACharacterBoundary) {
    DeviceForm f = P2p("VSIM1", "81");
    f.name.clear();
    // Twenty characters of three bytes make 60 bytes, more than the name field can hold.
    for (int i = 0; i < 20; ++i) {
        f.name += "\xE5\xAE\xA2";  // a three-byte character
    }
    const DeviceIdentity id = f.ToIdentity(0);
    const std::string stored = FieldText(id.name);
    // A plain cut at 47 bytes would keep 15 characters and two bytes of the next, which is not
    // valid UTF-8. Cutting back to the last whole character gives 45.
    EXPECT_EQ(stored.size(), 45u);  // 15 whole characters fit in 47 bytes
}

TEST(SystemSetFormTest, NumbersAreCheckedNamingTheField) {
    using P = SystemSetForm::Check::Problem;
    // The three texts as typed, the problem expected, and which field is to be named as the
    // culprit.
    struct Case {
        const char* file;
        const char* time;
        const char* reserve;
        P problem;
        int field;
    };
    // Blanks around a number are accepted. The time runs from 5 to 120, with 4 and 121 just
    // outside; the file length is refused at 99 and the reserve at 199. Text with anything but
    // digits in it is kNotNumber, not kOutOfRange.
    const Case cases[] = {
        {"200", "5", "200", P::kNone, -1},
        {" 1000 ", "120", "200", P::kNone, -1},
        {"abc", "5", "200", P::kNotNumber, SystemSetForm::kFileLen},
        {"", "5", "200", P::kNotNumber, SystemSetForm::kFileLen},
        {"200", "4", "200", P::kOutOfRange, SystemSetForm::kTimeLen},
        {"200", "121", "200", P::kOutOfRange, SystemSetForm::kTimeLen},
        {"200", "5x", "200", P::kNotNumber, SystemSetForm::kTimeLen},
        {"99", "5", "200", P::kOutOfRange, SystemSetForm::kFileLen},
        {"200", "5", "199", P::kOutOfRange, SystemSetForm::kReserve},
        // Would overflow a 32-bit value and read as something else: refused, not 0.
        {"200", "5", "99999999999999999999", P::kNotNumber, SystemSetForm::kReserve},
        {"200", "5", "-300", P::kNotNumber, SystemSetForm::kReserve},
    };
    for (const Case& c : cases) {
        SystemSetForm f;
        f.file_len = c.file;
        f.time_len = c.time;
        f.reserve = c.reserve;
        // With no way to measure free space, Validate checks the numbers alone, so the result does
        // not depend on the disk of the machine running the test.
        const SystemSetForm::Check check = f.Validate(nullptr);
        EXPECT_EQ(check.problem, c.problem) << c.file << " " << c.time << " " << c.reserve;
        // The field means something only when there is a problem, so the -1 of the good rows is
        // never compared.
        if (c.problem != P::kNone) {
            EXPECT_EQ(check.field, c.field) << c.file << " " << c.time << " " << c.reserve;
        }
    }
}

TEST(SystemSetFormTest, FreeSpaceRuleUsesTheRecordFolder) {
    SystemSetForm f;
    f.file_len = "200";
    f.time_len = "5";
    f.reserve = "500";
    f.rec_folder = "/rec";
    std::string asked;
    auto free = [&asked](uint64_t mib) {
        return [&asked, mib](const std::string& folder) -> std::optional<uint64_t> {
            asked = folder;
            return mib;
        };
    };
    // The reserve is 500 MiB: 499 free is refused, and exactly 500 is enough.
    EXPECT_EQ(f.Validate(free(499)).problem, SystemSetForm::Check::Problem::kNoSpace);
    EXPECT_EQ(asked, "/rec");
    EXPECT_TRUE(f.Validate(free(500)).ok());
    // Unmeasurable: accepted, recording reports its own failure.
    EXPECT_TRUE(f.Validate([](const std::string&) { return std::optional<uint64_t>(); }).ok());
}

TEST(SystemSetFormTest, RoundTripThroughTheSettingsRecord) {
    SystemSettings s;
    // The record holds two backslashes here, as C++ halves the four in the literal. The form shows
    // one, and ApplyTo doubles it again when saving.
    s.pic_path = "C:\\\\pic";
    s.rec_path = "/media/rec";
    s.init_split_screen = 12;  // not offered: shows "1", saved as 1
    s.language = 3;            // not offered: none selected, saved as 1
    s.rec_file_len = "300";
    s.rec_time_len = "10";
    s.rec_reserve_space = "250";
    s.auto_start_video = 1;
    // The list passed in contains 4 but not 3, which is why language 3 ends up as -1 here while 4
    // is kept further down.
    const SystemSetForm f = SystemSetForm::FromSettings(s, {0, 1, 4});
    EXPECT_EQ(f.pic_folder, "C:\\pic");
    EXPECT_EQ(f.pane_index, 0);
    EXPECT_EQ(f.language, -1);
    // Starts from the original record, with 12 and 3 still in it, so the 1s expected below must
    // have been written by ApplyTo.
    SystemSettings out = s;
    f.ApplyTo(&out);
    EXPECT_EQ(out.pic_path, "C:\\\\pic");
    EXPECT_EQ(out.init_split_screen, 1);
    EXPECT_EQ(out.language, 1);
    EXPECT_EQ(out.rec_file_len, "300");
    EXPECT_EQ(out.auto_start_video, 1);
    SystemSetForm g = f;
    // The index counts the choices, not the panes: index 0 is saved as 1 and index 7 as 64.
    g.pane_index = 7;
    g.language = 4;
    // Validate accepts blanks around a number, so ApplyTo has to strip them before the text
    // reaches the settings.
    g.file_len = " 400 ";
    g.ApplyTo(&out);
    EXPECT_EQ(out.init_split_screen, 64);
    EXPECT_EQ(out.language, 4);
    EXPECT_EQ(out.rec_file_len, "400");
}

TEST(FreeSpaceTest, MeasuresTheNearestExistingParent) {
    test::TestFolder dir;
    // None of the three lower levels exists, so the search climbs back to the test folder. A
    // folder that does exist, as on the next line, is returned itself.
    EXPECT_EQ(FreeSpace::NearestExisting(dir.path() + "/not/yet/there"), dir.path());
    EXPECT_EQ(FreeSpace::NearestExisting(dir.path()), dir.path());
    // A relative folder lies in the data folder; a drive-letter default too.
    const auto relative = FreeSpace::MiB("rec/later", dir.path());
    const auto drive = FreeSpace::MiB("C:\\rec", dir.path());
    const auto empty = FreeSpace::MiB("", dir.path());
    // Checked with ASSERT because the values are dereferenced below, and reading an empty optional
    // is undefined.
    ASSERT_TRUE(relative.has_value());
    ASSERT_TRUE(drive.has_value());
    ASSERT_TRUE(empty.has_value());
    // Same file system, so the same order of size (other tests may write meanwhile).
    EXPECT_NEAR(static_cast<double>(*relative), static_cast<double>(*drive), 64.0);
}

TEST(SystemInfoTextTest, VersionBytesMostSignificantFirst) {
    // Each byte is printed in decimal from the top down: 03, 02, 01, 00 gives 3.2.1.0. The next
    // value shows that 0xFF prints as 255, not as a negative number, and that a zero byte in the
    // middle is kept.
    EXPECT_EQ(SystemInfoText::Version(0x03020100u), "3.2.1.0");
    EXPECT_EQ(SystemInfoText::Version(0xFF000A01u), "255.0.10.1");
}

}  // namespace
}  // namespace vantor::client
