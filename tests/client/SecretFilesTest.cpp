// Secrets out of the client's files: account passwords as hashes, device passwords and the
// remembered login in a secret store with a reference in the file, the private-file fallback
// without a store, and the migration of files an older client wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "MemorySecretStore.h"
#include "TestFolder.h"
#include "client/core/AtomicFile.h"
#include "client/core/DeviceListFile.h"
#include "client/core/PasswordHash.h"
#include "client/core/RememberedLogin.h"
#include "client/core/TextField.h"
#include "client/core/UserAccounts.h"

namespace vantor::client {
namespace {

using test::MemorySecretStore;
using test::TestFolder;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(PasswordHash, FitsTheAccountFileAndChecksInConstantForm) {
    const std::string h = PasswordHash::Make("g pass");
    ASSERT_EQ(h.size(), PasswordHash::kStoredBytes);
    EXPECT_LE(h.size(), UserAccounts::kValueMaxBytes);
    EXPECT_TRUE(PasswordHash::IsHash(h));
    EXPECT_NE(h.find("$s1$"), std::string::npos);
    EXPECT_NE(PasswordHash::Make("g pass"), h) << "salted: the same password hashes differently";
    struct Case {
        const char* typed;
        bool ok;
    } cases[] = {
        {"g pass", true}, {"g pas", false}, {"g pass ", false}, {"", false}, {"G pass", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordHash::Verify(c.typed, h), c.ok) << c.typed;
    }
    // The stored text itself is no password.
    EXPECT_FALSE(PasswordHash::Verify(h, h));
    // An empty password is hashed like any other.
    EXPECT_TRUE(PasswordHash::Verify("", PasswordHash::Make("")));
    // Values of older files are plain passwords, compared as they are.
    EXPECT_TRUE(PasswordHash::Verify("secret", "secret"));
    EXPECT_FALSE(PasswordHash::Verify("secre", "secret"));
    EXPECT_TRUE(PasswordHash::Verify("", ""));
    std::string damaged = h;
    damaged[10] = '!';
    for (const std::string& s : {damaged, h.substr(0, 30), h + "A", "$s2$" + h.substr(4)}) {
        EXPECT_FALSE(PasswordHash::IsHash(s)) << s;
    }
}

const char kOldUsers[] =
    "<UserInfo>\n<item>guest</item>\n<item>gpw</item>\n<item>admin</item>\n"
    "<item>adm pw</item>\n<item>1</item>\n<item>1</item>\n<item>1</item>\n</UserInfo>";

// An older client's user.xml: the passwords become hashes in the file and its last good copy,
// logins keep working, and the remembered password moves to the store or the private file.
TEST(SecretFiles, OldUserFileMigratesToHashesAndKeepsTheRememberedLogin) {
    for (const bool with_store : {false, true}) {
        SCOPED_TRACE(with_store ? "with a store" : "without a store");
        TestFolder dir;
        MemorySecretStore memory;
        SecretStore* store = with_store ? &memory : nullptr;
        dir.Write("user.xml", kOldUsers);
        UserAccounts a;
        ASSERT_TRUE(UserAccountsFile::Load(dir.File("user.xml"), &a));
        RememberedLogin::Migrate(store, dir.path(), dir.File("user.xml"), &a);

        for (const char* name : {"user.xml", "user.xml.bak"}) {
            const std::string text = dir.Read(name);
            EXPECT_EQ(text.find("gpw"), std::string::npos) << name << ": " << text;
            EXPECT_EQ(text.find("adm pw"), std::string::npos) << name << ": " << text;
            EXPECT_EQ(ModeOf(dir.File(name)), 0600u) << name;
            // The old layout: seven items, none longer than 31 bytes, the closing line.
            EXPECT_TRUE(UserAccountsFile::IsWellFormed(text)) << name;
            const UserAccounts old_reader = UserAccountsFile::Parse(text);
            EXPECT_EQ(old_reader.user_name, "guest");
            EXPECT_EQ(old_reader.admin_name, "admin");
            EXPECT_EQ(old_reader.current_right, 1);
            EXPECT_TRUE(PasswordHash::IsHash(old_reader.admin_password)) << name;
        }
        UserAccounts back;
        ASSERT_TRUE(UserAccountsFile::Load(dir.File("user.xml"), &back));
        EXPECT_EQ(back.MatchLogin("admin", "adm pw"), 1);
        EXPECT_EQ(back.MatchLogin("guest", "gpw"), 0);
        EXPECT_EQ(back.MatchLogin("admin", "gpw"), -1);
        EXPECT_EQ(back.MatchLogin("guest", back.user_password), -1) << "a hash is no password";
        EXPECT_EQ(back.MatchLogin("", ""), -1);
        back.current_right = 1;
        EXPECT_TRUE(back.UnlockMatches("adm pw"));
        EXPECT_FALSE(back.UnlockMatches("gpw"));

        // The next start fills in the remembered password from where it went.
        RememberedLogin::Migrate(store, dir.path(), dir.File("user.xml"), &back);
        EXPECT_EQ(back.remembered_password, "adm pw");
        const std::string file = dir.File(RememberedLogin::kFileName);
        if (with_store) {
            EXPECT_EQ(ModeOf(file), 0u) << "no private file beside a store";
            ASSERT_EQ(memory.items.size(), 1u);
            EXPECT_EQ(memory.items.begin()->first, RememberedLogin::Attributes(dir.path()));
            EXPECT_EQ(memory.items.begin()->second, "adm pw");
        } else {
            EXPECT_EQ(TestFolder::ReadPath(file), "adm pw");
            EXPECT_EQ(ModeOf(file), 0600u);
        }
        RememberedLogin::Forget(store, dir.path());
        EXPECT_EQ(RememberedLogin::Read(store, dir.path()), "");
        EXPECT_TRUE(memory.items.empty());
    }
}

// A remembered login in the private file moves into a store that has appeared since.
TEST(SecretFiles, RememberedLoginMovesFromTheFileIntoANewStore) {
    TestFolder dir;
    ASSERT_TRUE(RememberedLogin::Keep(nullptr, dir.path(), "typed once"));
    MemorySecretStore store;
    EXPECT_EQ(RememberedLogin::Read(&store, dir.path()), "typed once");
    EXPECT_EQ(ModeOf(dir.File(RememberedLogin::kFileName)), 0u);
    EXPECT_EQ(RememberedLogin::Read(&store, dir.path()), "typed once");
    // A store that refuses leaves it in the private file.
    store.items.clear();
    store.refuse = true;
    ASSERT_TRUE(RememberedLogin::Keep(&store, dir.path(), "again"));
    EXPECT_EQ(dir.Read(RememberedLogin::kFileName), "again");
}

std::vector<DeviceListEntry> TwoDevices() {
    std::vector<DeviceListEntry> list(2);
    const char* names[] = {"Hall", "Yard"};
    const char* ids[] = {"VSIM000001SIMAA", "VSIM000002SIMAA"};
    const char* pws[] = {"hall&pw<1>", "yard pw"};
    for (size_t i = 0; i < 2; ++i) {
        CopyTextField(list[i].identity.name, names[i]);
        CopyTextField(list[i].identity.device_id, ids[i]);
        CopyTextField(list[i].identity.user, "admin");
        CopyTextField(list[i].identity.password, pws[i]);
        CopyTextField(list[i].identity.host, "127.0.0.1");
        list[i].identity.port = static_cast<uint16_t>(81 + i);
        list[i].identity.connection_mode = 1;
    }
    return list;
}

bool HasNoPassword(const std::string& text) {
    return text.find("hall") == std::string::npos && text.find("yard pw") == std::string::npos;
}

TEST(SecretFiles, DevicePasswordsGoToTheStoreAndReadBack) {
    TestFolder dir;
    MemorySecretStore store;
    const std::string path = dir.File("camera.xml");
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices(), &store, dir.path()));
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices(), &store, dir.path()));  // and a .bak
    for (const char* name : {"camera.xml", "camera.xml.bak"}) {
        EXPECT_TRUE(HasNoPassword(dir.Read(name))) << name << ": " << dir.Read(name);
        EXPECT_NE(dir.Read(name).find("<Pwd store=\"secret-service\" />"), std::string::npos);
    }
    ASSERT_EQ(store.items.size(), 2u);
    EXPECT_EQ(store.items[DeviceListFile::StoreAttributes(TwoDevices()[0], dir.path())],
              "hall&pw<1>");

    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Load(path, &back, &store, dir.path()));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].identity.password, "hall&pw<1>");
    EXPECT_STREQ(back[1].identity.password, "yard pw");
    EXPECT_EQ(back[1].identity.port, 82);

    // An older reader sees every element in its place and an empty password.
    std::vector<DeviceListEntry> old_reader;
    ASSERT_TRUE(DeviceListFile::Parse(dir.Read("camera.xml"), &old_reader));
    ASSERT_EQ(old_reader.size(), 2u);
    EXPECT_STREQ(old_reader[0].identity.name, "Hall");
    EXPECT_STREQ(old_reader[0].identity.device_id, "VSIM000001SIMAA");
    EXPECT_EQ(old_reader[0].identity.connection_mode, 1);
    EXPECT_EQ(FieldText(old_reader[0].identity.password), "");

    // Another data folder of the same user neither sees nor removes these items.
    TestFolder other;
    std::vector<DeviceListEntry> one = TwoDevices();
    one.resize(1);
    ASSERT_TRUE(DeviceListFile::Save(other.File("camera.xml"), one, &store, other.path()));
    EXPECT_EQ(store.items.size(), 3u);

    // A deleted device's password leaves the store once neither the file nor its last good
    // copy refers to it; a changed password replaces the old one.
    std::vector<DeviceListEntry> list = TwoDevices();
    list.pop_back();
    CopyTextField(list[0].identity.password, "new hall");
    ASSERT_TRUE(DeviceListFile::Save(path, list, &store, dir.path()));
    EXPECT_EQ(store.items.size(), 3u) << "the .bak still refers to the yard";
    ASSERT_TRUE(DeviceListFile::Save(path, list, &store, dir.path()));
    EXPECT_EQ(store.items.size(), 2u);
    back.clear();
    ASSERT_TRUE(DeviceListFile::Load(path, &back, &store, dir.path()));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back[0].identity.password, "new hall");
}

