// The control panel's captions in every shipped language show whole on their buttons: each
// fits its cell (88 x 28) or corner (70 x 30) after CaptionFit, in the panel's own type.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QToolButton>

#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataPaths.h"
#include "client/panel/CaptionFit.h"

namespace vantor::client {
namespace {

bool Whole(const FittedCaption& f, QSize room) {
    const QFontMetrics fm(f.font);
    for (const QString& line : f.text.split('\n')) {
        if (fm.horizontalAdvance(line) > room.width()) {
            return false;
        }
    }
    return f.fits && f.text.count('\n') <= 1 && QString(f.text).replace('\n', ' ') != QString();
}

TEST(PanelCaptions, EveryLanguagesCaptionsFitTheirButtons) {
    const QToolButton probe;  // the panel's buttons' own type
    const QSize cell(88 - 10, 28 - 4);
    const QSize corner(70 - 10, 30 - 4);
    // Chinese, English, German, French, Czech, Spanish.
    for (int language : {0, 1, 4, 5, 6, 7}) {
        AppContext app;
        app.program_folder = DataPaths::ExecutableFolder();
        ASSERT_TRUE(app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), language))
            << language;
        std::vector<QString> captions;
        for (int entry : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13}) {
            captions.push_back(app.Text(LangTag::DevCtrolName, entry));
        }
        for (int entry : {kTextDeviceOsd, kTextModuleLight, kTextModuleSocket, kTextModuleLock}) {
            captions.push_back(app.Text(LangTag::DevClientText, entry));
        }
        for (const QString& c : captions) {
            const FittedCaption f = CaptionFit::Fit(probe.font(), c, cell);
            EXPECT_TRUE(Whole(f, cell)) << language << ": " << c.toStdString();
            EXPECT_EQ(QString(f.text).replace('\n', ' '), c);  // nothing dropped
        }
        for (int entry : {9, 10, 19}) {  // record, snapshot, stop video
            const QString c = app.Text(LangTag::DevCtrolName, entry);
            EXPECT_TRUE(Whole(CaptionFit::Fit(probe.font(), c, corner), corner))
                << language << ": " << c.toStdString();
        }
        const QString full = app.Text(LangTag::DevClientText, kTextFullScreen);
        EXPECT_TRUE(Whole(CaptionFit::Fit(probe.font(), full, corner), corner))
            << language << ": " << full.toStdString();
    }
    // A caption that has no break and cannot fit says so rather than claiming it does.
    EXPECT_FALSE(CaptionFit::Fit(probe.font(), QString(60, 'W'), cell).fits);
}

}  // namespace
}  // namespace vantor::client
