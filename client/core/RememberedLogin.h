// The password the login dialog fills in when the user ticked "remember password".
//
// Thread: user-interface thread. With a Secret Service (store not null) it is the item
// {app: vantor, kind: login, home: data folder}; without one it is the file kFileName in the
// data folder, mode 0600, holding the password and nothing else. Keeping it with a store also
// removes that file, and reading with a store moves a password found in the file into the store.
#pragma once

#include <string>
#include <string_view>

#include "SecretStore.h"
#include "UserAccounts.h"

namespace vantor::client {

class RememberedLogin {
  public:
    static constexpr const char* kFileName = "login.secret";
    static constexpr size_t kMaxBytes = 256;

    // Empty when nothing is remembered (or the store cannot be read).
    static std::string Read(SecretStore* store, const std::string& data_folder);
    static bool Keep(SecretStore* store, const std::string& data_folder, std::string_view password);
    // Removes it from the store and the file.
    static void Forget(SecretStore* store, const std::string& data_folder);

    static SecretStore::Attributes Attributes(const std::string& data_folder);

    // At start-up, after the accounts were read from users_path: a file of an older client
    // (plain passwords) is written again with hashes, its remembered password moving to Keep;
    // then remembered_password is filled from Read when remember password is 1.
    static void Migrate(SecretStore* store, const std::string& data_folder,
                        const std::string& users_path, UserAccounts* accounts);
};

}  // namespace vantor::client
