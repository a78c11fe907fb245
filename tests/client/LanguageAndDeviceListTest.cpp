// Language tables (UTF-16LE blocks) and the device list file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "DebugCapture.h"
#include "TestFolder.h"
#include "client/core/DeviceListFile.h"
#include "client/core/LanguageTables.h"

namespace vantor::client {
namespace {

using test::DebugCapture;
using test::RunCapture;
using test::TestFolder;

// Builds the UTF-16LE bytes of a language file from per-tag item lists (UTF-8 in).
std::string Utf16(const std::u16string& s) {
    std::string out;
    // The low byte goes first whatever the byte order of the host. Units are copied unchecked, so
    // a lone surrogate such as 0xD800 passes through as 00 D8, which the malformed-file cases
    // below depend on.
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// Decodes UTF-8 into UTF-16. The lead byte gives the length and the top bits, and each following
// byte adds six more: "ü" is C3 BC, so 3 shifted by six plus 0x3C gives 0xFC. The input has to be
// well-formed, since nothing is validated.
std::u16string Widen(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c, n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F, n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F, n = 3;
        } else {
            cp = c & 0x07, n = 4;
        }
        for (size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        }
        i += n;
        // Code points above 0xFFFF need a surrogate pair. For U+1F600 the remainder is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Writes a byte order mark and then one block for every tag in table order, with CRLF line ends. A
// tag without items still gets its opening and closing lines. The int in each pair is an index
// into Tags().
std::string LanguageFile(const std::vector<std::pair<int, std::vector<std::string>>>& items) {
    std::u16string text = u"\uFEFF";
    for (int t = 0; t < LanguageTables::kTagCount; ++t) {
        const std::string name = LanguageTables::Tags()[t].name;
        text += Widen("<" + name + ">\r\n");
        // The whole list is searched for each tag, so the caller may give tags in any order, and a
        // tag given twice has both lists in its block.
        for (const auto& [tag, list] : items) {
            if (tag != t) {
                continue;
            }
            for (const std::string& item : list) {
                text += Widen("\t<item>" + item + "</item>\r\n");
            }
        }
        text += Widen("</" + name + ">\r\n");
    }
    return Utf16(text);
}

TEST(LanguageTables, ReadsBlocksByTagWithCapacityAndWidthLimits) {
    const std::string menu40(40, 'm');
    // These numbers must agree with the LangTag names read back below: 3 is DevVideoType, 16
    // DevStatusContent, 29 DevMenu, 31 DevOther and 37 DevParamFillLight. Reordering the table or
    // the enum breaks that pairing.
    const std::string file = LanguageFile({
        {0, {"Vantor Überwachung"}},
        {3, {"HD", "SD", "LD", "extra"}},
        {16, {"Online", "Offline", "Verbindet…"}},
        {29, {menu40, "Gerät", "Nachricht"}},
        // 31 bytes of 'x' then a two-byte character: the cut may not split it.
        {31, {std::string(30, 'x') + "\xC3\xA9" + "tail", "短"}},
        {37, {"😀 light"}},
    });
    LanguageTables lang;
    lang.Parse(file);
    EXPECT_EQ(lang.Text(LangTag::VantorTitle, 0), "Vantor Überwachung");
    EXPECT_EQ(lang.Text(LangTag::DevVideoType, 2), "LD");
    EXPECT_EQ(lang.Text(LangTag::DevVideoType, 3), "");  // beyond capacity 3
    EXPECT_EQ(lang.Text(LangTag::DevStatusContent, 2), "Verbindet…");
    // The 40 letters are cut to the 31 bytes that this tag keeps.
    EXPECT_EQ(lang.Text(LangTag::DevMenu, 0), std::string(31, 'm'));
    EXPECT_EQ(lang.Text(LangTag::DevMenu, 1), "Gerät");
    // The item starts with 30 letters and a two-byte character, 32 bytes in all. A cut at 31 would
    // fall inside that character, so it is dropped whole and 30 bytes remain.
    EXPECT_EQ(lang.Text(LangTag::DevOther, 0), std::string(30, 'x'));
    EXPECT_EQ(lang.Text(LangTag::DevOther, 1), "短");
    // The surrogate pair in the file has to come back as one four-byte UTF-8 character.
    EXPECT_EQ(lang.Text(LangTag::DevParamFillLight, 0), "😀 light");
    // An empty block and an index far past the capacity both read as empty text, so callers need
    // no range check of their own.
    EXPECT_EQ(lang.Text(LangTag::DevNotify, 0), "");
    EXPECT_EQ(lang.Text(LangTag::DevNotify, 99), "");
}

TEST(LanguageTables, FileChoiceByIndex) {
    TestFolder dir;
    dir.Write("ipc_ESP.xml", LanguageFile({{0, {"Vantor ES"}}}));
    // Two indexes, 7 and 9, lead to the same Spanish file.
    for (int index : {7, 9}) {
        LanguageTables lang;
        EXPECT_TRUE(lang.Load(dir.path(), index));
        EXPECT_EQ(lang.Text(LangTag::VantorTitle, 0), "Vantor ES");
    }
    LanguageTables lang;
    // After failed loads the table still answers, with empty text.
    EXPECT_FALSE(lang.Load(dir.path(), 10));
    EXPECT_FALSE(lang.Load(dir.path(), -1));
    EXPECT_FALSE(lang.Load(dir.path(), 1));  // no file
    EXPECT_EQ(lang.Text(LangTag::VantorTitle, 0), "");
}

TEST(LanguageTables, MalformedFilesNeverOverrun) {
    const std::string good = LanguageFile({{0, {"T"}}, {1, {"a", "b"}}});
    const std::string cases[] = {
        "",
        std::string("\x01", 1),                           // odd length
        Utf16(u"<VantorTitle>\r\n\t<item>T</item>\r\n"),  // no closing line
        Utf16(u"<VantorTitle>\r\nshort\r\n</VantorTitle>\r\n"),
        Utf16(u"<VantorTitle>\r\n\t<item>\xD800</item>\r\n</VantorTitle>\r\n"),
        good.substr(0, good.size() / 2),
        std::string(5000, '\0'),
    };
    // Each input gets a fresh table, so texts from one case cannot hide what another leaves
    // behind.
    for (const std::string& c : cases) {
        LanguageTables lang;
        lang.Parse(c);
        // Visits every slot of every tag, not only the ones the input names, because a bad length
        // could spill into a neighbour. Each text must stay strictly shorter than its width.
        for (int t = 0; t < LanguageTables::kTagCount; ++t) {
            for (int e = 0; e < LanguageTables::Tags()[t].capacity; ++e) {
                EXPECT_LT(lang.Text(static_cast<LangTag>(t), e).size(),
                          LanguageTables::Tags()[t].width_bytes);
            }
        }
    }
    LanguageTables lang;
    // A lone high surrogate becomes U+FFFD, the bytes EF BF BD, and the text after it survives.
    // The x also ends the hex escape, as it is not a hex digit.
    lang.Parse(Utf16(u"<VantorTitle>\r\n\t<item>\xD800x</item>\r\n</VantorTitle>\r\n"));
    EXPECT_EQ(lang.Text(LangTag::VantorTitle, 0), "\xEF\xBF\xBDx");
}

// This is the exact output of Format, tabs and line ends included, so a change to the layout or
// element order has to be made here too. It covers an escaped ampersand, a negative video mode and
// the highest port.
const char kDeviceListExample[] =
    "<?xml version=\"1.0\"?>\n<Devices>\n\t<Device>\n\t\t<Name>Front door</Name>\n"
    "\t\t<IP>192.168.1.20</IP>\n\t\t<Port>81</Port>\n\t\t<Username>admin</Username>\n"
    "\t\t<Pwd>pa&amp;ss</Pwd>\n\t\t<VideoMode>-1</VideoMode>\n\t\t<P2P>1</P2P>\n"
    "\t\t<ID>VSTC123456ABCDE</ID>\n\t\t<Type>0</Type>\n\t</Device>\n\t<Device>\n"
    "\t\t<Name>Recorder</Name>\n\t\t<IP>10.0.0.5</IP>\n\t\t<Port>65535</Port>\n"
    "\t\t<Username>u</Username>\n\t\t<Pwd>p</Pwd>\n\t\t<VideoMode>2</VideoMode>\n"
    "\t\t<P2P>0</P2P>\n\t\t<ID>NAS0001</ID>\n\t\t<Type>1</Type>\n\t</Device>\n</Devices>\n";

TEST(DeviceListFile, RoundTripsTheExampleReadableByAnotherParser) {
    std::vector<DeviceListEntry> list;
    ASSERT_TRUE(DeviceListFile::Parse(kDeviceListExample, &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].identity.name, "Front door");
    EXPECT_STREQ(list[0].identity.password, "pa&ss");
    EXPECT_EQ(list[0].identity.port, 81);
    EXPECT_EQ(list[0].identity.video_mode, -1);
    EXPECT_EQ(list[0].identity.connection_mode, 1);
    // The file has no element for the key, so a parsed entry has 0.
    EXPECT_EQ(list[0].identity.key, 0u);
    EXPECT_EQ(list[1].kind, kKindRecorder);
    EXPECT_EQ(list[1].identity.port, 65535);
    // Compared byte for byte, so parsing and formatting together must lose nothing.
    EXPECT_EQ(DeviceListFile::Format(list), kDeviceListExample);

    TestFolder dir;
    ASSERT_TRUE(DeviceListFile::Save(dir.File("camera.xml"), list));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("camera.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // device passwords inside
    // Python's own XML parser prints the children of each device in file order, joined by bars.
    // That checks the escaping and the element order without relying on Parse. The test needs
    // python3 on the path.
    const std::string peer = RunCapture(
        "python3 -c \"import xml.etree.ElementTree as E,sys;"
        "r=E.parse(sys.argv[1]).getroot();"
        "[print('|'.join(c.text or '' for c in d)) for d in r.findall('Device')]\" " +
        dir.File("camera.xml"));
    EXPECT_EQ(peer,
              "Front door|192.168.1.20|81|admin|pa&ss|-1|1|VSTC123456ABCDE|0\n"
              "Recorder|10.0.0.5|65535|u|p|2|0|NAS0001|1\n");
}

// A P2P device's pinned certificate fingerprint: kept in the one form the transport pins,
// written only for a device that has one (the example above round-trips without any), and a
// malformed one in a hand-edited file is no pin rather than a device that never connects.
TEST(DeviceListFile, KeepsAPinnedFingerprintAndDropsAMalformedOne) {
    const std::string hex(64, 'a');
    // Builds 32 upper-case pairs joined by colons. Parsing must turn this, with the spaces around
    // it, into the 64 lower-case digits of hex.
    std::string colons;
    for (int i = 0; i < 32; ++i) {
        colons += std::string(i ? ":" : "") + "AA";
    }
    // The second device has only 63 digits, one short, so its fingerprint is dropped while the
    // device itself stays in the list.
    const std::string xml =
        "<Devices><Device><Name>pinned</Name><P2P>1</P2P><ID>VSIM1</ID>"
        "<Type>0</Type><Fingerprint> " +
        colons +
        " </Fingerprint></Device>"
        "<Device><Name>garbled</Name><P2P>1</P2P><ID>VSIM2</ID><Type>0</Type>"
        "<Fingerprint>" +
        hex.substr(1) +
        "</Fingerprint></Device>"
        "<Device><Name>none</Name><P2P>1</P2P><ID>VSIM3</ID><Type>0</Type>"
        "</Device></Devices>";
    std::vector<DeviceListEntry> list;
    ASSERT_TRUE(DeviceListFile::Parse(xml, &list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[0].identity.fingerprint), hex);
    EXPECT_EQ(std::string(list[1].identity.fingerprint), "");
    EXPECT_EQ(std::string(list[2].identity.fingerprint), "");
    const std::string written = DeviceListFile::Format(list);
    // Equal first and last positions mean at most one occurrence, and they are also equal when
    // there is none. The next check is what proves that the element was written.
    EXPECT_EQ(written.find("<Fingerprint>"), written.rfind("<Fingerprint>"))
        << "only the pinned device has the element";
    EXPECT_NE(written.find("<Fingerprint>" + hex + "</Fingerprint>"), std::string::npos);
    std::vector<DeviceListEntry> again;
    ASSERT_TRUE(DeviceListFile::Parse(written, &again));
    ASSERT_EQ(again.size(), 3u);
    // A second pass must change nothing: the normalized form is itself accepted, and devices
    // without a pin stay without one.
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(std::string(again[i].identity.fingerprint),
                  std::string(list[i].identity.fingerprint));
        EXPECT_EQ(std::string(again[i].identity.device_id),
                  std::string(list[i].identity.device_id));
    }
}

// Types 2, 5 and 3 are accepted, while 7, a missing type and an empty one drop the device, so
// three of the six remain. Long texts are cut and do not cost the device its place.
TEST(DeviceListFile, SkipsBadTypesAndBoundsLongTexts) {
    const std::string long_name = std::string(46, 'n') + "\xC3\xA9";  // 48 bytes: too long
    const std::string xml =
        "<Devices><Device><Name>a</Name><Type>2</Type></Device>"
        "<Device><Name>b</Name><Type>7</Type></Device>"
        "<Device><Name>c</Name></Device>"
        "<Device><Name>d</Name><Type></Type></Device>"
        "<Device><Name>" +
        std::string(47, 'e') +
        "</Name><Type>5</Type></Device>"
        "<Device><Name>" +
        long_name +
        "</Name><Port>70000</Port>"
        "<ID>" +
        std::string(40, 'i') +
        "</ID><Type>3</Type></Device>"
        "</Devices>";
    std::vector<DeviceListEntry> list;
    ASSERT_TRUE(DeviceListFile::Parse(xml, &list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].identity.name, "a");
    // Missing elements fall back to defaults: port 0 and a direct connection.
    EXPECT_EQ(list[0].identity.port, 0);
    EXPECT_EQ(list[0].identity.connection_mode, kConnectDirect);
    // 47 bytes fit the name exactly. The 48-byte name below would be cut inside its last
    // character, so it keeps 46.
    EXPECT_EQ(std::string(list[1].identity.name), std::string(47, 'e'));
    EXPECT_EQ(std::string(list[2].identity.name), std::string(46, 'n'));
    // Only the low 16 bits of the port are kept, so 70000 becomes 4464.
    EXPECT_EQ(list[2].identity.port, 70000 & 0xFFFF);
    EXPECT_EQ(std::string(list[2].identity.device_id), std::string(31, 'i'));
}

TEST(DeviceListFile, BrokenFilesGiveNoDevices) {
    struct Case {
        const char* xml;
        const char* trace;
    };
    // The first text is not well-formed XML; the second is, but has the wrong root. Each has its
    // own trace message.
    const Case cases[] = {
        {"<Devices><Device>", "load camera.xml failed.Msg:"},
        {"<Cameras><Device><Type>0</Type></Device></Cameras>",
         "read camera.xml file error,no found root node."},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps the message of one from satisfying the check of the next.
        DebugCapture trace;
        std::vector<DeviceListEntry> list;
        EXPECT_FALSE(DeviceListFile::Parse(c.xml, &list));
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(trace.Contains(c.trace));
    }
    TestFolder dir;
    std::vector<DeviceListEntry> list;
    // A file that does not exist also gives false and an empty list.
    EXPECT_FALSE(DeviceListFile::Load(dir.File("camera.xml"), &list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vantor::client
