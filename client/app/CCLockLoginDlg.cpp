/*
 * Shows a password view and reports through a callback when the typed text fits the current
 * account. The button and Return in the edit both run TryUnlock, which asks the accounts in
 * AppContext, empties the edit and then calls the callback. The view does not hide itself, so what
 * follows an unlock is up to that callback. The children are placed by hand in resizeEvent, as
 * there is no Qt layout.
 */
#include "CCLockLoginDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/NewUserTexts.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

CCLockLoginDlg::CCLockLoginDlg(AppContext& app, QWidget* parent, std::function<void()> on_unlock)
    : QWidget(parent), app_(app), on_unlock_(std::move(on_unlock)) {
    setObjectName("131");
    setStyleSheet(DialogStyle::Sheet());
    auto* picture = new QLabel(this);
    picture->setObjectName("1191");
    picture->setPixmap(QPixmap(app.SkinFolder() + "/logoicon.bmp"));
    picture_ = picture;
    auto* label = new QLabel(app.Text(LangTag::DevOther, 6), this);
    label->setObjectName("1245");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #C9D3DF; font-size: 15px;");
    label_ = label;
    password_ = new QLineEdit(this);
    password_->setObjectName("1011");
    password_->setEchoMode(QLineEdit::Password);
    auto* unlock = new CSkinButton(1012, this);
    const QPixmap s1(app.SkinFolder() + "/Lock_s1.bmp"), s2(app.SkinFolder() + "/Lock_s2.bmp");
    unlock->SetImages(s1, s2, s2, s1);
    unlock->setText(app.Text(LangTag::DevOther, 5));
    button_ = unlock;
    connect(unlock, &QAbstractButton::clicked, this, [this] { TryUnlock(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { TryUnlock(); });
    label->setBuddy(password_);
    password_->setAccessibleName(app.Text(LangTag::DevNewUserText, kTextPassword));
    password_->setAccessibleDescription(label->text());
    // Reads back the accessible name, so it has to follow the line that sets it.
    password_->setPlaceholderText(password_->accessibleName());
    unlock->setAccessibleName(unlock->text());
    picture->setAccessibleName(app.Text(LangTag::VantorTitle, 0));
}

bool CCLockLoginDlg::TryUnlock() {
    // A mismatch leaves the typed text in the edit and does not run the callback.
    if (!app_.accounts.UnlockMatches(password_->text().toStdString())) {
        return false;
    }
    // Emptied before the callback, so the password is not still in the edit when the view is shown
    // again.
    password_->clear();
    // Calling an empty std::function would throw, so a view built without a callback just returns
    // true.
    if (on_unlock_) {
        on_unlock_();
    }
    return true;
}

void CCLockLoginDlg::showEvent(QShowEvent* event) {
    // The control that locked (or whatever had the keyboard) is hidden behind the view: the
    // password is what the user types next.
    QWidget::showEvent(event);
    password_->setFocus(Qt::OtherFocusReason);
}

void CCLockLoginDlg::resizeEvent(QResizeEvent*) {
    // The edit sits at a quarter of the screen; kept inside the view on small windows.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize(1280, 800);
    const int cx = width() / 2;
    // With a 1080 high screen and an 800 high view, y is min(270, 680) = 270; in a view 300 high
    // it is 180, which leaves room for the row.
    const int y = std::min(screen.height() / 4, std::max(0, height() - 120));
    picture_->setGeometry(cx - 32, std::max(10, y - 130), 64, 64);
    label_->setGeometry(0, std::max(80, y - 50), width(), 24);
    const int x = std::min(screen.width() / 4, std::max(0, width() - 380));
    // On a 1920 wide screen and a 1200 wide view, x is 480 and cx - 190 is 410, so the edit starts
    // at 480. A view 300 wide gives max(-40, 0) = 0, never a negative position.
    password_->setGeometry(std::max(cx - 190, x), y, 220, 36);
    button_->setGeometry(password_->geometry().right() + 10, y, 140, 36);
}

void CCLockLoginDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kTitle);
}

}  // namespace vantor::client
