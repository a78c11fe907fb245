// sysconfig.xml, setup.lg and user.xml: defaults, round trips, hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DebugCapture.h"
#include "TestFolder.h"
#include "client/core/DataPaths.h"
#include "client/core/PasswordHash.h"
#include "client/core/SystemSettings.h"
#include "client/core/UserAccounts.h"

namespace vantor::client {
namespace {

using test::DebugCapture;
using test::RunCapture;
using test::TestFolder;

// Serves as both the input and the expected output of the round trip, so its exact bytes matter:
// element order, one leading tab per element and a newline after the closing tag. The C++ literal
// C:\\\\pic stands for two real backslashes in the file, and the loader is expected to keep both.
const char kSettingsExample[] =
    "<?xml version=\"1.0\"?>\n<SystemSet>\n\t<PicPath>C:\\\\pic</PicPath>\n"
    "\t<RecPath>/srv/rec</RecPath>\n\t<AlarmPath>/srv/alarm</AlarmPath>\n"
    "\t<VideoMode>1</VideoMode>\n\t<OpenOSDWhenStartVideo>1</OpenOSDWhenStartVideo>\n"
    "\t<RecFileLen>300</RecFileLen>\n\t<RecTimeLen>10</RecTimeLen>\n"
    "\t<RecReserveSpace>500</RecReserveSpace>\n\t<RecRover>1</RecRover>\n"
    "\t<InitSplitScreen>9</InitSplitScreen>\n\t<Language>5</Language>\n"
    "\t<AutoStartVideo>1</AutoStartVideo>\n\t<AutoStartRecord>1</AutoStartRecord>\n"
    "\t<Flag>1</Flag>\n</SystemSet>\n";

TEST(SystemSettingsFile, ReadsEveryElementAndWritesTheSameDocumentBack) {
    TestFolder dir;
    dir.Write("sysconfig.xml", kSettingsExample);
    SystemSettings s;
    ASSERT_TRUE(SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &s));
    EXPECT_EQ(s.pic_path, "C:\\\\pic");
    EXPECT_EQ(s.rec_path, "/srv/rec");
    EXPECT_EQ(s.rec_file_len, "300");
    EXPECT_EQ(s.init_split_screen, 9);
    EXPECT_EQ(s.language, 5);
    EXPECT_EQ(s.auto_start_record, 1);

    ASSERT_TRUE(SystemSettingsFile::Save(dir.File("out.xml"), s));
    EXPECT_EQ(dir.Read("out.xml"), kSettingsExample);

    // An independent XML reader sees the same elements in the same order.
    const std::string names = RunCapture(
        "python3 -c \"import xml.etree.ElementTree as E,sys;"
        "r=E.parse(sys.argv[1]).getroot();print(r.tag+':'+','.join(c.tag+'='+(c.text or '') "
        "for c in r))\" " +
        dir.File("out.xml"));
    // The names come back as tag=text joined by commas, so a wrong order, a lost element or an
    // escaping mistake shows up as a plain text difference. The final newline is the one Python's
    // print adds.
    EXPECT_EQ(names,
              "SystemSet:PicPath=C:\\\\pic,RecPath=/srv/rec,AlarmPath=/srv/alarm,VideoMode=1,"
              "OpenOSDWhenStartVideo=1,RecFileLen=300,RecTimeLen=10,RecReserveSpace=500,"
              "RecRover=1,InitSplitScreen=9,Language=5,AutoStartVideo=1,AutoStartRecord=1,"
              "Flag=1\n");
}

// The second argument of Load is the folder searched for setup.lg. With Flag 1 the Language
// element wins; otherwise the second line of setup.lg supplies the number, and 0 is used when that
// file or its second line is absent. So Flag 0 with Language 3 and "x\n1\n" gives 1.
TEST(SystemSettingsFile, MissingElementsTakeFileDefaultsAndFlagDecidesLanguageSource) {
    struct Case {
        const char* body;
        const char* setup;  // nullptr: no setup.lg
        int language;
    };
    const Case cases[] = {
        {"<Flag>0</Flag><Language>3</Language>", "x\n1\n", 1},
        {"<Flag>1</Flag><Language>3</Language>", "x\n1\n", 3},
        {"<Language>3</Language>", "lang\n7", 7},  // no Flag counts as not 1
        {"<Language>3</Language>", nullptr, 0},
        {"<Language>3</Language>", "only one line", 0},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps a setup.lg from leaking into the next one. Without it the
        // nullptr case would find the 7 of the case before it and not reach 0.
        TestFolder dir;
        dir.Write("sysconfig.xml", std::string("<SystemSet>") + c.body + "</SystemSet>");
        if (c.setup) {
            dir.Write("setup.lg", c.setup);
        }
        SystemSettings s;
        ASSERT_TRUE(SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &s));
        EXPECT_EQ(s.language, c.language) << c.body;
        // These values apply when the root was found but the elements are absent. They differ from
        // a freshly constructed SystemSettings, whose init_split_screen is 0 and alarm_path is
        // c:\alarmPhoto, as the failed-load test below checks.
        EXPECT_EQ(s.rec_time_len, "5");
        EXPECT_EQ(s.rec_file_len, "200");
        EXPECT_EQ(s.rec_reserve_space, "200");
        EXPECT_EQ(s.init_split_screen, 4);
        EXPECT_EQ(s.alarm_path, "");
    }
}

