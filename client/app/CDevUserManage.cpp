#include "CDevUserManage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PasswordHash.h"
#include "client/core/RememberedLogin.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 300;
}  // namespace

CDevUserManage::CDevUserManage(AppContext& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("151");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet());
    auto* title = new QLabel(app.Text(LangTag::DevMenu, 6), this);
    title->setStyleSheet("font-size: 15px; font-weight: 600; color: #1F2A37;");
    title->setGeometry(20, 14, 300, 24);
    auto edit = [this](int id, int x, int y, bool secret, const std::string& value) {
        auto* e = new QLineEdit(QString::fromStdString(value), this);
        e->setObjectName(QString::number(id));
        e->setGeometry(x, y, 190, 32);
        e->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
        // Nothing can be typed until EnableEditing runs, so opening the dialog and pressing save
        // leaves both passwords as they are.
        e->setEnabled(false);
        return e;
    };
    // Each label names the field under it (also for a screen reader).
    // Each label names the field under it (also for a screen reader).
    auto label = [this, &app](int id, int entry, int x, int y, QLineEdit* field) {
        auto* l = new QLabel(app.Text(LangTag::DevUserManageContent, entry), this);
        l->setObjectName(QString::number(id));
        l->setGeometry(x, y, 190, 18);
        l->setBuddy(field);
        field->setAccessibleName(l->text());
    };
    const UserAccounts& a = app.accounts;
    // Eight characters whatever the password: neither it nor its length is shown.
    const std::string stand_in(8, '*');
    user_name_ = edit(1031, 30, 80, false, a.user_name);
    label(1087, 0, 30, 60, user_name_);
    user_password_ = edit(1193, 240, 80, true, stand_in);
    label(1088, 1, 240, 60, user_password_);
    admin_name_ = edit(1033, 30, 150, false, a.admin_name);
    label(1089, 2, 30, 130, admin_name_);
    admin_password_ = edit(1192, 240, 150, true, stand_in);
    label(1090, 3, 240, 130, admin_password_);
    // Connected after the fields got their stars: setting that first text must not count as a
    // change, or a save would hash the stars as the new password.
    connect(user_password_, &QLineEdit::textChanged, this,
            [this] { user_password_changed_ = true; });
    connect(admin_password_, &QLineEdit::textChanged, this,
            [this] { admin_password_changed_ = true; });
    setWindowTitle(title->text());
    setAccessibleName(title->text());

    const QPixmap normal(app.SkinFolder() + "/Lock_s1.bmp"),
        other(app.SkinFolder() + "/Lock_s2.bmp");
    auto* edit_button = new CSkinButton(1085, this);
    edit_button->SetImages(normal, other, other, normal);
    edit_button->setText(app.Text(LangTag::DevUserManageContent, 4));
    // The buttons are placed from the right edge: this one spans 150 to 290 and the save button
    // 300 to 440, which leaves a gap of 10 and a margin of 20.
    edit_button->setGeometry(kWidth - 310, 230, 140, 36);
    connect(edit_button, &QAbstractButton::clicked, this, [this] { EnableEditing(); });
    auto* save = new CSkinButton(1086, this);
    save->SetImages(normal, other, other, normal);
    save->setText(app.Text(LangTag::DevUserManageContent, 5));
    save->setGeometry(kWidth - 160, 230, 140, 36);
    connect(save, &QAbstractButton::clicked, this, [this] { TrySave(); });
    auto* close = new CSkinButton(1084, this);
    close->LoadSkin(app.SkinFolder(), "dev_manage_close_", SkinFamily::DialogClose);
    close->setGeometry(kWidth - 32, 8, 24, 24);
    close->setAccessibleName(app.Text(LangTag::DevClientText, kTextClose));
    close->setToolTip(close->accessibleName());
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    edit_button->setAccessibleName(edit_button->text());
    save->setAccessibleName(save->text());
}

void CDevUserManage::EnableEditing() {
    for (QLineEdit* e : {user_name_, user_password_, admin_name_, admin_password_}) {
        e->setEnabled(true);
    }
}

int CDevUserManage::TrySave() {
    const std::string un = user_name_->text().toStdString();
    // An unchanged stand-in is no password to check.
    const std::string up = user_password_changed_ ? user_password_->text().toStdString() : "";
    const std::string an = admin_name_->text().toStdString();
    const std::string ap = admin_password_changed_ ? admin_password_->text().toStdString() : "";
    // Checked before anything is written to app_.accounts, so a refused edit changes no account
    // and the typed text stays in the fields to be corrected.
    const int rule = UserAccounts::ValidateEdit(un, up, an, ap);
    if (rule != 0) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevNotify, rule));
        return rule;
    }
    // The fields lock again once the check has passed; another edit starts with the edit button.
    for (QLineEdit* e : {user_name_, user_password_, admin_name_, admin_password_}) {
        e->setEnabled(false);
    }
    UserAccounts& a = app_.accounts;
    a.user_name = un;
    a.admin_name = an;
    // The flag decides here, not the text: up is empty both for an untouched field and for an
    // emptied one, and only the second may replace the hash.
    if (user_password_changed_) {
        a.user_password = PasswordHash::Make(up);
    }
    if (admin_password_changed_) {
        a.admin_password = PasswordHash::Make(ap);
    }
    // A remembered login of the account whose password changed follows the new password.
    const bool own_changed =
        a.current_right == 1 ? admin_password_changed_ : user_password_changed_;
    // With current_right 1 the administrator's password is the one that counts. If just the
    // ordinary account's password was changed then, own_changed is false and the remembered login
    // stays as it was.
    if (own_changed && a.remember_password == 1) {
        a.remembered_password = a.current_right == 1 ? ap : up;
        RememberedLogin::Keep(app_.secrets, app_.data_folder, a.remembered_password);
    }
    // Cleared after the last step that reads them. The typed text stays in the fields, so a second
    // save without further typing must not treat it as new.
    user_password_changed_ = admin_password_changed_ = false;
    UserAccountsFile::Save(app_.File("user.xml"), a);
    return 0;
}

void CDevUserManage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kPanel);
    p.fillRect(QRect(0, 0, width(), 4), skin::kAccent);
    p.setPen(skin::kRule);
    // drawRect with a thin pen covers one pixel more than the rectangle's size, so 460 by 300 is
    // reduced to 459 by 299 to keep the right and bottom lines inside the dialog.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vantor::client
