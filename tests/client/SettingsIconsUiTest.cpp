// The settings sheet's page list: every page of a camera and of a recorder has its icon from
// the skin (a0-a10 for a camera; a0-a6, a9, a10, a11 for a recorder). The information page:
// what the device reports shows in labels, states as texts; only pages that write have Apply.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/CCDevInfo.h"
#include "client/settings/CCDevParamSetDlg.h"
#include "client/settings/SettingsPageTable.h"
#include "client/settings/SettingsPageWidget.h"

namespace vantor::client {
namespace {

TEST(SettingsIcons, EveryPageOfTheListHasItsSkinIcon) {
    AppContext app;
    app.program_folder = DataPaths::ExecutableFolder();
    ASSERT_TRUE(app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1));
    for (const int32_t kind : {kKindCamera, kKindRecorder}) {
        CCDevInfo dev(kind);
        CCDevParamSetDlg sheet(app, nullptr);
        sheet.SetDevice(&dev);
        auto* list = sheet.findChild<QListWidget*>("13579");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), kind == kKindCamera ? 11 : 10);
        for (int row = 0; row < list->count(); ++row) {
            const QIcon icon = list->item(row)->icon();
            EXPECT_FALSE(icon.isNull()) << kind << " row " << row;
            EXPECT_EQ(icon.availableSizes().value(0), QSize(28, 28)) << kind << " row " << row;
        }
    }
}

TEST(SettingsInfoPage, StatesShowAsTextsInLabelsAndOnlyWritingPagesHaveApply) {
    AppContext app;
    app.program_folder = DataPaths::ExecutableFolder();
    ASSERT_TRUE(app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1));
    const auto info = [&app](int entry) { return app.Text(LangTag::DevParamInfo, entry); };
    const auto apply = [](const QWidget& page) {
        for (auto* b : page.findChildren<QPushButton*>()) {
            if (b->accessibleName() == "Apply") {
                return true;
            }
        }
        return false;
    };
    const struct {
        bool nas;
        FormValues values;
        std::map<std::string, QString> shown;
    } cases[] = {
        {false,
         {{"sys_ver", "48.53.64.1"},
          {"alias", "Porch"},
          {"alarm_status", "1"},
          {"sd_status", "2"},
          {"sd_total", "30000"},
          {"dns_status", "0"},
          {"upnp_status", "7"}},
         {{"sys_ver", "48.53.64.1"},
          {"alarm_status", info(18)},
          {"sd_status", info(15)},
          {"sd_total", "30000"},
          {"dns_status", info(17)},
          {"upnp_status", "7"}}},
        {true,
         {{"alarm_status", "255"}, {"disk_status", "0"}, {"p2p_status", "1"}, {"dns_status", "0"}},
         {{"alarm_status", info(19)},
          {"disk_status", info(13)},
          {"p2p_status", info(16)},
          {"dns_status", "0"}}},
    };
    for (const auto& c : cases) {
        const PageLayout& layout = *SettingsPageTables::For(SettingsPage::kInfo, c.nas);
        SettingsPageWidget page(app, layout, {}, nullptr);
        page.SetValues(c.values);
        // The alias is the one field the user edits; every other one is a label.
        const auto edits = page.findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 1) << c.nas;
        EXPECT_EQ(edits[0]->accessibleName(), info(1));
        for (const auto& [key, text] : c.shown) {
            const FieldLayout* f = SettingsPageTables::Find(layout, key);
            ASSERT_NE(f, nullptr) << key;
            QLabel* shown = nullptr;
            for (auto* l : page.findChildren<QLabel*>()) {
                shown = l->accessibleName() == page.Caption(*f) ? l : shown;
            }
            ASSERT_NE(shown, nullptr) << key;
            EXPECT_EQ(shown->text(), text) << key;
            EXPECT_EQ(shown->focusPolicy(), Qt::StrongFocus) << key;
        }
        // The form still carries the device's numbers, and the name it writes.
        for (const auto& [key, value] : c.values) {
            EXPECT_EQ(page.Values().at(key), value) << key;
        }
        EXPECT_TRUE(apply(page)) << "the name is written from this page";
    }

    // A page of reported values only writes nothing: no Apply.
    constexpr FieldLayout kReported[] = {
        {"sys_ver", FieldKind::kReadOnlyText, 0, 32, {LangTag::DevParamInfo, 0}},
        {"sd_total", FieldKind::kReadOnlyInt, 32, 4, {LangTag::DevParamInfo, 5}},
    };
    const PageLayout reported{SettingsPage::kInfo, 1, 36, 2, 36, kReported};
    EXPECT_FALSE(SettingsPageTables::Writes(reported));
    SettingsPageWidget page(app, reported, {}, nullptr);
    EXPECT_FALSE(apply(page));
    page.SetLoaded(true);  // nothing to enable, and no crash without the button
    for (bool nas : {false, true}) {
        for (SettingsPage p : SettingsPageTables::ListPages(nas)) {
            const PageLayout* layout = SettingsPageTables::For(p, nas);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(SettingsPageTables::Writes(*layout), p != SettingsPage::kAccessories)
                << "page " << static_cast<int>(p) << (nas ? " (recorder)" : "");
        }
    }
}

}  // namespace
}  // namespace vantor::client
