// Plain rules behind the shell's widgets: geometry, account edits, logs, crash names, the
// single-instance lock, and the shipped language files.
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "client/core/AllocatorTuning.h"
#include "client/core/CrashHandler.h"
#include "client/core/DataPaths.h"
#include "client/core/DebugLog.h"
#include "client/core/InstanceLock.h"
#include "client/core/LanguageTables.h"
#include "client/core/MainGeometry.h"
#include "client/core/UserAccounts.h"

namespace vantor::client {
namespace {

TEST(MainGeometry, WindowAndViewRectangles) {
    const QRect screen(0, 0, 1600, 1000);
    // The window is centred on the screen: (1600 - 1200) / 2 = 200 and (1000 - 812) / 2 = 94. With
    // true as second argument it takes the whole screen.
    EXPECT_EQ(MainGeometry::WindowRect(screen, false), QRect(200, 94, 1200, 812));
    EXPECT_EQ(MainGeometry::WindowRect(screen, true), screen);
    const QSize client(1200, 812);
    // The areas must meet without overlapping: the view covers x 1 to 947, column 948 stays free,
    // and the layout panel covers 949 to 1198, which leaves one pixel at the right and one at the
    // bottom (50 + 761 = 811). The lock view reaches the bottom edge itself, 50 + 762 = 812.
    EXPECT_EQ(MainGeometry::LayoutRect(client), QRect(949, 50, 250, 761));
    EXPECT_EQ(MainGeometry::MainViewRect(client), QRect(1, 50, 947, 761));
    EXPECT_EQ(MainGeometry::LockRect(client), QRect(-1, 50, 1200, 762));
    // The title buttons are placed from the right edge: 1200 - 46 = 1154, then each further one 46
    // + 5 pixels to the left, at 1103 and 1052.
    EXPECT_EQ(MainGeometry::CloseX(1200, 46), 1154);
    EXPECT_EQ(MainGeometry::MaxX(1200, 46), 1103);
    EXPECT_EQ(MainGeometry::MinX(1200, 46), 1052);
    // 0 and 100 fall back to 16 panes, while 1, 9 and 64 are taken as they are.
    for (const auto& [setting, panes] : {std::pair{0, 16}, {100, 16}, {1, 1}, {64, 64}, {9, 9}}) {
        EXPECT_EQ(MainGeometry::InitialPaneCount(setting), panes) << setting;
    }
    const QSize layout(250, 761);
    // The last two arguments are row and column, row 1 being the lower one. Column 3 lies at 17 +
    // 3 * (52 + 5) = 188, and the rows are 62 pixels apart. The grid ends 20 pixels above the
    // upper row: 642 - 20 = 622.
    EXPECT_EQ(MainGeometry::LayoutButton(layout, 52, 52, 1, 0), QPoint(17, 704));
    EXPECT_EQ(MainGeometry::LayoutButton(layout, 52, 52, 0, 3), QPoint(188, 642));
    EXPECT_EQ(MainGeometry::GridBottom(layout, 52), 622);
}

TEST(UserAccounts, EditRulesInOrder) {
    struct Case {
        const char *un, *up, *an, *ap;
        int expect;
    };
    // Result 14 covers a space at either end, a hyphen in a name and an empty name; 15 means equal
    // names; 16 means too long. Length is counted in characters: sixteen é pass although they take
    // 32 bytes in UTF-8, and one more fails, just as the 17-letter name does.
    const Case cases[] = {
        {"guest", "pass word", "admin", "", 0},  // inner space and empty password are fine
        {"guest", " pw", "admin", "x", 14},
        {"guest", "pw", "admin ", "x", 14},
        {"same", "a", "same", "b", 15},
        {"gu-est", "a", "admin", "b", 14},
        {"", "a", "admin", "b", 14},
        {"abcdefghijklmnopq", "a", "admin", "b", 16},
        {"guest", "a", "admin", "ééééééééééééééééé", 16},
        {"guest", "a", "admin", "éééééééééééééééé", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserAccounts::ValidateEdit(c.un, c.up, c.an, c.ap), c.expect)
            << c.un << "/" << c.an;
    }
}

TEST(DebugLog, KeepsOnlyTheLastEntry) {
    test::TestFolder dir;
    ASSERT_TRUE(DebugLog::Write(dir.path(), "first", "one"));
    // The mode and the content are the word GetCurrentTime itself, to prove that both are written
    // literally and that only the leading time is filled in.
    ASSERT_TRUE(DebugLog::Write(dir.path(), "GetCurrentTime", "GetCurrentTime"));
    const std::string log = dir.Read("debuglog.txt");
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(log.rfind("Time: ", 0), 0u);
    EXPECT_NE(log.find(" mode: GetCurrentTime Content: GetCurrentTime"), std::string::npos);
    EXPECT_EQ(log.find("first"), std::string::npos);
    EXPECT_EQ(log.find('\n'), std::string::npos);
}

TEST(CrashHandler, ReportNameFromLocalTime) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 1 has to come out as 02. Single
    // digits are padded to two, which keeps the names in time order when sorted.
    t.tm_year = 2021 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(CrashHandler::FileName(t), "CrashDump2021_02_03_09_05_07.dmp");
}

TEST(AllocatorTuning, LargeBlocksKeepPagesOfTheirOwnAfterALargerOneIsFreed) {
    // These variables can set the threshold from outside, and the block counts below would then
    // say nothing about TuneAllocator.
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr || std::getenv("GLIBC_TUNABLES")) {
        GTEST_SKIP() << "the environment sets the allocator's threshold";
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
    TuneAllocator();
    // By default a freed large block raises the threshold to its size, and frame-sized blocks
    // after it come out of the arenas (where they fragment them).
    void* big = std::malloc(4 << 20);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 4 << 20);
    std::free(big);
    // hblks counts the blocks that have a mapping of their own. The 256 KiB block must add one:
    // had freeing the 4 MiB block raised the threshold to about 4 MiB, the smaller block would
    // come from the heap and the count would stay the same.
    const size_t own = mallinfo2().hblks;
    void* frame = std::malloc(256 * 1024);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(mallinfo2().hblks, own + 1);
    std::free(frame);
    EXPECT_EQ(mallinfo2().hblks, own) << "given back when freed";
}

