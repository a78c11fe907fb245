/*
 * Runs a door-bell call as a modeless window that rings, can be answered or declined, and can save
 * a snapshot. Ring finds the device's window under the main window by object name or makes one,
 * brings up the picture and starts two timers: one ends the ringing, the other repeats the tone.
 * Answering stops both timers and turns on sound and talk where video is running; declining an
 * answered call turns them off, and either way closes the window. The device is used but not
 * owned, so it must stay alive while the call does.
 */
#include "DoorBellCall.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AlarmCenter.h"
#include "AlarmTexts.h"
#include "client/core/AppContext.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

// A function-local static, so it is built on first use and one tone serves every call; while it is
// unset, the tone timer ticks without a sound.
std::function<void()>& RingTone() {
    static std::function<void()> tone;
    return tone;
}

// The device's address in the name tells the calls of several devices apart and lets For find one
// without a list of open calls.
QString ObjectNameFor(const CCDevInfo* device) {
    return QStringLiteral("doorBellCall-%1").arg(reinterpret_cast<quintptr>(device));
}

}  // namespace

void DoorBellCall::SetRingTone(std::function<void()> tone) {
    RingTone() = std::move(tone);
}

DoorBellCall* DoorBellCall::For(QWidget* main_window, const CCDevInfo* device) {
    return main_window == nullptr ? nullptr
                                  : main_window->findChild<DoorBellCall*>(
                                        ObjectNameFor(device), Qt::FindDirectChildrenOnly);
}

DoorBellCall* DoorBellCall::Ring(AppContext& app, CCDevInfo* device, QWidget* main_window,
                                 std::function<void(CCDevInfo*)> show_device) {
    if (device == nullptr) {
        return nullptr;
    }
    DoorBellCall* call = For(main_window, device);
    const bool new_call = call == nullptr;
    // Only a new call brings up the picture; a further press keeps the show_device given the first
    // time and ignores the one passed now.
    if (new_call) {
        call = new DoorBellCall(app, device, main_window, std::move(show_device));
        // The caller's picture: the door-bell's pane comes up full size.
        if (call->show_device_) {
            call->show_device_(device);
        }
    }
    // An answered call is only brought to the front, since ringing again would sound over the talk
    // and wipe the status line. Starting a running timer begins its period anew, so the ringing
    // ends kRingMs after the latest press.
    if (!call->answered_) {
        call->ring_timer_.start(kRingMs);  // a second press rings on, in the same window
        call->tone_timer_.start(kRingToneMs);
        call->status_->clear();
    }
    call->show();
    call->raise();
    call->activateWindow();
    return call;
}