TEST(SecretFiles, OldPlainDeviceListMigratesIntoTheStoreAtLoad) {
    TestFolder dir;
    const std::string path = dir.File("camera.xml");
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices()));  // plain, as an older client wrote
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices()));  // and its plain .bak
    ASSERT_FALSE(HasNoPassword(dir.Read("camera.xml.bak")));
    MemorySecretStore store;
    std::vector<DeviceListEntry> loaded;
    ASSERT_TRUE(DeviceListFile::Load(path, &loaded, &store, dir.path()));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_STREQ(loaded[0].identity.password, "hall&pw<1>");
    for (const char* name : {"camera.xml", "camera.xml.bak"}) {
        EXPECT_TRUE(HasNoPassword(dir.Read(name))) << name << ": " << dir.Read(name);
        EXPECT_EQ(ModeOf(dir.File(name)), 0600u);
    }
    EXPECT_EQ(store.items.size(), 2u);
    // The last good copy reads back with the store too.
    std::vector<DeviceListEntry> from_backup;
    ASSERT_TRUE(DeviceListFile::Load(dir.File("camera.xml.bak"), &from_backup, &store, dir.path()));
    ASSERT_EQ(from_backup.size(), 2u);
    EXPECT_STREQ(from_backup[1].identity.password, "yard pw");
}