// The handler itself, in a child that faults: the report is named like FileName's and holds the
// signal and the fault address as the unsigned address it is (a high one here).
TEST(CrashHandler, FaultingChildLeavesAReport) {
    test::TestFolder dir;
    const pid_t child = fork();
    // The child passes this check too, since fork returns 0 there; only a failed fork gives -1.
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashHandler::Install(dir.path());
        siginfo_t info{};
        info.si_addr = reinterpret_cast<void*>(uintptr_t{0xffffffffffff0010});
        // Deliver through the installed action with a chosen address: call it as the kernel would.
        struct sigaction current {};
        // Reads back the action that Install set, without changing it. The handler is then called
        // with a null context, so it must not depend on one.
        sigaction(SIGSEGV, nullptr, &current);
        current.sa_sigaction(SIGSEGV, &info, nullptr);
        _exit(0);  // not reached: the handler re-raises with the default action
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This also proves that the handler did not return: the child would then have left through
    // _exit(0), which counts as a normal exit. WTERMSIG has a meaning only once WIFSIGNALED holds.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> reports;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        reports.push_back(e.path().filename().string());
    }
    // Exactly one file may be there, which also makes reports[0] below valid.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        reports[0], std::regex(R"(CrashDump\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}\.dmp)")))
        << reports[0];
    std::ifstream in(dir.File(reports[0]));
    std::string first;
    std::getline(in, first);
    // Printed as a signed number this address would read -65520; the report must have
    // 18446744073709486096.
    EXPECT_EQ(first, "signal 11 address " + std::to_string(uint64_t{0xffffffffffff0010}));
}

