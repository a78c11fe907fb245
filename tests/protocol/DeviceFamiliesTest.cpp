/*
 * Checks the way from a device ID to its connection data: the ID's prefix selects a family number,
 * and that number selects an initialisation string and decides how the session key is made. The
 * prefix rules are tested both for their shape and by looking up an ID built from each.
 * Initialisation strings are decoded here by a small separate decoder rather than the transport's
 * own, so the two readings are independent. Key derivation is checked through its output and also
 * through the exact lines it logs.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "TestTools.h"
#include "protocol/DeviceFamilies.h"
#include "protocol/SessionCipher.h"

using namespace vantor;

namespace {

// The transport's reading of an initialisation string: fields of two letters per byte.
bool decodeField(const std::string& field, std::string* text) {
    if (field.empty() || field.size() % 2 != 0) {
        return false;
    }
    // Cleared after the length check, so a field of bad length leaves the caller's text as it was,
    // while a bad letter leaves the part decoded so far.
    text->clear();
    for (size_t i = 0; i < field.size(); i += 2) {
        // The letters A to P stand for 0 to 15, high half first: "GB" gives 6 and 1, which is 0x61
        // or 'a'. Characters below 'A', such as digits, come out negative and are refused too.
        int hi = field[i] - 'A', lo = field[i + 1] - 'A';
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) {
            return false;
        }
        text->push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

}  // namespace

TEST(DeviceFamilies, RulesHaveTheirShape) {
    const FamilyPrefixRule* rules = FamilyPrefixRules();
    std::set<int> families;
    int exclusions = 0;
    for (size_t i = 0; i < kFamilyPrefixRuleCount; ++i) {
        const auto& r = rules[i];
        size_t n = std::strlen(r.prefix);
        EXPECT_TRUE(n >= 2 && n <= 5) << r.prefix;
        for (size_t k = 0; k < n; ++k) {
            EXPECT_TRUE(std::isupper(r.prefix[k])) << r.prefix;
        }
        // The exclusion is spelled as a whole three-letter prefix, not as the one letter that may
        // not follow, so it must begin with the rule's own two letters.
        if (r.notFollowedBy[0] != 0) {
            ++exclusions;
            EXPECT_EQ(n, 2u);
            EXPECT_EQ(std::strlen(r.notFollowedBy), 3u);
            EXPECT_EQ(std::strncmp(r.notFollowedBy, r.prefix, 2), 0);
        }
        families.insert(r.family);
        // Every rule can match: no earlier rule takes all of its IDs.
        std::string id = std::string(r.prefix) + "123456ABCDE";
        // A digit follows the prefix, so the ID can't run on into a longer prefix or hit the
        // exclusion by accident.
        EXPECT_EQ(FamilyIndexOf(id.c_str()), r.family) << id;
    }
    EXPECT_EQ(exclusions, 1);
    // Together these checks fix the exact set: 0 to 40 is 41 numbers, and without 31 and 32 that
    // leaves 39, so every other number has at least one rule.
    EXPECT_EQ(families.size(), 39u);
    EXPECT_EQ(families.count(31) + families.count(32), 0u);
    EXPECT_EQ(*families.begin(), 0);
    EXPECT_EQ(*families.rbegin(), 40);
}

// An unknown, null or too short ID gives -1. Since rules are tried in order, "VXR123" falls to the
// two-letter rule while "vxq0001" passes it by and reaches the later one.
TEST(DeviceFamilies, LookupEdgeCases) {
    const struct {
        const char* id;
        int family;
    } cases[] = {
        {nullptr, -1},         {"", -1},        {"VN", -1},       // shorter than 3
        {"vnta000001abcd", 0}, {"VntB1", 1},    {"VNTC0001", 2},  // case-insensitive, order
        {"VX0001", 9},         {"vxq0001", 10},  // the two-letter rule yields to VXQ
        {"VXR123", 9},         {"QQQ123", -1},  {"W", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FamilyIndexOf(c.id), c.family) << (c.id ? c.id : "(null)");
    }
}

TEST(DeviceFamilies, InitStringsDecodeToInvalidHosts) {
    for (int f = 0; f < kFamilyCount; ++f) {
        SCOPED_TRACE(f);
        const char* s = FamilyInitString(f);
        ASSERT_NE(s, nullptr);
        std::string str(s);
        EXPECT_GE(str.size(), 60u);
        EXPECT_LE(str.size(), 114u);
        EXPECT_LT(str.size(), kFamilyInitStringBytes);
        int fields = 0;
        size_t start = 0;
        for (;;) {
            // Cuts the string at commas. At the last field find returns npos, which is passed on
            // as the length so that substr takes the rest.
            size_t comma = str.find(',', start);
            std::string field =
                str.substr(start, comma == std::string::npos ? comma : comma - start);
            std::string text;
            ASSERT_TRUE(decodeField(field, &text)) << field;
            ++fields;
            size_t colon = text.rfind(':');
            ASSERT_NE(colon, std::string::npos) << text;
            std::string host = text.substr(0, colon);
            int port = std::stoi(text.substr(colon + 1));
            EXPECT_TRUE(port > 0 && port < 65536) << text;
            // Nine is one character of name plus the eight of ".invalid". That ending is reserved
            // and never resolves, so none of these strings can lead to a real server.
            EXPECT_GE(host.size(), 9u);
            EXPECT_EQ(host.substr(host.size() - 8), ".invalid") << text;
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        EXPECT_GE(fields, 1);
        EXPECT_LE(fields, 3);
    }
    // Both numbers just outside the range must give null rather than read beyond the table.
    EXPECT_EQ(FamilyInitString(-1), nullptr);
    EXPECT_EQ(FamilyInitString(kFamilyCount), nullptr);
}

TEST(DeviceFamilies, SessionKeys) {
    EXPECT_EQ(std::strlen(SessionKeySalt), 32u);
    for (const char* p = SessionKeySalt; *p; ++p) {
        EXPECT_TRUE(std::isxdigit(*p) && !std::isupper(*p));
    }
    EXPECT_EQ(std::strlen(DefaultSessionKey), 10u);
    for (const char* p = DefaultSessionKey; *p; ++p) {
        EXPECT_TRUE(std::islower(*p));
    }

    uint8_t key[kSessionKeyBytes];
    testtools::LogCapture log;
    DeriveSessionKey(7, "VKEY001234ABCDE", key);
    const std::string tmp = std::string("VKEY001234ABCDE") + SessionKeySalt;
    // The log lines are compared character by character, so their spelling, tabs and trailing
    // space must stay as they are.
    EXPECT_TRUE(log.has("before tmp \t\t\t= " + tmp + " \n"));
    EXPECT_TRUE(log.has("affter p \t\t\t= " + md5hex(tmp) + " \n"));
    EXPECT_TRUE(log.has("pkey gAeskey \t= " + md5hex(tmp).substr(0, 16) + " \n"));
    DeriveSessionKey(-1, "VKEY001234ABCDE", key);
    EXPECT_TRUE(log.has(std::string("pkey gAeskey \t= ") + DefaultSessionKey + " \n"));
    for (int f : {7, 25}) {
        DeriveSessionKey(f, "VKEY001234ABCDE", key);
        std::string hex = md5hex(std::string("VKEY001234ABCDE") + SessionKeySalt);
        // The key is the first 16 characters of the hex text itself, not the 16 bytes those digits
        // describe.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 16), hex.substr(0, 16));
    }
    // An over-long ID is cut to 31 characters instead of overflowing the 64-byte text.
    std::string longId(80, 'W');
    // The 31 characters kept, the 32 of the salt and the terminator fill the 64 bytes exactly.
    DeriveSessionKey(25, longId.c_str(), key);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 16),
              md5hex(longId.substr(0, 31) + SessionKeySalt).substr(0, 16));
    // Families 7 and 25 derive their key from the ID, so their neighbours on both sides are tried
    // here, along with -1 and the two ends of the range.
    for (int f : {-1, 0, 6, 8, 24, 26, 40}) {
        // The filler makes sure that the six zeros after the ten-letter key were written by the
        // call and weren't there before.
        std::memset(key, 0xEE, sizeof key);
        DeriveSessionKey(f, "VNT0001", key);
        EXPECT_EQ(std::memcmp(key, DefaultSessionKey, 10), 0);
        for (int i = 10; i < 16; ++i) {
            EXPECT_EQ(key[i], 0);
        }
    }
}
