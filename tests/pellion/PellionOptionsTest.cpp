// The download program's command line: what runs headless, what runs the window, and what is
// refused before anything connects (a password on the command line above all).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/pellion/PellionOptions.h"

namespace pellion {
namespace {

// Feeds whole command lines to ParsePellionOptions and checks whether each is taken, in which
// mode, or with which message it is refused. Split cuts a line at white space, so the tables can
// hold plain text; it knows no quotes, no argument can contain a blank, and an empty line gives an
// empty list. The list holds the arguments alone, without a program name. Each test first runs a
// table of accepted and refused lines, then parses single lines to look at the fields they fill
// in.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

TEST(PellionOptions, CommandLinesAreTakenOrRefusedWithAReason) {
    struct Case {
        const char* line;
        bool ok;
        PellionOptions::Mode mode;
        const char* error_part;
    };
    using M = PellionOptions::Mode;
    // Refused rows name kHelp only to fill the field, as the mode is compared just for accepted
    // ones. The handle 4294967297 is 2^32 + 1, so a parser that cut it to 32 bits would see 1.
    // Channel 4 is refused while channel 3 is taken further down.
    const Case cases[] = {
        {"--id VSIM000001SIMAA --user admin --file a.h264 --out /tmp/r", true, M::kHeadless, ""},
        {"--host 127.0.0.1 --port 8080 --user admin --file a.h264 --out /tmp/r", true, M::kHeadless,
         ""},
        {"--client 4294967297 --language 2", true, M::kWindow, ""},
        {"--help", true, M::kHelp, ""},
        {"--id X --user admin --file a.h264 --out /tmp/r --password pw", false, M::kHelp,
         "--password is not taken"},
        {"--id VSIM000001SIMAA --user admin --file a.h264", false, M::kHelp, "--out is missing"},
        {"--host 127.0.0.1 --user admin --file a.h264 --out /tmp/r", false, M::kHelp,
         "--host needs --port"},
        {"--host h --port 70000 --user a --file f --out o", false, M::kHelp, "1 to 65535"},
        {"--client 0", false, M::kHelp, "window handle"},
        {"--client 5 --id X", false, M::kHelp, "does not go with"},
        {"--id VSIM000001SIMAA --user admin --file ../../etc/x --out /tmp/r", false, M::kHelp,
         "file name"},
        {"--frobnicate 1", false, M::kHelp, "unknown option"},
        {"--nas --channel 2 --part 1 --id VSIM000001SIMAA --user admin --file /hd1/ch2/a.rec "
         "--out /tmp/r",
         true, M::kHeadless, ""},
        {"--nas --id VSIM000001SIMAA --user admin --file a.rec --out /tmp/r", false, M::kHelp,
         "--nas needs --channel"},
        {"--channel 1 --id VSIM000001SIMAA --user admin --file a.rec --out /tmp/r", false, M::kHelp,
         "go with --nas"},
        {"--nas --channel 4 --id VSIM000001SIMAA --user admin --file a.rec --out /tmp/r", false,
         M::kHelp, "channel or partition"},
        {"--nas --channel 1 --part x --id VSIM000001SIMAA --user a --file a.rec --out /r", false,
         M::kHelp, "--part needs a number"},
        {"", false, M::kHelp, "nothing to do"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so neither options nor a message can carry over from the line
        // before.
        PellionOptions o;
        std::string error;
        EXPECT_EQ(ParsePellionOptions(Split(c.line), &o, &error), c.ok) << c.line << ": " << error;
        if (c.ok) {
            EXPECT_EQ(o.mode, c.mode) << c.line;
        } else {
            // Only a fragment is compared, so the wording around it can change, but the refusal
            // must be for the reason the row is about.
            EXPECT_NE(error.find(c.error_part), std::string::npos) << c.line << ": " << error;
        }
    }
    PellionOptions o;
    std::string error;
    ASSERT_TRUE(ParsePellionOptions(
        Split("--host 127.0.0.1 --port 8080 --user admin --file a.h264 --out /r --size 99"), &o,
        &error));
    // An address without an ID makes the request a direct one.
    EXPECT_EQ(o.request.kind, vantor::client::kPellionKindDirect);
    EXPECT_EQ(o.request.port, 8080);
    EXPECT_EQ(o.request.size_bytes, 99u);
    // The parser never fills in the password; the program gets it from the environment or standard
    // input later.
    EXPECT_TRUE(o.request.password.empty());
    // Without --nas the request goes to the camera library.
    EXPECT_EQ(o.request.library, vantor::client::kPellionLibraryCamera);
    // Parsed into the same object as before, so the library has to change from camera to recorder
    // and not just keep its value.
    ASSERT_TRUE(
        ParsePellionOptions(Split("--nas --channel 3 --part 2 --id VSIM000001SIMAA --user a "
                                  "--file /hd2/ch3/a.rec --out /r"),
                            &o, &error));
    EXPECT_EQ(o.request.library, vantor::client::kPellionLibraryRecorder);
    EXPECT_EQ(o.request.channel, 3);
    EXPECT_EQ(o.request.partition, 2);
}

TEST(PellionOptions, ClipExportsNeedBothPointsInOrder) {
    // Ends with a blank so that the rows can append further options directly.
    const std::string dev = "--id VSIM000001SIMAA --user admin --file a.h264 --out /tmp/r ";
    struct Case {
        std::string line;
        bool ok;
        bool clip;
        const char* error_part;
    };
    // The clip options stand or fall together: one point alone, or a format without points, is
    // refused. Two offsets can be compared at once, so a reversed or equal pair fails here, before
    // anything connects. A local file replaces the device options and still needs --out.
    const Case cases[] = {
        {dev + "--from 00:00:10 --to 00:00:40", true, true, ""},
        {dev + "--from 00:00:10 --to 00:00:40 --format avi", true, true, ""},
        {dev + "--nas --channel 1 --from 0:0:1 --to 0:0:2", true, true, ""},
        {"--local /tmp/a.avi --from 00:00:01 --to 00:00:02 --out /tmp/r", true, true, ""},
        {dev, true, false, ""},
        {dev + "--from 00:00:10", false, false, "both --from and --to"},
        {dev + "--format mp4", false, false, "both --from and --to"},
        {dev + "--from 00:00:40 --to 00:00:10", false, false, "--to must come after"},
        {dev + "--from 00:00:10 --to 00:00:10", false, false, "--to must come after"},
        {dev + "--from 10 --to 00:00:40", false, false, "is not a time"},
        {dev + "--from 0:0:1 --to 0:0:2 --format webm", false, false, "mp4 or avi"},
        {dev + "--from", false, false, "needs a time"},
        {"--local /tmp/a.avi --from 0:0:1 --to 0:0:2", false, false, "--out is missing"},
        {"--local /tmp/a.avi --user u --from 0:0:1 --to 0:0:2 --out /r", false, false,
         "--local takes a file"},
        {"--client 5 --from 0:0:1 --to 0:0:2", false, false, "does not go with a clip"},
    };
    for (const Case& c : cases) {
        PellionOptions o;
        std::string error;
        EXPECT_EQ(ParsePellionOptions(Split(c.line), &o, &error), c.ok) << c.line << ": " << error;
        if (c.ok) {
            // Holds for accepted rows with and without a clip; a clip export has no window mode.
            EXPECT_EQ(o.mode, PellionOptions::Mode::kHeadless) << c.line;
            EXPECT_EQ(o.clip, c.clip) << c.line;
        } else {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << c.line << ": " << error;
        }
    }
    PellionOptions o;
    std::string error;
    // An offset and a wall clock time cannot be put in order until the recording's start is known,
    // so the parser has to accept the pair and leave the check to ResolveClipRange.
    ASSERT_TRUE(ParsePellionOptions(
        Split(dev + "--from 0:1:2 --to 2027-01-04T10:00:10 --format avi"), &o, &error))
        << error;
    // 0:1:2 is one minute and two seconds, 60 + 2 = 62.
    EXPECT_EQ(o.from, (ClipTime{ClipTime::Kind::kOffset, 62}));
    // Only the kind is compared, because this test does not fix the time zone as the ClipTimeUtc
    // fixture does.
    EXPECT_EQ(o.to.kind, ClipTime::Kind::kWallClock);
    EXPECT_EQ(o.format, ClipFormat::kAvi);
    // The help text has to mention the clip options, so it cannot fall behind the parser
    // unnoticed.
    EXPECT_NE(std::string(PellionUsage()).find("--from T --to T"), std::string::npos);
}

}  // namespace
}  // namespace pellion
