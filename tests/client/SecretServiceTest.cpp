// The client's secrets against a real Secret Service (gnome-keyring) and against a session
// without one; run by run_with_secret_service.sh, which says which in
// VANTOR_TEST_SECRET_SERVICE. secret-tool, a separate client of the service, checks what landed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "client/core/DeviceListFile.h"
#include "client/core/PasswordHash.h"
#include "client/core/RememberedLogin.h"
#include "client/core/SecretService.h"
#include "client/core/TextField.h"
#include "client/core/UserAccounts.h"

// libsecret's GDBus machinery keeps GLib allocations for the life of the process (types,
// the bus connection); their stacks end in GLib, which has no frame pointers to name a caller.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one pattern per line and drops a leak when any frame of its stack
    // matches, so a leak of the client's own code that passes through one of these libraries is
    // hidden as well.
    return "leak:libglib-2.0.so\nleak:libgio-2.0.so\nleak:libdbus-1.so\n";
}

namespace vantor::client {
namespace {

using test::RunCapture;
using test::TestFolder;

// Unset or any value other than "keyring" counts as a session without a service, so a run outside
// the script expects Connect to find none.
bool WithKeyring() {
    const char* mode = std::getenv("VANTOR_TEST_SECRET_SERVICE");
    return mode != nullptr && std::string(mode) == "keyring";
}

// The arguments go into a shell command line, so an empty value has to be written as ''. Error
// output is dropped, and the tests take an empty result to mean that no such item was found.
std::string SecretTool(const std::string& args) {
    return RunCapture("secret-tool " + args + " 2>/dev/null");
}

// Host and port stay unset, which is why the lookups below ask for host '' and port 0. The first
// password holds a space and an ampersand, so it has to survive XML escaping in the plain file.
std::vector<DeviceListEntry> Devices() {
    std::vector<DeviceListEntry> list(2);
    const char* ids[] = {"VSIM000001SIMAA", "VSIM000002SIMAA"};
    const char* pws[] = {"k3y ring&pw", "second"};
    for (size_t i = 0; i < 2; ++i) {
        CopyTextField(list[i].identity.name, "Cam" + std::to_string(i));
        CopyTextField(list[i].identity.device_id, ids[i]);
        CopyTextField(list[i].identity.user, "admin");
        CopyTextField(list[i].identity.password, pws[i]);
        list[i].identity.connection_mode = 1;
    }
    return list;
}

// Gives 0 when the file cannot be examined, which the tests use as the sign that it does not
// exist.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(SecretService, FoundExactlyWhenOneIsRunning) {
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<SecretService> service = SecretService::Connect();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(service != nullptr, WithKeyring());
    std::printf("SecretService::Connect took %.1f ms (%s)\n", ms,
                WithKeyring() ? "keyring" : "none");

    // A service that owns the name but does not answer is none too, after the probe's time-out
    // (libsecret would wait 25 s per call).
    if (WithKeyring()) {
        // The bus reports which process owns the secrets name. The last line of the reply has the
        // form "uint32 1234", and awk takes the second word.
        const std::string owner = RunCapture(
            "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
            "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets "
            "| tail -1 | awk '{print $2}'");
        const pid_t keyring = static_cast<pid_t>(std::atoi(owner.c_str()));
        // Failed output turns into 0 in atoi, and kill with process 0 would stop the test's own
        // process group, so the test must end here in that case.
        ASSERT_GT(keyring, 0) << owner;
        // A stopped process keeps its bus connection and its name but answers nothing.
        ASSERT_EQ(kill(keyring, SIGSTOP), 0);
        // This check must not end the test: the SIGCONT below has to run, or the keyring would
        // stay frozen for the tests that follow.
        EXPECT_EQ(SecretService::Connect(), nullptr);
        kill(keyring, SIGCONT);
        EXPECT_NE(SecretService::Connect(), nullptr);
    }

    // No session bus at all (a console, a service account): none, without trying to start one.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    // Both variables have to go, since GLib falls back to the bus socket in the runtime folder
    // when the address is unset.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    EXPECT_EQ(SecretService::Connect(), nullptr);
    // The later tests connect from this same process and need the real session again.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST(SecretService, DevicePasswordsLandInTheKeyringOrStayInThePrivateFile) {
    const std::unique_ptr<SecretService> service = SecretService::Connect();
    ASSERT_EQ(service != nullptr, WithKeyring());
    TestFolder dir;
    const std::string path = dir.File("camera.xml");
    // An older client's plain list, and its plain last good copy.
    ASSERT_TRUE(DeviceListFile::Save(path, Devices()));
    ASSERT_TRUE(DeviceListFile::Save(path, Devices()));
    std::vector<DeviceListEntry> loaded;
    // Without a keyring the store pointer is null and the passwords stay in the file; with one,
    // loading moves them into it.
    ASSERT_TRUE(DeviceListFile::Load(path, &loaded, service.get(), dir.path()));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_STREQ(loaded[0].identity.password, "k3y ring&pw");
    ASSERT_TRUE(DeviceListFile::Save(path, loaded, service.get(), dir.path()));