// Without a store the passwords stay in the private file, and references the file holds from
// a run with a store survive a save, so nothing is lost while the store is away.
TEST(SecretFiles, WithoutAStoreThePrivateFileKeepsPasswordsAndReferences) {
    TestFolder dir;
    const std::string path = dir.File("camera.xml");
    MemorySecretStore store;
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices(), &store, dir.path()));

    std::vector<DeviceListEntry> no_store;
    ASSERT_TRUE(DeviceListFile::Load(path, &no_store));
    ASSERT_EQ(no_store.size(), 2u);
    EXPECT_EQ(FieldText(no_store[0].identity.password), "");
    // The user retypes one password; the other is saved while it cannot be read.
    CopyTextField(no_store[1].identity.password, "typed");
    ASSERT_TRUE(DeviceListFile::Save(path, no_store));
    const std::string text = dir.Read("camera.xml");
    EXPECT_NE(text.find("<Pwd store=\"secret-service\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<Pwd>typed</Pwd>"), std::string::npos) << text;
    EXPECT_EQ(ModeOf(path), 0600u);

    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Load(path, &back, &store, dir.path()));
    EXPECT_STREQ(back[0].identity.password, "hall&pw<1>");
    EXPECT_STREQ(back[1].identity.password, "typed");
    EXPECT_TRUE(HasNoPassword(dir.Read("camera.xml"))) << "moved into the store at load";
    EXPECT_EQ(dir.Read("camera.xml").find("typed"), std::string::npos);

    // With a store, a password the user empties stays empty.
    CopyTextField(back[0].identity.password, "");
    ASSERT_TRUE(DeviceListFile::Save(path, back, &store, dir.path()));
    back.clear();
    ASSERT_TRUE(DeviceListFile::Load(path, &back, &store, dir.path()));
    EXPECT_EQ(FieldText(back[0].identity.password), "");

    // A store that refuses leaves the password in the file rather than losing it.
    store.refuse = true;
    ASSERT_TRUE(DeviceListFile::Save(path, TwoDevices(), &store, dir.path()));
    EXPECT_NE(dir.Read("camera.xml").find("<Pwd>yard pw</Pwd>"), std::string::npos);
}

}  // namespace
}  // namespace vantor::client
