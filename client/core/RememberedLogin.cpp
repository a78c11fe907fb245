/*
 * Keeps the login password in the secret store when one is given and accepts it, and otherwise in
 * a file in the data folder. Read tries the store first, then the file, and hands a password found
 * there to Keep, which writes one place or the other. Migrate runs after the accounts are loaded
 * and uses both.
 */
#include "RememberedLogin.h"

#include <unistd.h>

#include "AtomicFile.h"
#include "DataPaths.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

std::string FilePath(const std::string& data_folder) {
    return DataPaths::Join(data_folder, RememberedLogin::kFileName);
}

}  // namespace

SecretStore::Attributes RememberedLogin::Attributes(const std::string& data_folder) {
    return {{"app", "vantor"}, {"kind", "login"}, {"home", data_folder}};
}

std::string RememberedLogin::Read(SecretStore* store, const std::string& data_folder) {
    std::string secret;
    // A store error is treated like a missing item: the file is tried next.
    if (store != nullptr &&
        store->Lookup(Attributes(data_folder), &secret) == SecretStore::Found::kYes) {
        return secret;
    }
    if (!AtomicFile::Read(FilePath(data_folder), kMaxBytes, &secret)) {
        return {};
    }
    if (store != nullptr) {
        Keep(store, data_folder, secret);
    }
    return secret;
}

bool RememberedLogin::Keep(SecretStore* store, const std::string& data_folder,
                           std::string_view password) {
    // The file goes only after the store has accepted the password; a refusal falls through to
    // writing it.
    if (store != nullptr &&
        store->Store(Attributes(data_folder), "Vantor remembered login", password)) {
        ::unlink(FilePath(data_folder).c_str());
        return true;
    }
    if (store != nullptr) {
        DebugOut("remembered login: the Secret Service refused it, kept in %s\n", kFileName);
    }
    return AtomicFile::Write(FilePath(data_folder), password.substr(0, kMaxBytes),
                             AtomicFile::kSecretMode);
}

void RememberedLogin::Forget(SecretStore* store, const std::string& data_folder) {
    if (store != nullptr) {
        store->Clear(Attributes(data_folder));
    }
    ::unlink(FilePath(data_folder).c_str());
}

void RememberedLogin::Migrate(SecretStore* store, const std::string& data_folder,
                              const std::string& users_path, UserAccounts* accounts) {
    // The accounts file is rewritten only when this call returns true.
    if (accounts->HashPlainPasswords()) {
        // Kept first: the file written next no longer has the password to fill in.
        if (!accounts->remembered_password.empty()) {
            Keep(store, data_folder, accounts->remembered_password);
        }
        if (UserAccountsFile::Save(users_path, *accounts)) {
            DebugOut("user.xml: the passwords are stored as hashes now.\n");
        }
    }
    // A value already in memory wins, so Read is asked only when the field is empty.
    if (accounts->remember_password == 1 && accounts->remembered_password.empty()) {
        accounts->remembered_password = Read(store, data_folder);
    }
}

}  // namespace vantor::client
