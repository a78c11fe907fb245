// What the user saved survives damage: the last good copy beside each file, start-up repair,
// a full disk during a save, and the private modes of everything the client creates.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "client/core/AtomicFile.h"
#include "client/core/DataPaths.h"
#include "client/core/DeviceListFile.h"
#include "client/core/FileRecovery.h"
#include "client/core/SystemSettings.h"
#include "client/core/TextField.h"
#include "client/core/UserAccounts.h"

namespace vantor::client {
namespace {

using test::RunCapture;
using test::TestFolder;

// One of the three files the user saves, with two distinct good versions of it.
struct SavedFile {
    // Also the file's name inside the test folder, and so the stem of its backup and damaged
    // names.
    const char* name;
    size_t max_bytes;
    AtomicFile::GoodCheck is_good;
    // The exact permission bits expected on the backup and on a file restored from it.
    mode_t mode;
    // Each version number gives different contents, so a test can tell which save it is looking
    // at.
    std::function<bool(const std::string& path, int version)> save;
};

std::vector<DeviceListEntry> Devices(int count) {
    std::vector<DeviceListEntry> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The IDs differ within a list and keep one length: i = 0 gives VSIM100000SIMAA and i =
        // 2999 gives VSIM102999SIMAA.
        CopyTextField(list[static_cast<size_t>(i)].identity.device_id,
                      "VSIM" + std::to_string(100000 + i) + "SIMAA");
        CopyTextField(list[static_cast<size_t>(i)].identity.password, "secret");
    }
    return list;
}

std::vector<SavedFile> SavedFiles() {
    return {
        {"sysconfig.xml", SystemSettingsFile::kFileMaxBytes, &SystemSettingsFile::IsGood,
         AtomicFile::kPrivateMode,
         [](const std::string& path, int version) {
             SystemSettings s;
             s.init_split_screen = version;
             return SystemSettingsFile::Save(path, s);
         }},
        {"user.xml", UserAccountsFile::kFileMaxBytes, &UserAccountsFile::IsWellFormed,
         AtomicFile::kSecretMode,
         [](const std::string& path, int version) {
             // Only the password changes with the version, so version 3000 ("pass3000") is just
             // three characters longer than version 2.
             UserAccounts a;
             a.admin_name = "admin";
             a.admin_password = "pass" + std::to_string(version);
             return UserAccountsFile::Save(path, a);
         }},
        {"camera.xml", DeviceListFile::kFileMaxBytes, &DeviceListFile::IsGood,
         AtomicFile::kSecretMode,
         [](const std::string& path, int version) {
             // Here the version is the number of devices, so the file grows with it: version 2
             // holds two entries and version 3000 a list that is too large for the full-disk test.
             return DeviceListFile::Save(path, Devices(version));
         }},
    };
}

mode_t ModeOf(const std::string& path) {
    // A file that cannot be examined gives 0, which the tests read as "not there". The mask drops
    // the file type but keeps the special bits, so a comparison with 0600 is exact.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Walks every file through every kind of damage: two saves to get a backup, damage to the newer
// version, then two checks, the first of which repairs and the second finds nothing to do.
TEST(FileSafety, DamagedFileGivesWayToItsLastGoodCopyOnceAndIsKept) {
    struct Damage {
        const char* what;
        std::function<std::string(const std::string& good)> make;
    };
    // The garbage string is built with an explicit length because it contains a zero byte, at
    // which a plain C string would end.
    const Damage damages[] = {
        {"truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"garbage", [](const std::string&) { return std::string("\x01\xff garbage \x00 <", 15); }},
    };
    for (const SavedFile& f : SavedFiles()) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(f.name) + " " + d.what);
            // A new folder for each case, so that no backup or damaged copy of the previous round
            // can satisfy a check.
            TestFolder dir;
            const std::string path = dir.File(f.name);
            ASSERT_TRUE(f.save(path, 2));
            EXPECT_NE(ModeOf(path), 0u);
            const std::string first = dir.Read(f.name);
            ASSERT_TRUE(f.save(path, 3));  // the first version is now the last good copy
            EXPECT_EQ(TestFolder::ReadPath(AtomicFile::BackupPath(path)), first);
            EXPECT_EQ(ModeOf(AtomicFile::BackupPath(path)), f.mode);

            // The damage is made from version 3 while the backup holds version 2. The repair
            // therefore loses the latest change but brings back a whole file.
            const std::string broken = d.make(dir.Read(f.name));
            dir.Write(f.name, broken);
            EXPECT_EQ(FileRecovery::Check(path, f.max_bytes, f.is_good, f.mode),
                      FileRecovery::State::kRestored);
            EXPECT_EQ(dir.Read(f.name), first);
            // The restored file must get its private mode too, not just its contents, since two of
            // the three files hold passwords.
            EXPECT_EQ(ModeOf(path), f.mode);
            // The damaged bytes are kept exactly under their own name, so whatever can still be
            // read in them is not lost by the repair.
            EXPECT_EQ(TestFolder::ReadPath(FileRecovery::DamagedPath(path)), broken);
            // Repaired on disk: the next start finds nothing to tell.
            EXPECT_EQ(FileRecovery::Check(path, f.max_bytes, f.is_good, f.mode),
                      FileRecovery::State::kGood);
        }
    }
}