TEST(InstanceLock, OneHolderPerDataFolderWhateverTheRuntimeFolder) {
    test::TestFolder dir;
    std::filesystem::create_directory(dir.File("data"));
    std::filesystem::create_directory(dir.File("elsewhere"));
    std::filesystem::create_directory_symlink(dir.File("data"), dir.File("link"));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", dir.File("run-a").c_str(), 1);
    // Held to the end of the test, while the runtime folder changes underneath it.
    InstanceLock first;
    ASSERT_EQ(first.Acquire(dir.File("data")), InstanceLock::Result::kAcquired);
    ::setenv("XDG_RUNTIME_DIR", dir.File("run-b").c_str(), 1);
    {
        InstanceLock second;
        EXPECT_EQ(second.Acquire(dir.File("data")), InstanceLock::Result::kHeldByOther);
        InstanceLock through_link;
        // A symlink with a trailing slash still names the same folder, so the lock must follow the
        // folder and not the spelling of its path.
        EXPECT_EQ(through_link.Acquire(dir.File("link") + "/"), InstanceLock::Result::kHeldByOther);
        InstanceLock other;
        // This lock must be given up when the block ends, or read_only could not take the same
        // folder below.
        EXPECT_EQ(other.Acquire(dir.File("elsewhere")), InstanceLock::Result::kAcquired);
        InstanceLock missing;
        EXPECT_EQ(missing.Acquire(dir.File("missing")), InstanceLock::Result::kNoFolder);
    }
    // A read-only data folder is locked all the same.
    ::chmod(dir.File("elsewhere").c_str(), 0500);
    InstanceLock read_only;
    EXPECT_EQ(read_only.Acquire(dir.File("elsewhere")), InstanceLock::Result::kAcquired);
    InstanceLock read_only_second;
    EXPECT_EQ(read_only_second.Acquire(dir.File("elsewhere")), InstanceLock::Result::kHeldByOther);
    ::chmod(dir.File("elsewhere").c_str(), 0700);
    // An unset variable is removed again rather than set to an empty text, so that later tests see
    // the environment as it was.
    if (runtime) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(ShippedLanguages, EveryTextTheShellUsesIsFilled) {
    const std::string folder = VANTOR_LANGUAGE_DIR;
    struct Used {
        LangTag tag;
        std::vector<int> entries;
    };
    // Lists the entries to check under each tag. A text that the shell starts to use is covered
    // only once its number is added here.
    const Used used[] = {
        {LangTag::VantorTitle, {0}},
        {LangTag::DevMenu, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {LangTag::DevStatusContent, {0, 1, 2, 3, 4, 5, 6}},
        {LangTag::DevNotify, {2, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}},
        {LangTag::DevOther, {0, 3, 4, 5, 6, 7, 8, 9}},
        {LangTag::DevManageContent, {11, 12, 17}},
        {LangTag::DevList, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {LangTag::DevUserManageContent, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {LangTag::DevSystemSetContent, {22, 23}},
        {LangTag::DevVideoType, {0, 1, 2}},
        {LangTag::RecordStorage, {0, 1, 2, 3}},
    };
    for (int index : {0, 1, 4, 5, 6, 7, 9}) {
        // A new object for each language, so that a text from the language before cannot hide a
        // gap in this one.
        LanguageTables lang;
        ASSERT_TRUE(lang.Load(folder, index)) << index;
        for (const Used& u : used) {
            for (int e : u.entries) {
                // The failure text names the file, the tag and the entry. Tags() is indexed by the
                // value of LangTag, so the two must keep the same order.
                EXPECT_FALSE(lang.Text(u.tag, e).empty())
                    << LanguageTables::FileName(index) << " "
                    << LanguageTables::Tags()[static_cast<int>(u.tag)].name << " " << e;
            }
        }
    }
}

}  // namespace
}  // namespace vantor::client
