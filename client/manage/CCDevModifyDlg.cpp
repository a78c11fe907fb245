/*
 * Shows a device's settings in a frameless dialog and turns the edited fields back into a
 * DeviceForm and an identity. The constructor fills the widgets from the given form, and
 * ApplyP2pRule then enables the fields that fit the chosen connection. OK or Enter leads to
 * TryAccept, which collects the widgets with Read, validates the result and either shows the
 * problem text or stores the form and closes. Until that succeeds form_ keeps the values the
 * dialog was opened with, and Read relies on them.
 */
#include "CCDevModifyDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>

#include "ManageLook.h"
#include "client/alarms/AlarmTexts.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/DeviceFingerprint.h"
#include "client/core/NewUserTexts.h"
#include "client/devices/StreamModes.h"

namespace vantor::client {

namespace {
constexpr int kWidth = 420;
constexpr int kHeight = 586;
constexpr int kVideoModes = 3;
}  // namespace

CCDevModifyDlg::CCDevModifyDlg(AppContext& app, const DeviceForm& form, bool editing,
                               QWidget* parent)
    : QDialog(parent), app_(app), form_(form) {
    setObjectName("140");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet() + ManageLook::Sheet());
    const QString title_text = app.Text(LangTag::DevList, editing ? 9 : 8);
    setWindowTitle(title_text);
    setAccessibleName(title_text);
    auto* title = ManageLook::TitleBar(app, 1125, title_text, this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);

    // Each row() call places one field and moves y down by 40, so the order of the calls is the
    // order on screen. Nine rows end at the title height + 376; the three check boxes follow at
    // steps of 36 and end at the title height + 480, above the buttons at 586 - 54 = 532. Another
    // row needs a taller dialog or smaller steps.
    int y = ManageLook::kTitleHeight + 16;
    auto row = [&](int label_id, int entry, QWidget* field, LangTag tag = LangTag::DevList) {
        auto* label = new QLabel(app.Text(tag, entry), this);
        label->setObjectName(QString::number(label_id));
        label->setGeometry(24, y + 6, 110, 20);
        label->setBuddy(field);
        field->setGeometry(140, y, 250, 32);
        field->setAccessibleName(label->text());
        y += 40;
    };
    auto edit = [this](int id, const std::string& value) {
        auto* e = new QLineEdit(QString::fromStdString(value), this);
        e->setObjectName(QString::number(id));
        return e;
    };
    name_ = edit(1031, form.name);
    row(1032, 0, name_);
    p2p_ = new QCheckBox(this);
    p2p_->setObjectName("1043");
    p2p_->setChecked(form.p2p);
    row(1042, 6, p2p_);
    device_id_ = edit(1045, form.device_id);
    row(1044, 7, device_id_);
    // From the device's label or its LAN search answer: only that device may answer for the ID.
    fingerprint_ = edit(1046, form.fingerprint);
    // Qt counts this limit in UTF-16 units and also cuts text already in the field, so a longer
    // value from the form is shortened here.
    fingerprint_->setMaxLength(static_cast<int>(DeviceFingerprint::kTextMaxBytes));
    fingerprint_->setCursorPosition(0);  // its start, to compare with the label's
    row(1047, kTextFingerprint, fingerprint_, LangTag::DevNewUserText);
    host_ = edit(1034, form.host);
    row(1033, 1, host_);
    port_ = edit(1036, form.port_text);
    row(1035, 2, port_);
    user_ = edit(1037, form.user);
    row(1040, 3, user_);
    password_ = edit(1038, form.password);
    password_->setEchoMode(QLineEdit::Password);
    row(1039, 4, password_);
    video_mode_ = new QComboBox(this);
    video_mode_->setObjectName("1009");
    // The item data, not the position in the list, is the mode value that Read returns. For these
    // entries both are 0 to 2; the automatic entry carries its own constant.
    for (int i = 0; i < kVideoModes; ++i) {
        video_mode_->addItem(app.Text(LangTag::DevVideoType, i), i);
    }
    video_mode_->addItem(app.Text(LangTag::DevClientText, kTextAutoStream), kVideoModeAuto);
    // findData gives -1 for a mode that is not in the list; the default mode is selected then, so
    // the box does not end up without a selection.
    const int shown = video_mode_->findData(form.video_mode);
    video_mode_->setCurrentIndex(shown >= 0 ? shown
                                            : video_mode_->findData(DeviceForm::kDefaultVideoMode));
    row(1041, 5, video_mode_);
    notify_ = new QCheckBox(app.Text(LangTag::DevAlarmText, kAlarmTextNotifyDevice), this);
    notify_->setObjectName("device_notifications");
    notify_->setAccessibleName(notify_->text());
    // The notification choice is not part of DeviceForm. It starts ticked, and the caller sets it
    // with SetNotifications and reads it back with notifications().
    notify_->setChecked(true);
    notify_->setGeometry(24, y, kWidth - 48, 32);
    onvif_ = new QCheckBox(app.Text(LangTag::DevNewUserText, kTextOnvifCamera), this);
    onvif_->setObjectName("device_onvif");
    onvif_->setAccessibleName(onvif_->text());
    onvif_->setChecked(DeviceForm::KindFromText(form.kind_text) == kKindOnvif);
    // The kind of a device in the list stays what it is.
    onvif_->setEnabled(!editing);
    onvif_->setGeometry(24, y + 36, kWidth - 48, 32);
    rtsp_udp_ = new QCheckBox(app.Text(LangTag::DevNewUserText, kTextRtspOverUdp), this);
    rtsp_udp_->setObjectName("device_rtsp_udp");
    rtsp_udp_->setAccessibleName(rtsp_udp_->text());
    rtsp_udp_->setChecked(form.rtsp_udp);
    rtsp_udp_->setGeometry(48, y + 72, kWidth - 72, 32);

