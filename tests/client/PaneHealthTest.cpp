// The health overlay's numbers: rates over the interval between readings, a new player's
// counters starting over, and the path of a device.
#include <gtest/gtest.h>

#include "client/live/PaneHealth.h"

namespace vantor::client {
namespace {

TEST(PaneHealthRules, RatesComeFromTheIntervalAndANewPlayerStartsOver) {
    PaneHealth h;
    using P = PaneHealth::Path;
    // First reading: counters only, no rates yet.
    PaneHealth::Reading r = h.Update({1000, 10, 50000, 10, 25000, 2}, 0, P::Lan);
    EXPECT_FALSE(r.rates);
    EXPECT_EQ(r.dropped, 2u);
    // 2 s later: 50 pictures, 500 000 bytes, 50 frames decoded in 120 ms.
    r = h.Update({3000, 60, 550000, 60, 145000, 3}, 1, P::Lan);
    ASSERT_TRUE(r.rates);
    EXPECT_DOUBLE_EQ(r.fps, 25.0);
    EXPECT_DOUBLE_EQ(r.kbit_per_s, 2000.0);
    EXPECT_DOUBLE_EQ(r.decode_ms, 2.4);
    EXPECT_EQ(r.dropped, 3u);
    EXPECT_EQ(r.reconnects, 1);
    // Nothing decoded in the next second: no division by zero, decode time 0.
    r = h.Update({4000, 60, 550000, 60, 145000, 3}, 1, P::Lan);
    ASSERT_TRUE(r.rates);
    EXPECT_EQ(r.fps, 0.0);
    EXPECT_EQ(r.decode_ms, 0.0);
    // A reading at the same moment gives no rates and does not replace the base.
    r = h.Update({4000, 70, 560000, 70, 150000, 3}, 1, P::Lan);
    EXPECT_FALSE(r.rates);
    // Counters that went backwards: another player instance; start over.
    r = h.Update({5000, 5, 1000, 5, 900, 0}, 2, P::Lan);
    EXPECT_FALSE(r.rates);
    r = h.Update({6000, 30, 251000, 30, 50900, 0}, 2, P::Lan);
    ASSERT_TRUE(r.rates);
    EXPECT_DOUBLE_EQ(r.fps, 25.0);
    EXPECT_DOUBLE_EQ(r.decode_ms, 2.0);
}

TEST(PaneHealthRules, PathOfADevice) {
    using P = PaneHealth::Path;
    struct Case {
        bool p2p;
        int mode;
        const char* host;
        P want;
    } cases[] = {
        {true, 0, "", P::Unknown},
        {true, 1, "", P::Direct},
        {true, 2, "", P::Relayed},
        {true, 3, "", P::Lan},
        {true, 9, "", P::Unknown},
        {false, 0, "127.0.0.5", P::Lan},
        {false, 0, "10.1.2.3", P::Lan},
        {false, 0, "172.16.0.1", P::Lan},
        {false, 0, "172.31.255.1", P::Lan},
        {false, 0, "172.32.0.1", P::Direct},
        {false, 0, "192.168.1.20", P::Lan},
        {false, 0, "169.254.3.4", P::Lan},
        {false, 0, "203.0.113.9", P::Direct},
        {false, 0, "cam.example.org", P::Direct},
        {false, 2, "", P::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaneHealth::PathOf(c.p2p, c.mode, c.host), c.want)
            << c.p2p << " " << c.mode << " " << c.host;
    }
}

TEST(PaneHealthRules, TextShowsDashesUntilRatesExist) {
    const PaneHealth::Texts t{QStringLiteral("%1 fps, %2 kbit/s, decode %3 ms"),
                              QStringLiteral("dropped %1, reconnects %2, %3"),
                              QStringLiteral("LAN"), QStringLiteral("direct"),
                              QStringLiteral("relayed")};
    PaneHealth::Reading r;
    r.path = PaneHealth::Path::Relayed;
    r.reconnects = 4;
    r.dropped = 7;
    EXPECT_EQ(PaneHealth::Format(r, t),
              QStringLiteral("- fps, - kbit/s, decode - ms\ndropped 7, reconnects 4, relayed"));
    r.rates = true;
    r.fps = 24.96;
    r.kbit_per_s = 2048.4;
    r.decode_ms = 2.44;
    r.path = PaneHealth::Path::Unknown;
    EXPECT_EQ(PaneHealth::Format(r, t),
              QStringLiteral("25.0 fps, 2048 kbit/s, decode 2.4 ms\ndropped 7, reconnects 4, -"));
}

}  // namespace
}  // namespace vantor::client
