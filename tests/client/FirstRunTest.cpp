// First run of an installed client: the language that stands in for the installer's answer,
// where shipped data is found, and the command line that works without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "TestFolder.h"
#include "client/core/AppCommandLine.h"
#include "client/core/DataPaths.h"
#include "client/core/FirstRunLanguage.h"
#include "client/core/InstallLayout.h"
#include "client/core/SystemSettings.h"

namespace vantor::client {
namespace {

using test::TestFolder;

// Rows pin the matching rule: the two-letter language part decides, in either case, and territory,
// codeset and modifier are ignored, so "DE_de.utf8" gives 4. "deu" and "d" give 1, so neither a
// longer nor a shorter word counts as German. Languages without a table, such as ko_KR, also fall
// back to 1. Index 0 is Chinese, a real answer and not a mark for "unknown".
TEST(FirstRunLanguage, LocaleNamesTheLanguage) {
    struct Case {
        const char* locale;
        int32_t index;
    } cases[] = {
        {"de_DE.UTF-8", 4}, {"de_AT", 4}, {"fr_FR.UTF-8", 5}, {"fr_CA@euro", 5}, {"cs_CZ.UTF-8", 6},
        {"es_ES.UTF-8", 7}, {"es", 7},    {"zh_CN.UTF-8", 0}, {"zh_TW", 0},      {"en_US.UTF-8", 1},
        {"en_GB", 1},       {"C", 1},     {"C.UTF-8", 1},     {"POSIX", 1},      {"", 1},
        {"ko_KR.UTF-8", 1}, {"it_IT", 1}, {"DE_de.utf8", 4},  {"deu", 1},        {"d", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstRunLanguage::FromLocale(c.locale), c.index) << c.locale;
    }
}

// Every source in one table: which wins, and the locale variables' own order.
TEST(FirstRunLanguage, ChoiceTable) {
    // setup is optional because 0 is a valid index: {} means no setup.lg, while 0 means a setup.lg
    // that names Chinese.
    struct Case {
        const char* what;
        bool read, flag;
        int32_t settings;
        std::optional<int32_t> setup;
        const char *lc_all, *lc_messages, *lang;
        int32_t expected;
    } cases[] = {
        {"nothing: LANG", false, false, 0, {}, "", "", "de_DE.UTF-8", 4},
        {"nothing: LC_MESSAGES over LANG", false, false, 0, {}, "", "fr_FR", "de_DE", 5},
        {"nothing: LC_ALL over both", false, false, 0, {}, "cs_CZ", "fr_FR", "de_DE", 6},
        {"nothing, no locale: English", false, false, 0, {}, "", "", "", 1},
        {"nothing, C locale: English", false, false, 0, {}, "", "", "C", 1},
        {"setup.lg without settings", false, false, 0, 7, "", "", "de_DE", 7},
        {"setup.lg naming Chinese", false, false, 0, 0, "", "", "de_DE", 0},
        {"saved choice stays", true, true, 5, {}, "", "", "de_DE", 5},
        {"saved choice over setup.lg", true, true, 1, 4, "", "", "de_DE", 1},
        {"saved Chinese stays", true, true, 0, {}, "", "", "es_ES", 0},
        {"settings without Flag: setup.lg", true, false, 3, 6, "", "", "de_DE", 6},
        {"settings without Flag, no setup.lg: locale", true, false, 3, {}, "", "", "es_ES", 7},
    };
    // The rows fix this order: settings count only when they were read and carry the flag, then
    // setup.lg, then the locale. For example, settings 3 without the flag and setup 6 give 6;
    // without the setup value, es_ES decides and gives 7.
    for (const auto& c : cases) {
        LanguageSources s;
        s.settings_read = c.read;
        s.settings_flag_set = c.flag;
        s.settings_language = c.settings;
        s.setup_language = c.setup;
        s.lc_all = c.lc_all;
        s.lc_messages = c.lc_messages;
        s.lang = c.lang;
        EXPECT_EQ(FirstRunLanguage::Choose(s), c.expected) << c.what;
    }
}

// The file facts come from the data folder as the settings loader leaves them.
TEST(FirstRunLanguage, GatherReadsTheDataFolder) {
    TestFolder dir;
    // The two stronger variables are emptied because a value inherited from the shell would
    // outrank LANG. An empty one counts as not set.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    SystemSettings s;
    // The folder holds neither file yet, so LANG alone decides and fr_FR gives 5.
    bool read = SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &s);
    EXPECT_EQ(FirstRunLanguage::Choose(FirstRunLanguage::Gather(dir.path(), read, s.language)), 5);

    // setup.lg now outranks LANG, with the settings result unchanged from above.
    dir.Write("setup.lg", "[Language]\n6\n");
    EXPECT_EQ(FirstRunLanguage::Choose(FirstRunLanguage::Gather(dir.path(), read, s.language)), 6);