// A failed Load must leave the caller's struct as constructed. The three cases are no file, XML
// cut off inside a tag, and well-formed XML with the wrong root; the first two share a trace
// message and the third has its own.
TEST(SystemSettingsFile, BrokenOrMissingFilesKeepStartValues) {
    struct Case {
        const char* content;  // nullptr: no file
        const char* trace;
    };
    const Case cases[] = {
        {nullptr, "load config.xml failed.Msg:"},
        {"<SystemSet><PicPath>x</Pic", "load config.xml failed.Msg:"},
        {"<Other><Language>2</Language></Other>",
         "read config.xml file error,not found root node."},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        if (c.content) {
            dir.Write("sysconfig.xml", c.content);
        }
        // A usable setup.lg is present even here, so the comparison with a default SystemSettings
        // also shows that its 6 is not applied after a failed load.
        dir.Write("setup.lg", "x\n6\n");
        // Has to exist before Load runs, because the message is emitted during that call.
        DebugCapture trace;
        SystemSettings s;
        EXPECT_FALSE(SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &s));
        EXPECT_EQ(s, SystemSettings{});
        EXPECT_EQ(s.alarm_path, "c:\\alarmPhoto");
        EXPECT_EQ(s.init_split_screen, 0);
        EXPECT_TRUE(trace.Contains(c.trace)) << c.trace;
    }
}

TEST(SystemSettingsFile, FailedSaveLeavesNoPartialFile) {
    TestFolder dir;
    SystemSettings s;
    DebugCapture trace;
    EXPECT_FALSE(SystemSettingsFile::Save(dir.File("missing/sysconfig.xml"), s));
    EXPECT_TRUE(trace.Contains("save config.xml failed."));
    // A target that cannot be replaced keeps what it is and no temporary file remains.
    ::mkdir(dir.File("sysconfig.xml").c_str(), 0755);
    // A file inside the directory makes it non-empty, so renaming a regular file over it cannot
    // succeed. Reading the content back afterwards proves that the failed save did not clear the
    // directory to make room.
    dir.Write("sysconfig.xml/keep", "old");
    EXPECT_FALSE(SystemSettingsFile::Save(dir.File("sysconfig.xml"), s));
    EXPECT_EQ(dir.Read("sysconfig.xml/keep"), "old");
    EXPECT_EQ(RunCapture("ls " + dir.path()), "sysconfig.xml\n");
}

// Meaning comes from position, not from tag names: user name, user password, administrator name,
// administrator password, remember name, remember password, current right. There is no newline
// after the closing tag, and the saved copy must match that too.
const char kUserExample[] =
    "<UserInfo>\n<item>guest</item>\n<item>g pass</item>\n<item>admin</item>\n"
    "<item>secret</item>\n<item>1</item>\n<item>0</item>\n<item>1</item>\n</UserInfo>";

