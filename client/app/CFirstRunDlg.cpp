/*
 * Collects a name and a password typed twice, and turns them into the first accounts record. The
 * button and the Enter key in the fields all lead to TryCreate, which checks the input, saves
 * "user.xml", copies the record into the shared AppContext and accepts the dialog, in that order.
 * A failed check or save leaves the dialog open with a text in the error label, so an accepted
 * dialog means that app_.accounts holds the new administrator.
 */
#include "CFirstRunDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "client/controls/CSkinButton.h"
#include "client/controls/DialogPlacement.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PasswordHash.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {
// The fields are 260 wide and start at 50, so a width of 360 leaves 50 on both sides.
constexpr int kWidth = 360;
constexpr int kHeight = 360;
// The ordinary account is created disabled: an empty name never logs in.
}  // namespace

CFirstRunDlg::CFirstRunDlg(AppContext& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("FirstRun");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(app.Text(LangTag::DevOther, 9));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet());
    auto* title = new QLabel(app.Text(LangTag::DevOther, 9), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("font-size: 17px; font-weight: 600; color: #1F2A37;");
    title->setGeometry(20, 40, kWidth - 40, 28);
    setAccessibleName(windowTitle());
    // Each field under its label; the label names the field for a screen reader.
    auto field = [this](const QString& text, int y, const char* id, bool secret) {
        auto* l = new QLabel(text, this);
        l->setGeometry(50, y, 260, 18);
        auto* e = new QLineEdit(this);
        e->setObjectName(id);
        e->setGeometry(50, y + 18, 260, 30);
        // Also the wording TryCreate passes to AskFor when the field is empty, so the prompt uses
        // the same words as the label.
        e->setAccessibleName(text);
        if (secret) {
            e->setEchoMode(QLineEdit::Password);
        }
        l->setBuddy(e);
        return e;
    };
    // Label and field together take 18 + 30 = 48, and the rows are 52 apart, which leaves a gap of
    // 4. The last field ends at 184 + 48 = 232, above the error label at 246.
    name_ = field(app.Text(LangTag::DevUserManageContent, 2), 80, "1033", false);
    password_ = field(app.Text(LangTag::DevUserManageContent, 3), 132, "1192", true);
    repeat_ = field(app.Text(LangTag::DevNewUserText, kTextConfirmPassword), 184, "1194", true);
    error_ = new QLabel(this);
    error_->setObjectName("error");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #D93A3A; font-size: 12px;");
    error_->setGeometry(50, 246, 260, 40);
    auto* ok = new CSkinButton(1, this);
    const QPixmap normal(app.SkinFolder() + "/login_btn_s2.bmp");
    const QPixmap other(app.SkinFolder() + "/login_btn_s3.bmp");
    ok->SetImages(normal, other, other, other);
    ok->setText(app.Text(LangTag::DevOther, 3));
    ok->setGeometry(50, 290, 260, 36);
    connect(ok, &QAbstractButton::clicked, this, [this] { TryCreate(); });
    auto* close = new CSkinButton(1007, this);
    close->LoadSkin(app.SkinFolder(), "dev_manage_close_", SkinFamily::DialogClose);
    close->setGeometry(kWidth - 32, 8, 24, 24);
    close->setAccessibleName(app.Text(LangTag::DevClientText, kTextClose));
    close->setToolTip(close->accessibleName());
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    ok->setAccessibleName(ok->text());
    QWidget::setTabOrder(name_, password_);
    QWidget::setTabOrder(password_, repeat_);
    QWidget::setTabOrder(repeat_, ok);
    QWidget::setTabOrder(ok, close);
    // Enter works from an unfinished form too: pressed after the name alone, it finds the password
    // empty and moves the focus there.
    connect(name_, &QLineEdit::returnPressed, this, [this] { TryCreate(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { TryCreate(); });
    connect(repeat_, &QLineEdit::returnPressed, this, [this] { TryCreate(); });
    name_->setFocus();
}

void CFirstRunDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DialogPlacement::Centre(this);
}

int CFirstRunDlg::AskFor(QLineEdit* field, const QString& label) {
    error_->setText(app_.Text(LangTag::DevNewUserText, kTextFieldMissing).arg(label));
    // The accessible name is set along with the text so that a screen reader gets the current
    // message.
    error_->setAccessibleName(error_->text());
    field->setFocus();
    // Returned from here so that TryCreate can pass the result straight on.
    return kMissingField;
}

int CFirstRunDlg::TryCreate() {
    const std::string name = name_->text().toStdString();
    const std::string password = password_->text().toStdString();
    // An empty field is asked for by its name, first to last.
    if (name.empty()) {
        return AskFor(name_, name_->accessibleName());
    }
    if (password.empty()) {
        return AskFor(password_, password_->accessibleName());
    }
    if (repeat_->text().isEmpty()) {
        return AskFor(repeat_, repeat_->accessibleName());
    }
    // Compared before the rules are checked, so a mistyped repetition is reported first. The
    // result 9 is also the number of the text shown, as with the rule numbers below.
    if (password != repeat_->text().toStdString()) {
        error_->setText(app_.Text(LangTag::DevNotify, 9));
        repeat_->setFocus();
        return 9;
    }
    // The same rules as the account editor, with a placeholder for the ordinary account.
    int rule = UserAccounts::ValidateEdit("u", "", name, password);
    // Rule 15 is let through here, while the account editor refuses a save on any rule other than
    // 0.
    if (rule == 15) {
        rule = 0;
    }
    if (rule != 0) {
        error_->setText(app_.Text(LangTag::DevNotify, rule));
        return rule;
    }
    // Built as a local record, so a failure up to the save leaves app_.accounts as it was.
    UserAccounts a;
    a.admin_name = name;
    a.admin_password = PasswordHash::Make(password);
    a.remember_name = 1;
    // 1 is the value for which the account editor takes the administrator's password as that of
    // the logged-in account.
    a.current_right = 1;
    if (!UserAccountsFile::Save(app_.File("user.xml"), a)) {
        // The file's name is the whole message. The result -1 differs from kMissingField, which is
        // -2, and from the rule numbers.
        error_->setText(QStringLiteral("user.xml"));
        return -1;
    }
    // Set before accept, because the start-up code goes on to the login with this context as soon
    // as exec returns.
    app_.accounts = a;
    accept();
    return 0;
}

void CFirstRunDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kPanel);
    p.fillRect(QRect(0, 0, width(), 4), skin::kAccent);
    p.setPen(skin::kRule);
    // One pixel less each way, 359 by 359, keeps the right and bottom lines of the frame inside
    // the dialog.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vantor::client
