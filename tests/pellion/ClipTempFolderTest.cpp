// The download folders of clip exports: which stray ones a new export clears before it makes
// its own. A folder whose export still runs, here or in another process, stays; one whose
// process died goes, as do unowned ones past the age bound.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/pellion/ClipTempFolder.h"
#include "tests/client/TestFolder.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;
using vantor::client::test::TestFolder;

void Age(const std::string& path, std::chrono::hours by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

// A folder made by a child process that then dies (as a killed export does) or, with
// keep_running, stays alive until its pipe is closed; the child's pid through *child.
std::string FolderOfChild(const std::string& out, bool keep_running, pid_t* child, int* hold) {
    int ready[2], wait_fd[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(wait_fd), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(wait_fd[1]);  // else the wait below never sees the end of the pipe
        ClipTempFolder* folder = new ClipTempFolder();  // never destroyed: the process dies
        const bool ok = folder->Create(out);
        const std::string path = ok ? folder->path() : std::string();
        (void)!::write(ready[1], path.data(), path.size());
        ::close(ready[1]);
        if (keep_running) {
            char c;
            (void)!::read(wait_fd[0], &c, 1);
        }
        ::_exit(0);  // no destructors, no clean-up: as after SIGKILL
    }
    ::close(ready[1]);
    ::close(wait_fd[0]);
    char buf[512];
    const ssize_t n = ::read(ready[0], buf, sizeof buf);
    ::close(ready[0]);
    *child = pid;
    *hold = wait_fd[1];
    if (!keep_running) {
        ::close(wait_fd[1]);
        ::waitpid(pid, nullptr, 0);
    }
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(ClipTempFolder, MakesALockedFolderAndRemovesItWhenDone) {
    TestFolder out;
    std::string path;
    {
        ClipTempFolder folder;
        ASSERT_TRUE(folder.Create(out.path()));
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(out.path()));
        EXPECT_EQ(fs::path(path).filename().string().rfind(".clip-", 0), 0u);
        EXPECT_EQ(out.ReadPath(path + "/owner"), std::to_string(::getpid()) + "\n");
        out.Write(fs::path(path).filename().string() + "/rec.avi", "data");
        // Its own process's export is running: a second export's sweep leaves it.
        EXPECT_EQ(ClipTempFolder::RemoveStale(out.path()), 0);
        EXPECT_TRUE(fs::exists(path + "/rec.avi"));
    }
    EXPECT_FALSE(fs::exists(path));
    ClipTempFolder none;
    EXPECT_FALSE(none.Create(out.File("missing")));
}

TEST(ClipTempFolder, ClearsOnlyTheFoldersOfDeadOrLongGoneExports) {
    TestFolder out;
    pid_t dead_pid = 0, live_pid = 0;
    int dead_hold = -1, live_hold = -1;
    const std::string dead = FolderOfChild(out.path(), false, &dead_pid, &dead_hold);
    const std::string live = FolderOfChild(out.path(), true, &live_pid, &live_hold);
    ASSERT_FALSE(dead.empty());
    ASSERT_FALSE(live.empty());
    out.Write(fs::path(dead).filename().string() + "/rec.avi", "partial download");
    // Even an old folder of a running export stays.
    Age(live, std::chrono::hours(48));

    // Without an owner file: age alone decides.
    fs::create_directory(out.File(".clip-fresh"));
    fs::create_directory(out.File(".clip-old"));
    Age(out.File(".clip-old"), std::chrono::hours(25));
    // An owner file not yet written (an export between making it and locking it), fresh.
    fs::create_directory(out.File(".clip-starting"));
    out.Write(".clip-starting/owner", "");
    // Not ours: other names, a plain file, a link to a folder elsewhere.
    TestFolder elsewhere;
    fs::create_directory(out.File("20260101"));
    fs::create_directory(out.File(".clipboard"));
    Age(out.File(".clipboard"), std::chrono::hours(100));
    out.Write(".clip-file", "x");
    fs::create_directory_symlink(elsewhere.path(), out.File(".clip-link"));
    elsewhere.Write("owner", "1\n");
    Age(elsewhere.path(), std::chrono::hours(100));

    EXPECT_EQ(ClipTempFolder::RemoveStale(out.path()), 2);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(out.File(".clip-old")));
    EXPECT_TRUE(fs::exists(live + "/owner"));
    EXPECT_TRUE(fs::exists(out.File(".clip-fresh")));
    EXPECT_TRUE(fs::exists(out.File(".clip-starting")));
    EXPECT_TRUE(fs::exists(out.File("20260101")));
    EXPECT_TRUE(fs::exists(out.File(".clipboard")));
    EXPECT_TRUE(fs::exists(out.File(".clip-file")));
    EXPECT_TRUE(fs::is_symlink(out.File(".clip-link")));
    EXPECT_TRUE(fs::exists(elsewhere.File("owner")));

    // Once the running export's process is gone, its folder goes too.
    ::close(live_hold);
    ::waitpid(live_pid, nullptr, 0);
    EXPECT_EQ(ClipTempFolder::RemoveStale(out.path()), 1);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(ClipTempFolder::RemoveStale(out.File("missing")), 0);
}

}  // namespace
}  // namespace pellion