TEST(UserAccountsFile, RoundTripsTheLineFormatWithPrivateMode) {
    TestFolder dir;
    dir.Write("user.xml", kUserExample);
    UserAccounts a;
    ASSERT_TRUE(UserAccountsFile::Load(dir.File("user.xml"), &a));
    EXPECT_EQ(a.user_name, "guest");
    EXPECT_EQ(a.user_password, "g pass");
    EXPECT_EQ(a.admin_name, "admin");
    EXPECT_EQ(a.admin_password, "secret");
    EXPECT_EQ(a.remember_name, 1);
    EXPECT_EQ(a.remember_password, 0);
    EXPECT_EQ(a.current_right, 1);
    EXPECT_EQ(UserAccountsFile::Format(a), kUserExample);
    // What is saved has the same lines, with the passwords' hashes in place of the passwords.
    ASSERT_TRUE(UserAccountsFile::Save(dir.File("copy.xml"), a));
    const UserAccounts saved = UserAccountsFile::Parse(dir.Read("copy.xml"));
    EXPECT_TRUE(PasswordHash::Verify("g pass", saved.user_password));
    EXPECT_TRUE(PasswordHash::Verify("secret", saved.admin_password));
    UserAccounts plain = saved;
    plain.user_password = a.user_password;
    plain.admin_password = a.admin_password;
    EXPECT_EQ(plain, a);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("copy.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Parse fills fields in line order after the first line and stops at the closing tag or at the end
// of the text. Fields it does not reach keep their start values, and items after the seventh are
// ignored, so the two trailing 9s change nothing.
TEST(UserAccountsFile, ShortLongAndHostileFiles) {
    struct Case {
        std::string text;
        UserAccounts expect;
    };
    UserAccounts three;
    three.user_name = "u";
    three.user_password = "p";
    three.admin_name = "a";
    UserAccounts nine_items = three;
    nine_items.admin_password = "x";
    nine_items.remember_name = 1;
    nine_items.remember_password = 1;
    nine_items.current_right = 0;
    UserAccounts cut;
    // Text fields hold at most 31 bytes, so the 40-character name in the matching case is cut to
    // 31.
    cut.user_name = std::string(31, 'n');
    // Lines may end in CR LF, and the CR must not stick to the values. The bare <> line still
    // takes the second position as an empty password; if it were skipped, the final 1 would land
    // in remember_password and not in current_right.
    UserAccounts crlf;
    crlf.user_name = "w";
    crlf.current_right = 1;
    const Case cases[] = {
        {"", {}},
        {"\n<item>u</item>\n", {}},  // empty first line: nothing read
        {"<UserInfo>\n<item>u</item>\n<item>p</item>\n<item>a</item>", three},  // no close
        {"<UserInfo>\n<item>u</item>\n<item>p</item>\n<item>a</item>\n</UserInfo>\n"
         "<item>late</item>\n",
         three},
        {"<UserInfo>\n<item>u</item>\n<item>p</item>\n<item>a</item>\n<item>x</item>\n"
         "<item>1</item>\n<item>1</item>\n<item>0</item>\n<item>9</item>\n<item>9</item>\n",
         nine_items},
        {"<UserInfo>\n<item>" + std::string(40, 'n') + "</item>\n", cut},
        {"<UserInfo>\r\n<item>w</item>\r\n<>\r\n<item></item>\r\n<item></item>\r\n"
         "<item></item>\r\n<item></item>\r\n<item>1</item>\r\n",
         crlf},
        {"<UserInfo>\n<item>99999999999999999999</item>\n<item></item>\n<item></item>\n"
         "<item></item>\n<item>99999999999999999999</item>\n",
         [] {
             // The same twenty digits appear as a name and as the fifth item. As text they are
             // kept whole; as a number they overflow, and remember_name stays at its start value.
             UserAccounts big;
             big.user_name = "99999999999999999999";
             return big;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserAccountsFile::Parse(c.text), c.expect) << c.text;
    }
}

// Format has to produce one line per value, because a line break inside a value would shift the
// fields after it. The name is therefore cut at its newline, giving "bob", and the administrator
// name behind it still arrives in its own position.
TEST(UserAccountsFile, ValuesCannotInjectLinesOrOverflow) {
    UserAccounts a;
    a.user_name = "bob\n<item>evil";
    // Twenty letters plus six two-byte characters make 32 bytes, one over the limit of 31. Cutting
    // at a character boundary gives 20 + 5 * 2 = 30 and keeps the result valid UTF-8.
    a.admin_name = std::string(20, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const UserAccounts back = UserAccountsFile::Parse(UserAccountsFile::Format(a));
    EXPECT_EQ(back.user_name, "bob");
    EXPECT_EQ(back.admin_name, std::string(20, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(back.admin_name.size(), 30u);  // the sixth é would split at byte 31
}

// MatchLogin returns 0 for the user, 1 for the administrator and -1 for no match. current_right
// uses the same numbers and selects which of the two passwords UnlockMatches compares with.
TEST(UserAccounts, LoginAndUnlockRules) {
    UserAccounts a;
    a.user_name = "guest";
    a.user_password = "pw";
    a.admin_name = "Admin";
    a.admin_password = "root";
    EXPECT_EQ(a.MatchLogin("guest", "pw"), 0);
    EXPECT_EQ(a.MatchLogin("Admin", "root"), 1);
    EXPECT_EQ(a.MatchLogin("admin", "root"), -1);  // case-sensitive
    EXPECT_EQ(a.MatchLogin("guest", "root"), -1);
    // Plain comparison would accept two empty strings against an unset account, so an empty name
    // has to be refused explicitly.
    UserAccounts empty;
    EXPECT_EQ(empty.MatchLogin("", ""), -1);  // no account: nobody logs in
    a.current_right = 0;
    EXPECT_FALSE(a.UnlockMatches("root"));
    EXPECT_TRUE(a.UnlockMatches("pw"));
    a.current_right = 1;
    EXPECT_TRUE(a.UnlockMatches("root"));
}

TEST(DataPaths, JoinsFoldersAndPicksTheDataFolder) {
    EXPECT_EQ(DataPaths::Join("/opt/vantor/", "\\camera.xml"), "/opt/vantor/camera.xml");
    EXPECT_EQ(DataPaths::Join("/a\\\\b", "skin\\skin_default\\x.bmp"),
              "/a/b/skin/skin_default/x.bmp");
    // A drive prefix, in either letter case, is replaced by the data folder. A path that is
    // already absolute is merely tidied: doubled and trailing slashes go, as in /srv//rec/
    // becoming /srv/rec.
    EXPECT_EQ(DataPaths::MapDriveDefault("c:\\alarmPhoto", "/d"), "/d/alarmPhoto");
    EXPECT_EQ(DataPaths::MapDriveDefault("C:\\\\pic", "/d"), "/d/pic");
    EXPECT_EQ(DataPaths::MapDriveDefault("/srv//rec/", "/d"), "/srv/rec");
    TestFolder dir;
    // Sources are added from weakest to strongest, so each new one must override the last: the XDG
    // folder, an existing executable folder, the environment value, then the argument.
    DataFolderSources s;
    s.executable_folder = dir.path();
    s.xdg_data_home = "/xdg";
    EXPECT_EQ(DataPaths::ResolveDataFolder(s), dir.path());
    s.env_home = "/env/";
    EXPECT_EQ(DataPaths::ResolveDataFolder(s), "/env");
    s.home_arg = "/arg";
    EXPECT_EQ(DataPaths::ResolveDataFolder(s), "/arg");
    // Clears home_arg and env_home, which would otherwise still win. With the executable folder
    // missing on disk, the choice falls through to the XDG folder with /vantor appended.
    s = {};
    s.executable_folder = dir.File("not-there");
    s.xdg_data_home = "/xdg";
    EXPECT_EQ(DataPaths::ResolveDataFolder(s), "/xdg/vantor");
    EXPECT_TRUE(DataPaths::MakeFolders(dir.File("a/b/c")));
}

// A blank setting, including one made of spaces, becomes the default name under the data folder. A
// drive-style default maps there as well, while a real absolute path such as /srv/rec stays where
// the user put it.
TEST(DataPaths, EmptyFolderSettingsLandInTheDataFolderNotAtTheRoot) {
    struct Case {
        const char* setting;
        std::string_view default_name;
        const char* expect;
    };
    const Case cases[] = {
        {"", kDefaultAlarmFolder, "/d/alarmPhoto"},
        {"  ", kDefaultPictureFolder, "/d/pic"},
        {"", kDefaultRecordFolder, "/d/record"},
        {"c:\\alarmPhoto", kDefaultAlarmFolder, "/d/alarmPhoto"},
        {"/srv/rec", kDefaultRecordFolder, "/srv/rec"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataPaths::SettingFolder(c.setting, "/d", c.default_name), c.expect)
            << "'" << c.setting << "'";
    }
}

}  // namespace
}  // namespace vantor::client
