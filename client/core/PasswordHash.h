// The stored form of a client account's password: a salted scrypt hash, never the password.
//
// Thread: any. Making or checking a hash takes tens of milliseconds and 32 MiB on purpose (that
// is what makes guessing from a stolen user.xml slow); call it on a user action, not per frame.
//
// The form fits the account file's 31-byte value: "$s1$" + 11 characters of salt (8 random
// bytes) + 16 characters of hash (12 bytes), both unpadded base64url; "s1" fixes the scrypt
// parameters N = 2^15, r = 8, p = 1. No password the account rules accept (16 characters at
// most) has that length, so a stored hash and an old plain password cannot be confused.
#pragma once

#include <string>
#include <string_view>

namespace vantor::client {

class PasswordHash {
  public:
    static constexpr size_t kStoredBytes = 31;

    // A new hash of password with a fresh salt; empty only when the system's random source or
    // the hash failed.
    static std::string Make(std::string_view password);

    // true when stored has the form Make gives.
    static bool IsHash(std::string_view stored);

    // true when password matches stored: a hash is recomputed and compared in constant time;
    // anything else is an old plain password, compared (also in constant time) as it is.
    static bool Verify(std::string_view password, std::string_view stored);
};

}  // namespace vantor::client
