#include "CDevScene.h"

#include <QLabel>
#include <QListWidget>

#include "CCDevTreeList.h"
#include "ManageLook.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"

namespace vantor::client {

namespace {
// One unit is 1.5 pixels across and 1.625 down: 557 * 1.5 = 835.5 and 347 * 1.625 = 563.9.
constexpr int kWidth = 835;  // the dialog's 557 x 347 units
constexpr int kHeight = 564;
constexpr int kTreeWidth = 300;
constexpr int kTreeTop = 38;
}  // namespace

CDevScene::CDevScene(AppContext& app, DeviceRegistry& registry, QWidget* parent) : QDialog(parent) {
    setObjectName("153");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet() + ManageLook::Sheet());
    const QString title_text = app.Text(LangTag::DevSceneContent, 0);
    setWindowTitle(title_text);
    setAccessibleName(title_text);
    auto* title = ManageLook::TitleBar(app, 1100, title_text, this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);
    auto* close = ManageLook::CloseButton(app, 1101, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    auto* tree = new CCDevTreeList(app, registry, this);
    // The tree starts one pixel in and ends at y = 563, one short of the height, which leaves the
    // border free.
    tree->setGeometry(1, kTreeTop + ManageLook::kTitleHeight, kTreeWidth,
                      kHeight - kTreeTop - ManageLook::kTitleHeight - 1);

    // Disabling happens inside this helper, so a button that gains an action must be enabled by
    // its caller. The 28-pixel buttons end 4 pixels above the tree.
    const auto header_button = [&](int id, const char* stem, int caption_entry, int x) {
        auto* b = new CSkinButton(id, this);
        b->LoadSkin(app.SkinFolder(), stem, SkinFamily::LayoutHeader);
        b->setGeometry(x, ManageLook::kTitleHeight + 6, 28, 28);
        const QString caption = app.Text(LangTag::DevMenu, caption_entry);
        b->setAccessibleName(caption);
        b->setToolTip(caption);
        b->setEnabled(false);
        return b;
    };
    header_button(1103, "bottom_adddev", 9, kTreeWidth - 64);
    header_button(1104, "bottom_deldev", 10, kTreeWidth - 32);
    auto* search = ManageLook::TextButton(app, 1102, app.Text(LangTag::DevManageContent, 12), this);
    search->setGeometry(kWidth - 244, kHeight - 50, 110, 34);
    search->setEnabled(false);
    auto* ok = ManageLook::TextButton(app, 1060, app.Text(LangTag::DevOther, 3), this);
    ok->setGeometry(kWidth - 122, kHeight - 50, 110, 34);
    ok->setEnabled(false);
    tree->Fill();
    // Only controls that can take focus are listed; the disabled buttons are left out.
    ManageLook::TabOrder({tree->list(), close});
    close->setFocus();
}

void CDevScene::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

void CDevScene::mousePressEvent(QMouseEvent* event) {
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
