// The mail providers the sender box offers and what choosing one fills in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/settings/MailPresets.h"

namespace vantor::client {
namespace {

TEST(MailPresets, NineProvidersOfferedForTheLocalPartAndFoundByDomain) {
    const auto& all = MailPresets::All();
    ASSERT_EQ(all.size(), 9u);
    std::set<std::string> suffixes;
    // Checks the table row by row: security must lie between 0 and 2 and the port above 0. The
    // suffix is printed on failure to show which preset is wrong.
    for (const MailPreset& p : all) {
        suffixes.insert(p.suffix);
        EXPECT_GE(p.security, 0) << p.suffix;
        EXPECT_LE(p.security, 2) << p.suffix;
        EXPECT_GT(p.port, 0) << p.suffix;
    }
    EXPECT_EQ(suffixes.size(), 9u);  // no suffix twice

    // Only the text before the @ counts here. The half-typed "gm" does not narrow the list, so
    // nine addresses still come back.
    const auto offers = MailPresets::Offers("cam@gm");
    ASSERT_EQ(offers.size(), 9u);
    EXPECT_EQ(offers[0], "cam@gmail.com");
    EXPECT_TRUE(MailPresets::Offers("").empty());
    EXPECT_TRUE(MailPresets::Offers("@gmail.com").empty());

    // The domain is compared without regard to case, and as a whole: further text after gmail.com
    // makes it another domain.
    const MailPreset* gmail = MailPresets::ForAddress("Cam.Alerts@GMail.com");
    ASSERT_NE(gmail, nullptr);
    EXPECT_STREQ(gmail->server, "smtp.gmail.com");
    EXPECT_EQ(gmail->port, 465);
    EXPECT_EQ(MailPresets::ForAddress("cam@example.org"), nullptr);
    EXPECT_EQ(MailPresets::ForAddress("no-at-sign"), nullptr);
    EXPECT_EQ(MailPresets::ForAddress("x@gmail.com.evil"), nullptr);
    EXPECT_EQ(MailPresets::kPlainPort, 25);
}

}  // namespace
}  // namespace vantor::client