    // setup.lg still says 6 and LANG still says French, so a result of 1 can only come from the
    // saved settings. Gather is not handed the flag; it gets that from the folder.
    s.language = 1;
    ASSERT_TRUE(SystemSettingsFile::Save(dir.File("sysconfig.xml"), s));
    SystemSettings loaded;
    read = SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &loaded);
    ASSERT_TRUE(read);
    EXPECT_EQ(FirstRunLanguage::Choose(FirstRunLanguage::Gather(dir.path(), read, loaded.language)),
              1);

    dir.Write("sysconfig.xml", "<SystemSet><Language>5</Language></SystemSet>");  // no Flag
    // setup.lg has to go first, or its 6 would win before the locale is asked. The stored 5 is
    // ignored for want of the flag.
    std::filesystem::remove(dir.File("setup.lg"));
    setenv("LANG", "es_ES.UTF-8", 1);
    read = SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &loaded);
    EXPECT_EQ(FirstRunLanguage::Choose(FirstRunLanguage::Gather(dir.path(), read, loaded.language)),
              7);
    // Later tests in the same process must not see these values.
    unsetenv("LANG");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
}

TEST(InstallLayout, PortableTreeInstalledTreeAndSystemShare) {
    TestFolder dir;
    const std::string root = dir.path();
    const std::string portable = root + "/build/bin";
    const std::string prefix = root + "/unpacked/usr";
    const std::string system = root + "/system/share/vantor";
    // bare/bin gets no skin folder beside it or under a share folder, so only the system folder
    // can serve it.
    for (const std::string& f : {portable + "/skin", prefix + "/bin", prefix + "/share/vantor/skin",
                                 root + "/bare/bin", system + "/skin"}) {
        ASSERT_TRUE(DataPaths::MakeFolders(f)) << f;
    }
    // A skin folder next to the program makes the tree portable, and it wins although the system
    // folder has one too.
    InstallLayout l = InstallLayout::Find(portable, system);
    EXPECT_TRUE(l.portable);
    EXPECT_EQ(l.shipped_folder, portable);
    EXPECT_EQ(l.DataFolderCandidate(), portable);

    // The trailing slash must not disturb the step from bin up to the prefix. The prefix's own
    // share folder is preferred to the system one.
    l = InstallLayout::Find(prefix + "/bin/", system);
    EXPECT_FALSE(l.portable);
    EXPECT_EQ(l.shipped_folder, prefix + "/share/vantor");
    EXPECT_EQ(l.DataFolderCandidate(), "");

    l = InstallLayout::Find(root + "/bare/bin", system);
    EXPECT_FALSE(l.portable);
    EXPECT_EQ(l.shipped_folder, system);

    // An installed program never offers its folder, even when it is writable (root, /usr/bin):
    // the data folder falls through to XDG.
    DataFolderSources src;
    // l is still the bare/bin layout here. The candidate goes in as the executable folder, and the
    // result is the XDG folder with "/vantor" added.
    src.executable_folder = l.DataFolderCandidate();
    src.xdg_data_home = root + "/xdg";
    EXPECT_EQ(DataPaths::ResolveDataFolder(src), root + "/xdg/vantor");
}

TEST(AppCommandLine, HelpVersionAndOptionsWithoutADisplay) {
    // Parse hands back the action, exit code and text instead of printing or exiting, which is
    // what lets one process check them all.
    AppCommandLine c = AppCommandLine::Parse({"vantor", "--help"});
    EXPECT_EQ(c.action, AppCommandLine::Action::kExit);
    EXPECT_EQ(c.exit_code, 0);
    // rfind with position 0 can match only at the start, so 0 means the text begins with this
    // line.
    EXPECT_EQ(c.output.rfind("Usage: vantor [options]\n", 0), 0u) << c.output;
    for (const char* text : {"--home", "--auto-login", "VANTOR_HOME", "XDG_DATA_HOME",
                             "~/.local/share/vantor", "/usr/share/vantor", "setup.lg", "LANG"}) {
        EXPECT_NE(c.output.find(text), std::string::npos) << text;
    }
    c = AppCommandLine::Parse({"vantor", "--version"});
    EXPECT_EQ(c.action, AppCommandLine::Action::kExit);
    EXPECT_EQ(c.output.rfind("vantor ", 0), 0u) << c.output;

    // -platform xcb is an option of Qt itself, so the parser has to let it pass and still answer
    // kRun, unlike the unknown option below.
    c = AppCommandLine::Parse({"vantor", "--home", "/data/v", "--auto-login", "-platform", "xcb"});
    EXPECT_EQ(c.action, AppCommandLine::Action::kRun);
    EXPECT_EQ(c.home, "/data/v");
    EXPECT_TRUE(c.auto_login);

    // An unknown option ends the program with code 2, apart from the 0 of --help, and the text
    // names the offending word.
    c = AppCommandLine::Parse({"vantor", "--frobnicate"});
    EXPECT_EQ(c.action, AppCommandLine::Action::kExit);
    EXPECT_EQ(c.exit_code, 2);
    EXPECT_NE(c.output.find("frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace vantor::client
