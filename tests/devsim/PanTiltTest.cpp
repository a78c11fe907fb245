// The simulated pan/tilt head: held directions step on the clock and stop at the limits,
// stop commands halt one axis, the diagonals, centre and presets jump, cruise sweeps and
// comes back; a camera's handler steers it and kinds without a head stay centred.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/devsim/CgiHandler.h"
#include "tools/devsim/PanTilt.h"

namespace devsim {
namespace {

// Times in the table are multiples of the head's own step interval, so the expected positions do
// not depend on its length.
constexpr int kT = PanTilt::kStep_ms;

// Plays each case on a fresh head, passing the time in by hand, so no test waits for a real clock.
// After every step the position is read at that step's own time.
TEST(PanTilt, CommandsMoveTheViewWithinItsLimits) {
    struct Step {
        int command;  // -1: only read the position
        // Times never go backwards within a case. A step due exactly at a command's time is taken
        // first: a stop at kT still finds the axis one step further.
        int64_t at_ms;
        int pan, tilt;
    };
    // Preset n is stored by command 30 + 2n and recalled by 31 + 2n, so 40 and 41 handle preset 5.
    // Command 43 recalls preset 6, which was not stored, and the expected view is the centre.
    struct Case {
        const char* what;
        // A horizontal cruise repeats after 4 * kPanSteps steps: centre, right end, left end,
        // centre. 4000 * kPanSteps steps are therefore 1000 full rounds, and one more step gives
        // pan 1.
        std::vector<Step> steps;
    } cases[] = {
        {"a press moves at once, a hold steps on, stop holds",
         {{6, 1000, 1, 0},
          {-1, 1000 + kT - 1, 1, 0},
          {-1, 1000 + 2 * kT, 3, 0},
          {7, 1000 + 2 * kT + 50, 3, 0},
          {-1, 1000 + 40 * kT, 3, 0}}},
        {"held left and up stop at the limits",
         {{4, 0, -1, 0},
          {0, 0, -1, -1},
          {-1, 100 * kT, -PanTilt::kPanSteps, -PanTilt::kTiltSteps}}},
        {"held down stops at the lower limit; right keeps the tilt",
         {{2, 0, 0, 1}, {3, 0, 0, 1}, {6, 0, 1, 1}, {-1, 1000 * kT, PanTilt::kPanSteps, 1}}},
        {"stop of one axis leaves the other moving",
         {{4, 0, -1, 0}, {2, 0, -1, 1}, {3, kT, -2, 2}, {-1, 3 * kT, -4, 2}}},
        {"diagonals take one step each and centre returns",
         {{91, 0, 1, -1},
          {91, 0, 2, -2},
          {92, 0, 1, -1},
          {93, 0, 2, 0},
          {-1, 50 * kT, 2, 0},
          {25, 50 * kT, 0, 0}}},
        {"a preset keeps the view and goes back to it",
         {{6, 0, 1, 0},
          {7, 2 * kT, 3, 0},
          {30 + 2 * 5, 2 * kT, 3, 0},
          {25, 3 * kT, 0, 0},
          {31 + 2 * 5, 3 * kT, 3, 0},
          {31 + 2 * 6, 3 * kT, 0, 0}}},
        {"horizontal cruise sweeps end to end and back, then stops",
         {{28, 0, 0, 0},
          {-1, PanTilt::kPanSteps * kT, PanTilt::kPanSteps, 0},
          {-1, 3 * PanTilt::kPanSteps * kT, -PanTilt::kPanSteps, 0},
          {-1, 4 * PanTilt::kPanSteps * kT, 0, 0},
          {-1, 4000 * PanTilt::kPanSteps * kT + kT, 1, 0},
          {29, 4000 * PanTilt::kPanSteps * kT + kT, 1, 0},
          {-1, 5000 * PanTilt::kPanSteps * kT, 1, 0}}},
        {"vertical cruise stops at its stop command",
         {{26, 0, 0, 0}, {27, 2 * kT, 0, 2}, {-1, 9 * kT, 0, 2}}},
    };
    for (const auto& c : cases) {
        PanTilt head;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.command >= 0) {
                EXPECT_TRUE(head.command(s.command, s.at_ms)) << c.what << " #" << i;
            }
            const ViewPosition v = head.position(s.at_ms);
            EXPECT_EQ(v.pan, s.pan) << c.what << " #" << i;
            EXPECT_EQ(v.tilt, s.tilt) << c.what << " #" << i;
        }
    }
    PanTilt head;
    EXPECT_FALSE(head.command(8, 0));
    // The first number past the last preset pair, so it must be refused like the unknown command
    // 8, and neither may move the head.
    EXPECT_FALSE(head.command(30 + 2 * PanTilt::kPresets, 0));
    EXPECT_EQ(head.position(0), ViewPosition{});
}

TEST(PanTilt, OnlyCamerasWithAHeadAreSteered) {
    struct Case {
        DeviceKind kind;
        const char* view;
    } cases[] = {
        {DeviceKind::kCamera, "1,0"},
        {DeviceKind::kAlarmCamera, "1,0"},
        {DeviceKind::kCameraNoPtz, "0,0"},
        {DeviceKind::kDoorBell, "0,0"},
    };
    for (const auto& c : cases) {
        DeviceProfile p;
        p.kind = c.kind;
        p.password = "secret";
        CgiHandler h(p, 1000, 2);
        // Goes through the CGI text rather than PanTilt itself, so the login check and the device
        // kind both take part.
        const auto ptz = [&h](int command, const char* password) {
            h.handle("GET decoder_control.cgi?loginuse=admin&loginpas=" + std::string(password) +
                     "&command=" + std::to_string(command) + "&onestep=0 ");
        };
        ptz(6, "wrong");  // refused: the head stays
        EXPECT_EQ(h.setting("view"), "0,0") << static_cast<int>(c.kind);
        ptz(6, "secret");
        // The stop follows directly, before a further step falls due, so a camera with a head ends
        // at exactly one step.
        ptz(7, "secret");
        EXPECT_EQ(h.setting("view"), c.view) << static_cast<int>(c.kind);
    }
}

}  // namespace
}  // namespace devsim
