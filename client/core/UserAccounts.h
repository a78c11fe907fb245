// The two local accounts of the client ("user.xml") and the right of the logged-in account.
//
// Thread: user-interface thread only. "user.xml" is a line file despite its name:
//   <UserInfo>\n
//   <item>user name</item>\n ... seven items ... \n
//   </UserInfo>            (no line end)
// in the order user name, user password, administrator name, administrator password,
// remember name, remember password, current right. Every value is at most kValueMaxBytes
// bytes. The two password items hold PasswordHash forms, never a password; a file of an older
// client still holds plain ones, which HashPlainPasswords turns into hashes. The file is
// written with mode 0600.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::client {

struct UserAccounts {
    static constexpr size_t kValueMaxBytes = 31;

    std::string user_name;
    std::string admin_name;
    std::string user_password;   // stored form: PasswordHash, or plain from an older file
    std::string admin_password;  // likewise
    int32_t remember_name = 0;
    int32_t remember_password = 0;
    int32_t current_right = 0;  // 1 administrator, 0 ordinary user
    // Not in user.xml: the password the login dialog fills in when remember password is 1
    // (RememberedLogin keeps it in the Secret Service or a private file).
    std::string remembered_password;

    bool operator==(const UserAccounts&) const = default;

    // Login rule: the ordinary account is tried first; a match needs a non-empty name.
    // Returns 0 (user), 1 (administrator) or -1 (no match).
    int MatchLogin(std::string_view name, std::string_view password) const;

    // Lock view rule: the password of the account that is logged in.
    bool UnlockMatches(std::string_view password) const;

    // Replaces every plain password by its hash; the plain password of the remembered account
    // (remember password 1, the account of current right) goes to remembered_password first,
    // unless that already holds one. true when anything changed.
    bool HashPlainPasswords();

    // Account edit rules: 0 when the four texts may be stored, else the DevNotify entry of the
    // first rule broken (14 spaces or characters, 15 equal names, 16 too long).
    static constexpr size_t kEditMaxChars = 16;
    static int ValidateEdit(std::string_view user_name, std::string_view user_password,
                            std::string_view admin_name, std::string_view admin_password);
};

class UserAccountsFile {
  public:
    static constexpr size_t kFileMaxBytes = 64 * 1024;
    static constexpr int kItemCount = 7;

    // Parses the text of a "user.xml". Items beyond seven, and everything after the closing
    // line, are ignored; values are cut to kValueMaxBytes. Never fails: what cannot be read
    // stays empty or 0.
    static UserAccounts Parse(std::string_view text);

    // true when text has the opening line first and the closing line after it: a file cut
    // short or overwritten with something else is not.
    static bool IsWellFormed(std::string_view text);

    // The file's text for the accounts, as they are.
    static std::string Format(const UserAccounts& accounts);

    // false when the file does not exist or cannot be read (accounts stay empty). The
    // passwords stay as the file has them.
    static bool Load(const std::string& path, UserAccounts* accounts);
    // Never writes a plain password: plain ones are hashed in what is written, and in the last
    // good copy kept beside the file (the previous file of an older client held them).
    static bool Save(const std::string& path, const UserAccounts& accounts);
};

}  // namespace vantor::client
