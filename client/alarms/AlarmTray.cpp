/*
 * Shows the alarm center's state as a tray icon with a tooltip and a menu, and passes the mute and
 * switch choices back to it. The constructor builds the menu, then the icon, and then calls
 * Update, which reads the unread count, the mute and the two switches from the alarm center.
 * Showing the window, showing the events and quitting go out through public callbacks, and one
 * that is not set is ignored.
 */
#include "AlarmTray.h"

#include <QAction>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "AlarmCenter.h"
#include "AlarmTexts.h"
#include "UnreadBadges.h"
#include "client/core/AppContext.h"

namespace vantor::client {

namespace {

// The icon is drawn here: a shield-blue disc, with a red count bubble while alarms are unread.
QIcon DrawIcon(int unread) {
    QPixmap pix(64, 64);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1B, 0x4F, 0x9C));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(4, 4, 56, 56));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(22, 22, 20, 20));
    if (unread > 0) {
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawEllipse(QRect(30, 0, 34, 34));
        QFont f = p.font();
        // The bubble is 34 pixels wide: 99 is drawn at 20 pixels, while 100 becomes the three
        // characters 99+ and needs the smaller 14.
        f.setPixelSize(unread > 99 ? 14 : 20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(30, 0, 34, 34), Qt::AlignCenter,
                   unread > 99 ? QStringLiteral("99+") : QString::number(unread));
    }
    return QIcon(pix);
}

}  // namespace

AlarmTray* AlarmTray::Create(AppContext& app, AlarmCenter& alarms, QObject* parent) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return nullptr;
    }
    return new AlarmTray(app, alarms, parent);
}

AlarmTray::AlarmTray(AppContext& app, AlarmCenter& alarms, QObject* parent)
    : QObject(parent), app_(app), alarms_(alarms) {
    const auto text = [&app](int entry) { return app.Text(LangTag::DevAlarmText, entry); };
    // Made without a parent: a QMenu takes only a widget as parent and this object is not one, so
    // the destructor deletes it.
    menu_ = new QMenu();
    menu_->setAccessibleName(app.Text(LangTag::VantorTitle, 0));
    QAction* show = menu_->addAction(text(kAlarmTextShow));
    connect(show, &QAction::triggered, this, [this] {
        if (show_window) {
            show_window();
        }
    });
    QAction* events = menu_->addAction(text(kAlarmTextFeedTitle));
    connect(events, &QAction::triggered, this, [this] {
        if (show_events) {
            show_events();
        }
    });
    menu_->addSeparator();
    mute_ = menu_->addAction(text(kAlarmTextMute));
    connect(mute_, &QAction::triggered, this, [this] {
        // Decided by the alarm center's state at the click, not by the entry's wording, which is
        // only as fresh as the last Update.
        if (alarms_.Muted()) {
            alarms_.Unmute();
        } else {
            alarms_.MuteForAnHour();
        }
        Update();
    });
    notifications_ = menu_->addAction(text(kAlarmTextNotifications));
    notifications_->setCheckable(true);
    connect(notifications_, &QAction::toggled, this,
            [this](bool on) { alarms_.SetNotificationsOn(on); });
    sounds_ = menu_->addAction(text(kAlarmTextSounds));
    sounds_->setCheckable(true);
    connect(sounds_, &QAction::toggled, this, [this](bool on) { alarms_.SetSoundsOn(on); });
    menu_->addSeparator();
    QAction* quit_action = menu_->addAction(text(kAlarmTextQuit));
    connect(quit_action, &QAction::triggered, this, [this] {
        if (quit) {
            quit();
        }
    });
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // The other activation reasons are passed over, among them Context, which asks for the
        // menu and not the window.
        if ((r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) && show_window) {
            show_window();
        }
    });
    // Fills in the picture, the tooltip and the switches before the icon is first shown.
    // shown_count_ starts at -1, so the picture is drawn even for a count of 0.
    Update();
    icon_->show();
}

AlarmTray::~AlarmTray() {
    // The icon goes first: it still points at its menu while it is being taken down.
    delete icon_;
    icon_ = nullptr;
    delete menu_;
}

void AlarmTray::Update() {
    const auto text = [this](int entry) { return app_.Text(LangTag::DevAlarmText, entry); };
    const int unread = alarms_.UnreadTotal();
    if (unread != shown_count_) {
        icon_->setIcon(DrawIcon(unread));
        shown_count_ = unread;
    }
    // The tooltip needs a number in any case, so an empty badge text is replaced by 0.
    QString tip =
        text(kAlarmTextTrayTip)
            .arg(QString::fromStdString(
                UnreadBadges::BadgeText(unread).empty() ? "0" : UnreadBadges::BadgeText(unread)));
    if (alarms_.Muted()) {
        tip += QLatin1Char('\n') +
               text(kAlarmTextMutedUntil).arg(AlarmCenter::TimeText(alarms_.MutedUntilMs()));
        mute_->setText(text(kAlarmTextUnmute));
    } else {
        mute_->setText(text(kAlarmTextMute));
    }
    icon_->setToolTip(tip);
    // Without the blockers setChecked would emit toggled, and the handlers would write the value
    // just read back into the alarm center.
    const QSignalBlocker b1(notifications_);
    const QSignalBlocker b2(sounds_);
    notifications_->setChecked(alarms_.NotificationsOn());
    sounds_->setChecked(alarms_.SoundsOn());
}

}  // namespace vantor::client