DoorBellCall::DoorBellCall(AppContext& app, CCDevInfo* device, QWidget* main_window,
                           std::function<void(CCDevInfo*)> show_device)
    : QDialog(main_window), app_(app), device_(device), show_device_(std::move(show_device)) {
    setObjectName(ObjectNameFor(device));
    // Closing deletes the window, so a pointer got from Ring or For must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const auto text = [&app](int entry) { return app.Text(LangTag::DevAlarmText, entry); };
    const QString name = QString::fromUtf8(FieldText(device->identity.name).c_str());
    const QString title = text(kAlarmTextRinging).arg(name);
    setWindowTitle(title);
    setAccessibleName(title);
    title_ = new QLabel(title, this);
    title_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    status_ = new QLabel(this);
    answer_ = new QPushButton(text(kAlarmTextAnswer), this);
    decline_ = new QPushButton(text(kAlarmTextDecline), this);
    snapshot_ = new QPushButton(text(kAlarmTextSnapshot), this);
    answer_->setObjectName(QStringLiteral("answer"));
    decline_->setObjectName(QStringLiteral("decline"));
    snapshot_->setObjectName(QStringLiteral("snapshot"));
    for (QPushButton* b : {answer_, decline_, snapshot_}) {
        b->setAccessibleName(b->text());
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // take over from Answer as the default button.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    answer_->setDefault(true);
    answer_->setStyleSheet(
        QStringLiteral("QPushButton { background: #1E9E5A; color: white; padding: 6px 14px; } "
                       "QPushButton:disabled { background: #B8C4BE; } "
                       "QPushButton:focus { border: 2px solid #1B4F9C; }"));
    decline_->setStyleSheet(
        QStringLiteral("QPushButton { background: #E53935; color: white; padding: 6px 14px; } "
                       "QPushButton:focus { border: 2px solid #1B4F9C; }"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(answer_);
    buttons->addWidget(decline_);
    buttons->addWidget(snapshot_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    connect(answer_, &QPushButton::clicked, this, [this] { Answer(); });
    connect(decline_, &QPushButton::clicked, this, [this] { Decline(); });
    connect(snapshot_, &QPushButton::clicked, this, [this] { Snapshot(); });
    ring_timer_.setSingleShot(true);
    connect(&ring_timer_, &QTimer::timeout, this, [this] { StopRinging(true); });
    // The press itself chimed; the tone repeats while the call rings.
    connect(&tone_timer_, &QTimer::timeout, this, [] {
        if (RingTone()) {
            RingTone()();
        }
    });
    answer_->setFocus();
}

void DoorBellCall::Answer() {
    if (answered_) {
        return;
    }
    ring_timer_.stop();
    tone_timer_.stop();
    answered_ = true;
    if (AlarmCenter* alarms = AlarmCenter::Instance()) {
        alarms->MarkSeen(device_);
    }
    if (show_device_) {
        show_device_(device_);  // talk and sound need the door-bell playing in a pane
        raise();                // the call stays above the window just raised
    }
    int talk = 0;
    if (device_->pane != nullptr && device_->video_running.load() != 0) {
        // The toggles flip the state, so each is called only when its side is off; sound or talk
        // that was already on stays on.
        if (device_->sound_on == 0) {
            device_->ToggleSound();
        }
        if (device_->talk_on == 0) {
            talk = device_->ToggleTalk();
        }
    }
    DebugOut("door-bell call answered: video %d, talk start %d\n", device_->video_running.load(),
             talk);
    const QString name = QString::fromUtf8(FieldText(device_->identity.name).c_str());
    status_->setText(app_.Text(LangTag::DevAlarmText, kAlarmTextTalking).arg(name));
    answer_->setEnabled(false);
    // Answer, which may have held the focus, is now disabled, so the keyboard goes to Decline,
    // which from here on ends the talk.
    decline_->setFocus();
}

void DoorBellCall::Decline() {
    ring_timer_.stop();
    tone_timer_.stop();
    // Only an answered call turns talk and sound off; before that, any that are on were not
    // started by this call and are left alone.
    if (answered_) {
        if (device_->talk_on != 0) {
            device_->ToggleTalk();
        }
        if (device_->sound_on != 0) {
            device_->ToggleSound();
        }
    }
    close();
}

void DoorBellCall::Snapshot() {
    const std::string path = device_->TakeSnapshot(app_.settings.pic_path);
    // An empty path leaves the status line as it was.
    if (!path.empty()) {
        status_->setText(app_.Text(LangTag::DevAlarmText, kAlarmTextSnapshotSaved)
                             .arg(QString::fromStdString(path)));
    }
}

void DoorBellCall::StopRinging(bool missed) {
    ring_timer_.stop();
    tone_timer_.stop();
    // The window is not closed after a missed call, so the user can still read who rang.
    if (missed && !answered_) {
        const QString name = QString::fromUtf8(FieldText(device_->identity.name).c_str());
        status_->setText(app_.Text(LangTag::DevAlarmText, kAlarmTextMissed).arg(name));
        answer_->setEnabled(false);
    }
}

void DoorBellCall::keyPressEvent(QKeyEvent* event) {
    // The dialog's own handling of Escape would dismiss the window without turning off the talk
    // and sound of an answered call, which Decline does.
    if (event->key() == Qt::Key_Escape) {
        Decline();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !answered_ &&
        answer_->isEnabled()) {
        Answer();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vantor::client
