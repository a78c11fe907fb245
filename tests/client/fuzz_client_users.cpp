// user.xml may be damaged or written by hand: any bytes must parse and round-trip safely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/core/PasswordHash.h"
#include "client/core/UserAccounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::client::UserAccountsFile;
    const auto a =
        UserAccountsFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // What we write we must read back identically.
    if (!(UserAccountsFile::Parse(UserAccountsFile::Format(a)) == a)) {
        std::abort();
    }
    // A stored password item is read as a hash or as an old plain password; either way the
    // check never reads past it (a hash-shaped item costs one real scrypt run).
    for (const std::string& stored : {a.user_password, a.admin_password}) {
        if (vantor::client::PasswordHash::IsHash(stored) &&
            vantor::client::PasswordHash::Verify(stored, stored)) {
            std::abort();  // the stored form is never its own password
        }
    }
    return 0;
}