    auto* ok = ManageLook::TextButton(app, 1, app.Text(LangTag::DevOther, 3), this);
    ok->setGeometry(kWidth - 250, kHeight - 54, 110, 34);
    connect(ok, &QAbstractButton::clicked, this, [this] { TryAccept(); });
    auto* cancel = ManageLook::TextButton(app, 2, app.Text(LangTag::DevOther, 4), this);
    cancel->setGeometry(kWidth - 130, kHeight - 54, 110, 34);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* close = ManageLook::CloseButton(app, 1007, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    // Connected only after the boxes have their starting values, so filling them does not trigger
    // the rule; the direct call below applies it once to the finished state.
    connect(p2p_, &QCheckBox::toggled, this, [this] { ApplyP2pRule(); });
    connect(onvif_, &QCheckBox::toggled, this, [this] { ApplyP2pRule(); });
    ApplyP2pRule();
    ManageLook::TabOrder({name_, p2p_, device_id_, fingerprint_, host_, port_, user_, password_,
                          video_mode_, notify_, onvif_, rtsp_udp_, ok, cancel, close});
    name_->setFocus();
}

void CCDevModifyDlg::SetNotifications(bool on) {
    notify_->setChecked(on);
}

bool CCDevModifyDlg::notifications() const {
    return notify_->isChecked();
}

// Clearing the P2P box emits toggled and runs this method a second time from inside itself. That
// inner run finds the box already clear, changes nothing there and ends, so the nesting stops at
// one level.
void CCDevModifyDlg::ApplyP2pRule() {
    const bool onvif = onvif_->isChecked();
    if (onvif) {
        p2p_->setChecked(false);
    }
    p2p_->setEnabled(!onvif);
    // Only an ONVIF camera's stream is RTSP.
    rtsp_udp_->setEnabled(onvif);
    // P2P uses the ID and fingerprint, a direct connection the host and port. Disabled fields keep
    // their text, so switching back and forth loses nothing, and Read still returns what they
    // hold.
    const bool p2p = p2p_->isChecked();
    device_id_->setEnabled(p2p);
    fingerprint_->setEnabled(p2p);
    host_->setEnabled(!p2p);
    port_->setEnabled(!p2p);
}

DeviceForm CCDevModifyDlg::Read() const {
    // Starting from a copy of form_ carries through whatever the dialog has no widget for.
    DeviceForm f = form_;
    f.name = name_->text().trimmed().toStdString();
    f.host = host_->text().trimmed().toStdString();
    f.port_text = port_->text().trimmed().toStdString();
    // User and password are taken as typed, since spaces at their ends may belong to them; the
    // other text fields are trimmed.
    f.user = user_->text().toStdString();
    f.password = password_->text().toStdString();
    f.video_mode = video_mode_->currentData().toInt();
    f.p2p = p2p_->isChecked();
    f.device_id = device_id_->text().trimmed().toStdString();
    f.fingerprint = fingerprint_->text().trimmed().toStdString();
    // The kind changes in two cases only: a ticked box makes it ONVIF, and unticking a form that
    // came in as ONVIF makes it a camera. Any other kind text passes through untouched, so editing
    // such a device does not turn it into a camera.
    const bool was_onvif = DeviceForm::KindFromText(form_.kind_text) == kKindOnvif;
    if (onvif_->isChecked()) {
        f.kind_text = KindText(kKindOnvif);
        f.p2p = false;
    } else if (was_onvif) {
        f.kind_text = KindText(kKindCamera);
    }
    // The UDP box can stay ticked while it is disabled, so its value counts only together with the
    // ONVIF box.
    f.rtsp_udp = onvif_->isChecked() && rtsp_udp_->isChecked();
    return f;
}

// Without a default label a compiler can warn when a new Problem value has no text here. kNone
// gives an empty string.
QString CCDevModifyDlg::ProblemText(DeviceForm::Problem p) const {
    switch (p) {
        case DeviceForm::Problem::kPortRange:
            return app_.Text(LangTag::DevManageContent, 2);
        case DeviceForm::Problem::kNameOrUserEmpty:
            return app_.Text(LangTag::DevNotify, 2);
        case DeviceForm::Problem::kIdEmpty:
            return app_.Text(LangTag::DevNotify, 11);
        case DeviceForm::Problem::kHostEmpty:
            return app_.Text(LangTag::DevNotify, 12);
        case DeviceForm::Problem::kHostTooLong:
            return app_.Text(LangTag::DevManageContent, 3);
        case DeviceForm::Problem::kIdTooLong:
            return app_.Text(LangTag::DevManageContent, 4);
        case DeviceForm::Problem::kFingerprintMalformed:
            return app_.Text(LangTag::DevNewUserText, kTextFingerprintBad)
                .arg(app_.Text(LangTag::DevNewUserText, kTextFingerprint));
        case DeviceForm::Problem::kNone:
            break;
    }
    return {};
}

// On a problem the dialog stays open with the user's input and form_ is unchanged, so the next
// attempt starts from the same base.
DeviceForm::Problem CCDevModifyDlg::TryAccept() {
    const DeviceForm f = Read();
    const DeviceForm::Problem p = f.Validate();
    if (p != DeviceForm::Problem::kNone) {
        CCMessageBox::Show(this, ProblemText(p));
        return p;
    }
    // The form and the identity are both stored before accept(), which emits accepted and ends
    // exec(), so a caller reading them then sees the new values. The stamp keeps the low 32 bits
    // of the milliseconds and wraps about every 49.7 days; a larger stamp does not prove a later
    // creation.
    form_ = f;
    // The creation stamp: a tick count, as the list keeps it.
    identity_ = f.ToIdentity(static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch()));
    accept();
    return p;
}

// Check boxes are buttons too, so Enter on one toggles it, and Enter on Cancel rejects; with the
// focus elsewhere it accepts the form. Returning here keeps QDialog from also clicking its default
// button. Other keys go on to QDialog, where Escape rejects.
void CCDevModifyDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            button->click();
        } else {
            TryAccept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CCDevModifyDlg::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

// A frameless window has no system title bar to drag, so presses that no child widget took are
// handed on to move the dialog.
void CCDevModifyDlg::mousePressEvent(QMouseEvent* event) {
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