// A save normally turns the present file into the backup. When the present file is damaged, that
// step would replace the only good copy with the damage, so it has to be left out.
TEST(FileSafety, SaveOverDamagedFileKeepsTheOlderGoodCopy) {
    for (const SavedFile& f : SavedFiles()) {
        SCOPED_TRACE(f.name);
        TestFolder dir;
        const std::string path = dir.File(f.name);
        ASSERT_TRUE(f.save(path, 2));
        ASSERT_TRUE(f.save(path, 3));
        const std::string good_copy = TestFolder::ReadPath(AtomicFile::BackupPath(path));
        ASSERT_TRUE(f.is_good(good_copy));
        dir.Write(f.name, "cut sho");
        ASSERT_TRUE(f.save(path, 5));
        // The backup is still version 2: neither the damaged text nor the new version 5 has
        // replaced it.
        EXPECT_EQ(TestFolder::ReadPath(AtomicFile::BackupPath(path)), good_copy);
        EXPECT_TRUE(f.is_good(dir.Read(f.name)));
    }
}

TEST(FileSafety, DamageWithoutGoodCopyIsSetAsideAndMissingFilesAreLeftAlone) {
    TestFolder dir;
    const std::string path = dir.File("camera.xml");
    // With neither the file nor a backup there, the answer is kMissing, which is kept apart from
    // damage.
    EXPECT_EQ(FileRecovery::Check(path, DeviceListFile::kFileMaxBytes, &DeviceListFile::IsGood,
                                  AtomicFile::kSecretMode),
              FileRecovery::State::kMissing);
    dir.Write("camera.xml", "<Devices><Device><Name>Door");
    dir.Write("camera.xml.bak", "<Devices><Dev");  // a damaged copy is no copy
    EXPECT_EQ(FileRecovery::Check(path, DeviceListFile::kFileMaxBytes, &DeviceListFile::IsGood,
                                  AtomicFile::kSecretMode),
              FileRecovery::State::kSetAside);
    EXPECT_EQ(ModeOf(path), 0u) << "the loader starts empty, the close-time save cannot hit it";
    EXPECT_EQ(dir.Read("camera.xml.damaged"), "<Devices><Device><Name>Door");

    // These outcomes are written by hand, not taken from the disk, to put all four states into one
    // list.
    const std::vector<FileRecovery::Outcome> outcomes = {
        {dir.File("sysconfig.xml"), FileRecovery::State::kGood},
        {dir.File("user.xml"), FileRecovery::State::kRestored},
        {path, FileRecovery::State::kSetAside},
        {dir.File("other.xml"), FileRecovery::State::kMissing},
    };
    // Only restored and set-aside files are told, one per line in the order given, by file name
    // without folder and with no line break at the end.
    EXPECT_EQ(FileRecovery::Describe(outcomes),
              "user.xml.bak -> user.xml\ncamera.xml -> camera.xml.damaged");
    // Good and missing files alone give an empty text.
    EXPECT_EQ(FileRecovery::Describe({outcomes[0], outcomes[3]}), "");
}