    // An item is found by the whole set of attributes. The home attribute is the test's own
    // folder, so items of other folders do not match.
    const std::string lookup = "lookup app vantor kind device home " + dir.path() +
                               " device_id VSIM000001SIMAA host '' port 0 user admin";
    for (const char* name : {"camera.xml", "camera.xml.bak"}) {
        const std::string text = dir.Read(name);
        EXPECT_EQ(ModeOf(dir.File(name)), 0600u) << name;
        // The comparison checks both directions: with a keyring the password must be gone from the
        // file, without one it must still be there. The search text ends before the ampersand, so
        // escaping cannot hide a match.
        EXPECT_EQ(text.find("k3y ring") == std::string::npos, WithKeyring()) << name << text;
        EXPECT_EQ(text.find("second") == std::string::npos, WithKeyring()) << name << text;
    }
    if (!WithKeyring()) {
        EXPECT_EQ(SecretTool(lookup), "");
        return;
    }
    EXPECT_EQ(SecretTool(lookup), "k3y ring&pw");
    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Load(path, &back, service.get(), dir.path()));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].identity.password, "k3y ring&pw");
    EXPECT_STREQ(back[1].identity.password, "second");

    // Deleting a device takes its password out of the keyring (once the .bak has moved on).
    back.pop_back();
    // The first save turns the two-device file into the .bak, which still refers to the second
    // password. The second save replaces that .bak with the one-device list, and then nothing
    // refers to it.
    ASSERT_TRUE(DeviceListFile::Save(path, back, service.get(), dir.path()));
    ASSERT_TRUE(DeviceListFile::Save(path, back, service.get(), dir.path()));
    EXPECT_EQ(SecretTool("lookup app vantor kind device home " + dir.path() +
                         " device_id VSIM000002SIMAA host '' port 0 user admin"),
              "");
    EXPECT_EQ(SecretTool(lookup), "k3y ring&pw");
}

TEST(SecretService, AccountsAreHashedAndTheRememberedLoginGoesToTheKeyring) {
    const std::unique_ptr<SecretService> service = SecretService::Connect();
    ASSERT_EQ(service != nullptr, WithKeyring());
    TestFolder dir;
    dir.Write("user.xml",
              "<UserInfo>\n<item>guest</item>\n<item>gpw</item>\n<item>admin</item>\n"
              "<item>adminpw</item>\n<item>1</item>\n<item>1</item>\n<item>1</item>\n"
              "</UserInfo>");
    UserAccounts a;
    ASSERT_TRUE(UserAccountsFile::Load(dir.File("user.xml"), &a));
    // Replaces the plain passwords by hashes in the file, its .bak and the loaded accounts, and
    // puts the password of the current login, here the admin's, into the keyring or the private
    // file.
    RememberedLogin::Migrate(service.get(), dir.path(), dir.File("user.xml"), &a);
    EXPECT_EQ(dir.Read("user.xml").find("adminpw"), std::string::npos);
    EXPECT_EQ(dir.Read("user.xml.bak").find("adminpw"), std::string::npos);
    // MatchLogin gives 1 for the admin, 0 for the guest and -1 for no match; the trailing space
    // below shows that typed text is not trimmed.
    EXPECT_EQ(a.MatchLogin("admin", "adminpw"), 1);
    EXPECT_EQ(a.MatchLogin("admin", "adminpw "), -1);
    EXPECT_EQ(a.remembered_password, "adminpw");
    const std::string file = dir.File(RememberedLogin::kFileName);
    if (WithKeyring()) {
        EXPECT_EQ(SecretTool("lookup app vantor kind login home " + dir.path()), "adminpw");
        EXPECT_EQ(ModeOf(file), 0u);
    } else {
        EXPECT_EQ(TestFolder::ReadPath(file), "adminpw");
        EXPECT_EQ(ModeOf(file), 0600u);
    }
    // Stands for the next start: the file now holds only hashes, so the remembered password can
    // come only from where the first Migrate put it.
    UserAccounts next;
    ASSERT_TRUE(UserAccountsFile::Load(dir.File("user.xml"), &next));
    RememberedLogin::Migrate(service.get(), dir.path(), dir.File("user.xml"), &next);
    EXPECT_EQ(next.remembered_password, "adminpw");
    RememberedLogin::Forget(service.get(), dir.path());
    EXPECT_EQ(SecretTool("lookup app vantor kind login home " + dir.path()), "");
}

}  // namespace
}  // namespace vantor::client
