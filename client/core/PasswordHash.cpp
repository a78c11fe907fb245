/*
 * Turns a password into a fixed-length string and checks a password against one. Make draws a
 * random salt, runs scrypt and joins tag, salt text and hash text; IsHash accepts only that
 * layout; Verify takes the salt back out, repeats scrypt and compares. Encode and Decode must stay
 * inverse, and the size constants must agree with kStoredBytes: 4 + 11 + 16 = 31.
 */
#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>

namespace vantor::client {

namespace {

constexpr std::string_view kTag = "$s1$";
constexpr size_t kSaltBytes = 8;
constexpr size_t kHashBytes = 12;
constexpr size_t kSaltChars = 11;  // unpadded base64 of 8 bytes
constexpr size_t kHashChars = 16;  // of 12 bytes
// These costs are not written into the string, so changing one under the same tag makes stored
// hashes fail to match.
constexpr uint64_t kScryptN = uint64_t{1} << 15;
constexpr uint64_t kScryptR = 8;
constexpr uint64_t kScryptP = 1;
// EVP_PBE_scrypt fails when it needs more than this; an N of 2^16 would already do so.
constexpr uint64_t kScryptMaxMem = 64u << 20;  // 128 * r * N = 32 MiB, with room

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Encode(const unsigned char* data, size_t n) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < n; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) {
        // Pads the last group with zero bits: 8 bytes leave 4 bits after 10 characters, 12 bytes
        // leave none.
        out += kAlphabet[(acc << (6 - bits)) & 0x3F];
    }
    return out;
}

int Value(char c) {
    for (int i = 0; i < 64; ++i) {
        if (kAlphabet[i] == c) {
            return i;
        }
    }
    return -1;
}

// Fails on a character outside the alphabet, or on text giving more or fewer than n bytes; out may
// then be partly written. Spare low bits, two for 11 characters, are ignored.
bool Decode(std::string_view text, unsigned char* out, size_t n) {
    uint32_t acc = 0;
    int bits = 0;
    size_t done = 0;
    for (char c : text) {
        const int v = Value(c);
        if (v < 0) {
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (done == n) {
                return false;
            }
            out[done++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    return done == n;
}

bool Scrypt(std::string_view password, const unsigned char* salt, unsigned char* hash) {
    return EVP_PBE_scrypt(password.data(), password.size(), salt, kSaltBytes, kScryptN, kScryptR,
                          kScryptP, kScryptMaxMem, hash, kHashBytes) == 1;
}

}  // namespace

std::string PasswordHash::Make(std::string_view password) {
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1 || !Scrypt(password, salt, hash)) {
        return {};
    }
    std::string out(kTag);
    out += Encode(salt, sizeof salt);
    out += Encode(hash, sizeof hash);
    OPENSSL_cleanse(hash, sizeof hash);
    return out;
}

bool PasswordHash::IsHash(std::string_view stored) {
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    return stored.size() == kStoredBytes && stored.substr(0, kTag.size()) == kTag &&
           Decode(stored.substr(kTag.size(), kSaltChars), salt, sizeof salt) &&
           Decode(stored.substr(kTag.size() + kSaltChars, kHashChars), hash, sizeof hash);
}

bool PasswordHash::Verify(std::string_view password, std::string_view stored) {
    if (!IsHash(stored)) {
        // Lengths differ: no secret to protect beyond the length, which a plain file shows.
        return password.size() == stored.size() &&
               CRYPTO_memcmp(password.data(), stored.data(), stored.size()) == 0;
    }
    unsigned char salt[kSaltBytes];
    unsigned char want[kHashBytes];
    unsigned char got[kHashBytes];
    // IsHash has already decoded both parts, so these results need no check.
    Decode(stored.substr(kTag.size(), kSaltChars), salt, sizeof salt);
    Decode(stored.substr(kTag.size() + kSaltChars, kHashChars), want, sizeof want);
    // A failed scrypt counts as a mismatch, and the && keeps got from being compared unset.
    const bool ok = Scrypt(password, salt, got) && CRYPTO_memcmp(got, want, kHashBytes) == 0;
    OPENSSL_cleanse(got, sizeof got);
    return ok;
}

}  // namespace vantor::client