TEST(FileSafety, UserFileIsWellFormedOnlyWhenOpenedAndClosed) {
    // Both line endings are accepted. The reversed tags show that order counts and not just
    // presence, and the junk case shows that nothing may stand before the opening tag.
    const struct {
        const char* text;
        bool good;
    } cases[] = {
        {"<UserInfo>\n<item>a</item>\n</UserInfo>", true},
        {"<UserInfo>\r\n<item>a</item>\r\n</UserInfo>\r\n", true},
        {"<UserInfo>\n<item>a</item>\n<item>b</it", false},
        {"", false},
        {"</UserInfo>\n<UserInfo>", false},
        {"junk\n<UserInfo>\n</UserInfo>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserAccountsFile::IsWellFormed(c.text), c.good) << c.text;
    }
}

// Runs body in a child process (it changes process-wide limits or mounts); true when the
// child exited 0.
bool InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and static destructors inherited from the test program, and
    // does not write out its buffered output a second time.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // A failed fork stops at the first test; waiting on -1 would otherwise collect some other
    // child. A child ended by a signal counts as false as well.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Saves into a folder short of room: a save that fails leaves the file as it was, one that
// succeeds leaves a whole file, and no temporary file is left. The large device list (3000
// entries) never fits.
int SaveOnFullDisk(const std::string& folder) {
    // One bit for each broken rule: 1 for a large list reported as saved, 2 for a changed or
    // unreadable file, 4 for a temporary file left behind. The caller uses it as an exit status,
    // so only 0 passes.
    int bad = 0;
    for (const SavedFile& f : SavedFiles()) {
        const std::string path = DataPaths::Join(folder, f.name);
        // Both callers save version 2 first, so there is a good earlier file to compare with.
        const std::string before = TestFolder::ReadPath(path);
        const bool saved = f.save(path, 3000);
        if (saved && std::string(f.name) == "camera.xml") {
            bad |= 1;
        }
        const std::string after = TestFolder::ReadPath(path);
        // A failed save must leave the same bytes, and in either case the file must still pass its
        // own check. A small file that does fit may change.
        if ((!saved && after != before) || !f.is_good(after)) {
            bad |= 2;
        }
    }
    // grep -c prints a count even when nothing matches, so the printed text is compared; its exit
    // status would be 1 in the good case.
    if (RunCapture("ls " + folder + " | grep -c tmp") != "0\n") {
        bad |= 4;
    }
    return bad;
}

TEST(FileSafety, FullDiskDuringSaveLeavesTheOldFileIntact) {
    TestFolder dir;
    // The good versions are written before the child sets its limit, so only the later saves run
    // short of room.
    for (const SavedFile& f : SavedFiles()) {
        ASSERT_TRUE(f.save(dir.File(f.name), 2));
    }
    // Injected: the file size limit makes write() fail with EFBIG like a full disk's ENOSPC.
    EXPECT_TRUE(InChild([&] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Only when it is
        // ignored does write() return the error that the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is per file, 4096 bytes. The IDs of 3000 devices alone come to 45,000
        // characters, so that list cannot fit. Lowering the hard limit cannot be undone without
        // privilege, one reason for the child process.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 100;
        }
        return SaveOnFullDisk(dir.path());
    }));

    // A real full file system: a small tmpfs in a private mount namespace, where allowed.
    TestFolder mount_point;
    const std::string target = mount_point.path();
    const bool ran = InChild([&] {
        // The order matters: first a mount table of its own, then every mount made private, and
        // only then the tmpfs. Without the private step the new mount could spread to the rest of
        // the system where the root mount is shared.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vantor-full", target.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 101;
        }
        // These saves must come before the filler, since the full-disk check compares against
        // them.
        for (const SavedFile& f : SavedFiles()) {
            if (!f.save(DataPaths::Join(target, f.name), 2)) {
                return 102;
            }
        }
        // Fill what is left.
        const std::string filler(4096, 'x');
        const std::string fill = DataPaths::Join(target, "filler");
        // Flushing after each block brings the disk error out at once; otherwise stdio could hold
        // the data back and report it later. The loop ends at the first write or flush that fails.
        FILE* out = std::fopen(fill.c_str(), "wb");
        while (out && std::fwrite(filler.data(), 1, filler.size(), out) == filler.size() &&
               std::fflush(out) == 0) {
        }
        if (out) {
            // Closing leaves the filler file in place, so the disk stays full for the saves that
            // follow.
            std::fclose(out);
        }
        const int bad = SaveOnFullDisk(target);
        ::umount(target.c_str());
        return bad;
    });
    // Without root the mount steps are normally refused, so a false result then counts as a skip;
    // as root it is a failure. Skipping does not take back a failure already recorded by the
    // size-limit case above.
    if (!ran && ::geteuid() != 0) {
        GTEST_SKIP() << "no private mount namespace for the tmpfs case";
    }
    EXPECT_TRUE(ran);
}

