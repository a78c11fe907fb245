// In and out points as users type them: both forms, and everything that must be refused with
// a message rather than taken as some other time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/pellion/ClipTime.h"

namespace pellion {
namespace {

// Checks the path from typed text to a usable clip range: ParseClipTime turns text into an offset
// or a wall clock time, ResolveClipRange turns two of those into offsets within a recording, and
// FormatClipOffset turns an offset back into text. The parser tests run in a fixture that sets TZ
// to UTC for the whole process and puts the earlier state back afterwards, so the epoch seconds in
// the tables hold on every machine. The range and format tests need no zone, since they start from
// numbers or offsets.
class ClipTimeUtc : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        saved_ = tz ? tz : "";
        // Kept apart from the text so that TearDown can tell an unset TZ from one set to an empty
        // string.
        had_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; changing the variable alone need not affect
        // conversions such as localtime_r.
        tzset();
    }
    void TearDown() override {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(ClipTimeUtc, ParsesOffsetsAndWallClockTimes) {
    struct Case {
        const char* text;
        ClipTime::Kind kind;
        int64_t seconds;
    };
    // Offsets need no padding, and hours may pass 99: 1:02:03 is 3600 + 120 + 3 = 3723. The 2024
    // row is the last second of a leap day.
    const Case cases[] = {
        {"00:00:00", ClipTime::Kind::kOffset, 0},
        {"00:00:30", ClipTime::Kind::kOffset, 30},
        {"1:02:03", ClipTime::Kind::kOffset, 3723},
        {"0:0:5", ClipTime::Kind::kOffset, 5},
        {"123:59:59", ClipTime::Kind::kOffset, 123 * 3600 + 3599},
        {"1970-01-01T00:00:00", ClipTime::Kind::kWallClock, 0},
        {"2027-01-04T10:00:10", ClipTime::Kind::kWallClock, 1799056810},
        {"2024-02-29T23:59:59", ClipTime::Kind::kWallClock, 1709251199},
    };
    for (const Case& c : cases) {
        ClipTime t;
        std::string error;
        ASSERT_TRUE(ParseClipTime(c.text, &t, &error)) << c.text << ": " << error;
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.seconds, c.seconds) << c.text;
    }
}

TEST_F(ClipTimeUtc, RefusesGarbageWithAMessage) {
    // Near misses of both forms: missing or overlong parts, stray characters at either end, values
    // out of range, days the calendar lacks (2023 has no 29 February), and an hour count too large
    // for 64 bits. The 1969 row is one second before the epoch.
    const char* const cases[] = {
        "",
        "30",
        "00:30",
        "00:00:60",
        "00:60:00",
        "-1:00:00",
        "00:00:0x",
        " 00:00:10",
        "00:00:10 ",
        "00:00:10\n",
        "00:00:123",
        "10000:00:00",
        "99999999999999999999:00:00",
        "00::10",
        "::",
        "2027-01-04 10:00:10",
        "2027-1-04T10:00:10",
        "2027-02-30T10:00:10",
        "2023-02-29T10:00:10",
        "2027-13-01T10:00:10",
        "2027-00-01T10:00:10",
        "2027-01-00T10:00:10",
        "2027-01-04T24:00:00",
        "2027-01-04T10:00",
        "2027-01-04T10:00:10Z",
        "1969-12-31T23:59:59",
        "T",
        "2027-01-04T",
        "00:00:10; rm -rf /",
    };
    for (const char* text : cases) {
        // 77 is a marker that none of these texts spells, so a parser that stores a partial result
        // before refusing is caught below.
        ClipTime t{ClipTime::Kind::kOffset, 77};
        std::string error;
        EXPECT_FALSE(ParseClipTime(text, &t, &error)) << '"' << text << '"';
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(t.seconds, 77) << "written on failure: " << text;
    }
}

TEST(ClipRange, ChecksOrderStartAndEnd) {
    const ClipTime off10{ClipTime::Kind::kOffset, 10};
    const ClipTime off40{ClipTime::Kind::kOffset, 40};
    const int64_t start = 1'800'000'000;
    const ClipTime clock5{ClipTime::Kind::kWallClock, start + 5};
    const ClipTime clock35{ClipTime::Kind::kWallClock, start + 35};
    const ClipTime before{ClipTime::Kind::kWallClock, start - 1};
    struct Case {
        const char* what;
        ClipTime from, to;
        int64_t start, length;
        bool ok;
        int64_t in, out;
        const char* message;
    };
    // A length of -1 skips the end check and a start of 0 means the start is unknown. The end
    // itself is allowed: out 40 passes with length 40 and fails with 39. Wall clock points become
    // offsets by subtracting start, so start + 5 gives 5.
    const Case cases[] = {
        {"offsets", off10, off40, 0, 60, true, 10, 40, ""},
        {"length unknown yet", off10, off40, 0, -1, true, 10, 40, ""},
        {"to the very end", off10, off40, 0, 40, true, 10, 40, ""},
        {"wall clock", clock5, clock35, start, 60, true, 5, 35, ""},
        {"mixed", clock5, off40, start, 60, true, 5, 40, ""},
        {"out before in", off40, off10, 0, 60, false, 0, 0, "must come after"},
        {"out equals in", off10, off10, 0, 60, false, 0, 0, "must come after"},
        {"beyond the end", off10, off40, 0, 39, false, 0, 0, "beyond the end"},
        {"clock without start", clock5, clock35, 0, 60, false, 0, 0, "needs the recording's"},
        {"clock before start", before, clock35, start, 60, false, 0, 0, "before the recording"},
    };
    for (const Case& c : cases) {
        int64_t in = -1, out = -1;
        std::string error;
        EXPECT_EQ(ResolveClipRange(c.from, c.to, c.start, c.length, &in, &out, &error), c.ok)
            << c.what << ": " << error;
        if (c.ok) {
            EXPECT_EQ(in, c.in) << c.what;
            EXPECT_EQ(out, c.out) << c.what;
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
            // A refused range must leave the caller's in point as it was.
            EXPECT_EQ(in, -1) << c.what;
        }
    }
}

// Only the seconds are compared after the round trip, not the text. The last value, 359999, is
// 99:59:59, the largest with two hour digits.
TEST(ClipRange, FormatsOffsetsBackToWhatTheParserTakes) {
    for (const int64_t s :
         {int64_t{0}, int64_t{59}, int64_t{3600}, int64_t{3723}, int64_t{99 * 3600 + 3599}}) {
        ClipTime t;
        std::string error;
        ASSERT_TRUE(ParseClipTime(FormatClipOffset(s), &t, &error)) << s << ": " << error;
        EXPECT_EQ(t.seconds, s);
    }
}

}  // namespace
}  // namespace pellion
