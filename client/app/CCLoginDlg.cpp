/*
 * Checks a typed name and password against the local accounts and records the outcome in the
 * shared UserAccounts. The constructor builds the fixed-size window and fills the edits from what
 * was remembered. The login button and Return in either edit lead to TryLogin, which on a match
 * updates the current right and the remember flags, keeps or drops the password, saves the
 * accounts and accepts the dialog. WouldLogIn runs the same match without changing anything, so a
 * caller can test the prefilled fields first.
 */
#include "CCLoginDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>

#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogPlacement.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PasswordHash.h"
#include "client/core/RememberedLogin.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {
// The window cannot be resized, so the children get fixed positions once in the constructor and no
// resizeEvent is needed. A new size means checking those numbers too.
constexpr int kWidth = 360;
constexpr int kHeight = 420;
}  // namespace

CCLoginDlg::CCLoginDlg(AppContext& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("104");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(app.Text(LangTag::VantorTitle, 0));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet());
    const QString skin = app.SkinFolder();

    auto* logo = new QLabel(this);
    logo->setObjectName("1239");
    logo->setPixmap(QPixmap(skin + "/logoicon.bmp"));
    // Centred: (360 - 64) / 2 puts the left edge at 148.
    logo->setGeometry((kWidth - 64) / 2, 70, 64, 64);
    auto* title = new QLabel(app.Text(LangTag::VantorTitle, 0), this);
    title->setObjectName("1240");
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("font-size: 17px; font-weight: 600; color: #1F2A37;");
    title->setGeometry(20, 142, kWidth - 40, 28);

    auto* user_icon = new QLabel(this);
    user_icon->setPixmap(QPixmap(skin + "/login_user_s.bmp"));
    user_icon->setGeometry(70, 195, 24, 24);
    name_ = new QLineEdit(this);
    name_->setObjectName("1241");
    name_->setGeometry(100, 190, 190, 34);
    auto* pwd_icon = new QLabel(this);
    pwd_icon->setPixmap(QPixmap(skin + "/login_pwd_s.bmp"));
    pwd_icon->setGeometry(70, 245, 24, 24);
    password_ = new QLineEdit(this);
    password_->setObjectName("1242");
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(100, 240, 190, 34);

    remember_name_ = new QCheckBox(app.Text(LangTag::DevOther, 7), this);
    remember_name_->setObjectName("1043");
    remember_name_->setGeometry(70, 286, 220, 22);
    remember_password_ = new QCheckBox(app.Text(LangTag::DevOther, 8), this);
    remember_password_->setObjectName("1044");
    remember_password_->setGeometry(70, 310, 220, 22);

    auto* login = new CSkinButton(1011, this);
    const QPixmap normal(skin + "/login_btn_s2.bmp"), other(skin + "/login_btn_s3.bmp");
    login->SetImages(normal, other, other, other);
    login->setText(app.Text(LangTag::DevOther, 0));
    login->setGeometry(70, 350, 220, 36);
    connect(login, &QAbstractButton::clicked, this, [this] { TryLogin(); });

    auto* close = new CSkinButton(1007, this);
    close->LoadSkin(skin, "dev_manage_close_", SkinFamily::DialogClose);
    close->setGeometry(kWidth - 32, 8, 24, 24);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* minimise = new CSkinButton(1008, this);
    minimise->LoadSkin(skin, "dlg_min_", SkinFamily::TitleBar);
    minimise->setGeometry(kWidth - 60, 8, 24, 24);
    connect(minimise, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    // The icons beside the fields say what they are for; a screen reader hears it as names.
    setAccessibleName(windowTitle());
    name_->setAccessibleName(app.Text(LangTag::DevNewUserText, kTextUserName));
    password_->setAccessibleName(app.Text(LangTag::DevNewUserText, kTextPassword));
    // The placeholders copy the accessible names, so the names must be set first.
    name_->setPlaceholderText(name_->accessibleName());
    password_->setPlaceholderText(password_->accessibleName());
    login->setAccessibleName(login->text());
    close->setAccessibleName(app.Text(LangTag::DevClientText, kTextClose));
    close->setToolTip(close->accessibleName());
    minimise->setAccessibleName(app.Text(LangTag::DevClientText, kTextMinimise));
    minimise->setToolTip(minimise->accessibleName());
    user_icon->setAccessibleName(name_->accessibleName());
    pwd_icon->setAccessibleName(password_->accessibleName());

    const UserAccounts& a = app.accounts;
    // current_right still holds the right from the accounts as loaded or last used: 1 picks the
    // administrator's fields, any other value the user's.
    if (a.remember_name == 1) {
        name_->setText(QString::fromStdString(a.current_right == 1 ? a.admin_name : a.user_name));
    }
    if (a.remember_password == 1) {
        // Accounts not yet migrated (still plain in memory) fill in as an older client did;
        // a hash is never shown.
        const std::string& stored = a.current_right == 1 ? a.admin_password : a.user_password;
        // A remembered password that is not empty wins. When it is empty and the stored one is a
        // hash, the first branch still applies and the edit stays empty. Only an empty remembered
        // password with a stored one that is not a hash fills in the stored text. Both branches
        // are const strings in the accounts, so the reference binds without a copy.
        const std::string& fill = !a.remembered_password.empty() || PasswordHash::IsHash(stored)
                                      ? a.remembered_password
                                      : stored;
        password_->setText(QString::fromStdString(fill));
    }
    remember_name_->setChecked(a.remember_name == 1);
    remember_password_->setChecked(a.remember_password == 1);
    connect(name_, &QLineEdit::returnPressed, this, [this] { TryLogin(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { TryLogin(); });
    name_->setFocus();
}

// The text is passed exactly as typed, as in TryLogin; the two must keep the same test, or a
// prefilled login could be judged differently here.
bool CCLoginDlg::WouldLogIn() const {
    return app_.accounts.MatchLogin(name_->text().toStdString(), password_->text().toStdString()) >=
           0;
}

bool CCLoginDlg::TryLogin() {
    UserAccounts& a = app_.accounts;
    const int right = a.MatchLogin(name_->text().toStdString(), password_->text().toStdString());
    // A negative result means no account matched. The dialog stays open with the text in place,
    // and neither the accounts nor the saved file has been touched yet.
    if (right < 0) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevNotify, 9));
        return false;
    }
    // The match result is itself the right, so it is stored as it is; the constructor reads it
    // next time to choose whose name to fill in.
    a.current_right = right;
    a.remember_name = remember_name_->isChecked() ? 1 : 0;
    a.remember_password = remember_password_->isChecked() ? 1 : 0;
    // The copy in memory and the one handled by RememberedLogin change together. With the box
    // cleared both are dropped, so an earlier password does not come back at the next login.
    if (a.remember_password == 1) {
        a.remembered_password = password_->text().toStdString();
        RememberedLogin::Keep(app_.secrets, app_.data_folder, a.remembered_password);
    } else {
        a.remembered_password.clear();
        RememberedLogin::Forget(app_.secrets, app_.data_folder);
    }
    // Runs after the fields above are set, so that the file gets the new right and flags, and
    // before accept() ends the modal dialog.
    UserAccountsFile::Save(app_.File("user.xml"), a);
    accept();
    return true;
}

void CCLoginDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DialogPlacement::Centre(this);
}

void CCLoginDlg::mousePressEvent(QMouseEvent* event) {
    // The frameless window has no title bar to drag, so a left press on its background starts a
    // move by the window system. windowHandle() is null until the native window exists.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
    }
    QDialog::mousePressEvent(event);
}

void CCLoginDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kPanel);
    p.fillRect(QRect(0, 0, width(), 4), skin::kAccent);
    p.setPen(skin::kRule);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size.
    // Reduced to 359 by 419, the border falls on the last visible column and row; unreduced, those
    // two edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vantor::client
