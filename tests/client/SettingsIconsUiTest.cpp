// The settings sheet's page list: every page of a camera and of a recorder has its icon from
// the skin (a0-a10 for a camera; a0-a6, a9, a10, a11 for a recorder).
#include <gtest/gtest.h>

#include <QListWidget>

#include "AppContext.h"
#include "CCDevInfo.h"
#include "CCDevParamSetDlg.h"
#include "DataPaths.h"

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

}  // namespace
}  // namespace vantor::client