TEST(FileSafety, DataAndMediaFoldersAreCreatedPrivate) {
    TestFolder dir;
    // Under mask 022 an ordinary new folder would become 0755. Finding 0700 therefore shows that
    // the code asks for the private mode itself and does not owe it to a strict mask of the user.
    const mode_t old_mask = ::umask(022);
    const std::string media = dir.File("home/alarmPhoto/20260101/CAM1");
    EXPECT_TRUE(DataPaths::MakeFolders(media));
    // Each level created on the way is checked, since an open parent would show the names of what
    // lies below it.
    for (const char* part :
         {"home", "home/alarmPhoto", "home/alarmPhoto/20260101", "home/alarmPhoto/20260101/CAM1"}) {
        EXPECT_EQ(ModeOf(dir.File(part)), 0700u) << part;
    }
    // Every file of the data folder, including the log and the kept copies.
    const std::string home = dir.File("home");
    // Two saves per file, because only the second one creates the backup: three files and three
    // backups, plus the picture below, make the seven lines expected.
    for (const SavedFile& f : SavedFiles()) {
        ASSERT_TRUE(f.save(DataPaths::Join(home, f.name), 2));
        ASSERT_TRUE(f.save(DataPaths::Join(home, f.name), 3));
    }
    ASSERT_TRUE(
        AtomicFile::Write(DataPaths::Join(media, "0001.jpg"), "jpeg", AtomicFile::kPrivateMode));
    ::umask(old_mask);
    // The whole listing is compared, sorted to fix its order, so a leftover temporary file would
    // fail the test as well as a wrong mode.
    const std::string listing = RunCapture("find " + home + " -type f -printf '%m %f\\n' | sort");
    EXPECT_EQ(listing,
              "600 0001.jpg\n600 camera.xml\n600 camera.xml.bak\n600 sysconfig.xml\n"
              "600 sysconfig.xml.bak\n600 user.xml\n600 user.xml.bak\n");
}

// A kill during a save leaves the temporary copy behind (it holds the passwords too); start-up
// removes every one of them and nothing else.
TEST(FileSafety, KilledSavesLeaveTemporaryCopiesThatStartUpRemoves) {
    TestFolder dir;
    const std::string path = dir.File("camera.xml");
    // A complete file exists before the first kill, so there is something good to load at the end
    // wherever the kills land.
    ASSERT_TRUE(DeviceListFile::Save(path, Devices(1)));
    int left = 0;
    for (int kill_no = 0; kill_no < 40; ++kill_no) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves without pause until killed. The count cycles through 202, 200 and 201 entries,
            // so each save differs from the one before and is long enough for a kill to hit.
            for (int v = 2;; ++v) {
                DeviceListFile::Save(path, Devices(200 + v % 3));
            }
        }
        // Spreads the kills over different moments of a save, between 2000 and 10999 microseconds:
        // round 0 waits 2000, round 1 waits 9919 and round 2 waits 8838.
        usleep(static_cast<useconds_t>(2000 + (kill_no * 7919) % 9000));
        kill(child, SIGKILL);
        // Waiting for the child makes sure that nothing is still writing when the folder is
        // counted.
        waitpid(child, nullptr, 0);
        left = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            // Counted afresh each round, because strays of earlier rounds are still there. Three
            // are enough to show that more than one gets removed.
            left += e.path().filename().string().find(".tmp") != std::string::npos;
        }
        if (left >= 3) {
            break;
        }
    }
    ASSERT_GT(left, 0) << "no kill hit a save: the test shows nothing";
    // Names that only look alike, and a link, stay.
    const std::vector<std::string> kept = {"camera.xml.tmpABC", "camera.xml.tmpABCDEF.keep",
                                           "other.xml.tmpABCDEF", "camera.xml.tmp-BC_EF"};
    for (const std::string& name : kept) {
        dir.Write(name, "mine");
    }
    // This name does fit the pattern, so only its being a link keeps it from removal.
    ASSERT_EQ(symlink("/etc/hostname", dir.File("camera.xml.tmpLINK01").c_str()), 0);

    // The look-alikes were added after the count, so the number removed has to equal the strays
    // counted.
    EXPECT_EQ(AtomicFile::RemoveStrays(path), left);
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        after.push_back(e.path().filename().string());
    }
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(after.begin(), after.end());
    std::vector<std::string> expect = kept;
    expect.insert(expect.end(), {"camera.xml", "camera.xml.bak", "camera.xml.tmpLINK01"});
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(after, expect);
    std::vector<DeviceListEntry> back;
    EXPECT_TRUE(DeviceListFile::Load(path, &back));
    // Depending on which saves were finished, the file holds the first single entry or one of the
    // longer lists.
    EXPECT_GE(back.size(), 1u);
    // A second run finds nothing more to remove.
    EXPECT_EQ(AtomicFile::RemoveStrays(path), 0);
}

}  // namespace
}  // namespace vantor::client
