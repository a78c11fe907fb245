// The words a new user reads about devices and panes: filled in every shipped language, and
// chosen by state.
#include <gtest/gtest.h>

#include <string>

#include "client/core/DeviceWords.h"
#include "client/core/LanguageTables.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PaneNoticeRule.h"

namespace vantor::client {
namespace {

TEST(NewUserWords, EveryEntryIsFilledInEveryShippedLanguage) {
    for (int index : {0, 1, 4, 5, 6, 7}) {
        LanguageTables lang;
        ASSERT_TRUE(lang.Load(VANTOR_LANGUAGE_DIR, index)) << index;
        for (int e : {0, 10, 20, 30, 31, 32, 33, 34, 35, 36, 40, 41, kTextFingerprint,
                      kTextFingerprintBad, kTextWhyIdentityMismatch, kTextWhyServerRefused}) {
            EXPECT_FALSE(lang.Text(LangTag::DevNewUserText, e).empty())
                << LanguageTables::FileName(index) << " entry " << e;
        }
        // Placeholders the code fills must be there in every language.
        for (int e : {kTextAddAllPassword, kTextAddedCount, kTextFieldMissing,
                      kTextPlaybackPressPlay, kTextFingerprintBad}) {
            EXPECT_NE(std::string(lang.Text(LangTag::DevNewUserText, e)).find("%1"),
                      std::string::npos)
                << LanguageTables::FileName(index) << " entry " << e;
        }
    }
}

TEST(NewUserWords, KindNamesAndReasonsByCode) {
    LanguageTables lang;
    ASSERT_TRUE(lang.Load(VANTOR_LANGUAGE_DIR, 1));  // English
    EXPECT_EQ(DeviceWords::KindName(0, lang), "Pan/tilt camera");
    EXPECT_EQ(DeviceWords::KindName(1, lang), "Recorder");
    EXPECT_EQ(DeviceWords::KindName(4, lang), "Door-bell");
    EXPECT_EQ(DeviceWords::KindName(5, lang), "Camera");
    EXPECT_EQ(DeviceWords::KindName(6, lang), "ONVIF");
    EXPECT_TRUE(DeviceWords::KindName(7, lang).empty());
    EXPECT_TRUE(DeviceWords::KindName(-1, lang).empty());
    EXPECT_EQ(DeviceWords::Why(3, lang).substr(0, 27), "Wrong user name or password");
    EXPECT_EQ(DeviceWords::Why(6, lang).substr(0, 17), "Unknown device ID");
    EXPECT_TRUE(DeviceWords::Why(7, lang).empty());
}

TEST(PaneNoticeRule, WhatAPaneWithoutPictureSays) {
    const struct {
        const char* what;
        bool playing;
        int32_t state;
        int want;
    } cases[] = {
        {"nothing for it", false, PaneNoticeRule::kNoDevice, kTextPaneEmpty},
        {"its device is offline", false, 1, kTextPaneOffline},
        {"its device connects", false, 2, kTextPaneConnecting},
        {"its device refused the account", false, 3, kTextPaneRefused},
        {"its device was not found", false, 4, kTextPaneTimedOut},
        {"its device is unreachable", false, 5, kTextPaneUnreachable},
        {"its device ID is unknown", false, 6, kTextPaneInvalidId},
        {"online, video on its way", false, 0, kTextPaneStarting},
        {"a state from a newer library", false, 42, kTextPaneOffline},
        {"playing", true, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaneNoticeRule::Entry(c.playing, c.state), c.want) << c.what;
    }
}

}  // namespace
}  // namespace vantor::client
