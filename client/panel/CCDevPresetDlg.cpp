#include "CCDevPresetDlg.h"

#include <QPushButton>
#include <QSignalBlocker>

#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"

namespace vantor::client {

namespace {
constexpr int kCtrlPresets = 5;  // DevCtrolName: presets
// Preset 0 is control 1007, presets 1-15 are 1013-1027.
int PresetId(int preset) {
    return preset == 0 ? 1007 : 1012 + preset;
}
}  // namespace

CCDevPresetDlg::CCDevPresetDlg(const AppContext& app, DeviceSource device, QWidget* panel)
    : PanelPopup(app.Text(LangTag::DevCtrolName, kCtrlPresets), QSize(288, 232), std::move(device),
                 panel) {
    setObjectName(QStringLiteral("174"));
    const QRect body = Body();
    const QString name = app.Text(LangTag::DevClientText, kTextPresetNumber);
    constexpr int kColumns = 4;
    const int cell_w = body.width() / kColumns;
    for (int i = 0; i < PresetPick::kPresetCount; ++i) {
        // Indexes run from 0 while the user sees numbers from 1: index 6 is labelled 7 and sits in
        // row 1, column 2.
        auto* b = new QPushButton(QString::number(i + 1), this);
        b->setObjectName(QString::number(PresetId(i)));
        b->setCheckable(true);
        b->setAccessibleName(name.arg(i + 1));
        b->setGeometry(body.left() + (i % kColumns) * cell_w, body.top() + (i / kColumns) * 32,
                       cell_w - 6, 28);
        // "toggled": a click and an assistive tool's toggle action both give it.
        connect(b, &QPushButton::toggled, this, [this, i] { Choose(i); });
        numbers_[i] = b;
    }
    // Starts below four rows of 32 pixels; more presets or fewer columns would need this row and
    // the popup height changed.
    const int row = body.top() + 4 * 32 + 6;
    auto* set = new QPushButton(app.Text(LangTag::DevClientText, kTextPresetSet), this);
    set->setObjectName(QStringLiteral("1"));
    set->setGeometry(body.left(), row, 84, 26);
    auto* go = new QPushButton(app.Text(LangTag::DevClientText, kTextPresetGo), this);
    go->setObjectName(QStringLiteral("2"));
    go->setGeometry(body.left() + 92, row, 84, 26);
    auto* close = new QPushButton(app.Text(LangTag::DevClientText, kTextClose), this);
    close->setGeometry(body.right() - 84, row, 84, 26);
    connect(set, &QPushButton::clicked, this, [this] { Apply(false); });
    connect(go, &QPushButton::clicked, this, [this] { Apply(true); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void CCDevPresetDlg::Choose(int preset) {
    // toggled fires both ways, so the button's state tells choosing from clearing. Clicking the
    // selected number again leaves nothing selected, held as -1.
    if (numbers_[preset]->isChecked()) {
        pick_.Select(preset);
    } else if (pick_.selected() == preset) {
        pick_.Select(-1);
    }
    for (int i = 0; i < PresetPick::kPresetCount; ++i) {
        // setChecked emits toggled, which would call Choose again from inside this loop.
        const QSignalBlocker quiet(numbers_[i]);
        numbers_[i]->setChecked(i == pick_.selected());
    }
}

void CCDevPresetDlg::Apply(bool go) {
    // Runs before the checks are cleared, while the selection is still the one the user made.
    pick_.Apply(Device(), go);
    for (QAbstractButton* b : numbers_) {
        // Unblocked, clearing the selected button would enter Choose and alter pick_ as a side
        // effect.
        const QSignalBlocker quiet(b);
        b->setChecked(false);
    }
    hide();
}

}  // namespace vantor::client
