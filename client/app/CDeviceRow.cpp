/*
 * Builds one device's row from fixed-position labels and buttons and keeps it in step with the
 * device. The constructor creates the child widgets and ends with a first Refresh; later calls
 * compare the device's present state with what the row shows and touch a widget mostly when the
 * two differ. Button presses are not handled here: they go to the layout object as messages that
 * carry the device's address. The accessible name is put together from the labels, so it follows
 * whatever Refresh has just set.
 */
#include "CDeviceRow.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "client/alarms/AlarmCenter.h"
#include "client/alarms/AlarmTexts.h"
#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRowRules.h"

namespace vantor::client {

CDeviceRow::CDeviceRow(AppContext& app, CCDevInfo* device, QObject* layout, QWidget* parent)
    : QWidget(parent), app_(app), device_(device) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    icon_ = new QLabel(this);
    icon_->setGeometry(8, 10, 32, 32);
    name_ = new QLabel(QString::fromUtf8(FieldText(device->identity.name).c_str()), this);
    name_->setObjectName("name");
    name_->setStyleSheet("font-size: 13px; font-weight: 600; color: #343E4A;");
    name_->setGeometry(50, 8, 120, 18);
    state_ = new QLabel(this);
    state_->setObjectName("state");
    state_->setStyleSheet("font-size: 11px; color: #8A94A0;");
    state_->setGeometry(50, 27, 120, 16);
    badge_ = new QLabel(this);
    badge_->setObjectName("alarmBadge");
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setStyleSheet(
        "background: #E53935; color: white; font-size: 10px; font-weight: 700; "
        "border-radius: 8px; padding: 0 4px;");
    badge_->hide();
    thumbnail_ = new CSkinButton(100011, this);
    thumbnail_->setGeometry(2, 5, 42, 30);
    thumbnail_->hide();
    thumbnail_->setFocusPolicy(Qt::NoFocus);  // it does nothing when pressed
    const auto text = [&app](int entry) { return app.Text(LangTag::DevClientText, entry); };
    thumbnail_->setAccessibleName(text(kTextThumbnail));

    auto* settings = new CSkinButton(11111, this);
    settings->LoadSkin(app.SkinFolder(), "leftbar_seting_", SkinFamily::DeviceRow);
    settings->setFixedSize(40, 40);
    settings->setAccessibleName(text(kTextDeviceSettings));
    // Reached with Right from the row (DeviceRowMenu), not by Tab: a list of many devices
    // would otherwise put two stops per row into the window's Tab chain.
    settings->setFocusPolicy(Qt::ClickFocus);
    // Captured as a number, so the click handlers never read through the device pointer. The
    // layout is the connection's context object: when it is destroyed, Qt drops the connection.
    const intptr_t identity = reinterpret_cast<intptr_t>(device);
    QObject::connect(settings, &QAbstractButton::clicked, layout,
                     [layout, identity] { PostMessage(layout, kMsgSettingsButton, 0, identity); });
    int right = 190;
    settings->move(right, 6);
    if (DeviceRowRules::HasAreaButton(*device)) {
        auto* area = new CSkinButton(11112, this);
        area->LoadSkin(app.SkinFolder(), "leftbar_area_", SkinFamily::DeviceRow);
        area->setFixedSize(40, 40);
        area->setAccessibleName(text(kTextAreas));
        area->setFocusPolicy(Qt::ClickFocus);
        area->move(right - 40, 6);
        // The name and state labels normally reach from 50 to 170. The area button starts at 190 -
        // 40 = 150, so they are cut to 95 wide and end at 145.
        name_->setFixedWidth(95);
        state_->setFixedWidth(95);
        QObject::connect(area, &QAbstractButton::clicked, layout,
                         [layout, identity] { PostMessage(layout, kMsgAreaButton, 0, identity); });
    }
    // Needs every label and the thumbnail button to exist already. read_thumbnail keeps its
    // default here, so a new row reads its picture at once.
    Refresh(0);
}

bool CDeviceRow::Refresh(int visual, bool read_thumbnail) {
    // The name too: an edit renames the device under its row.
    const QString name = QString::fromUtf8(FieldText(device_->identity.name).c_str());
    if (name_->text() != name) {
        name_->setText(name);
    }
    // The visual state affects nothing but the icon. shown_icon_ starts at -1, so the first index
    // of 0 or more loads a file.
    const int index = DeviceRowRules::IconIndex(*device_, visual);
    if (index != shown_icon_) {
        icon_->setPixmap(QPixmap(app_.SkinFolder() + "/" + DeviceRowRules::IconFile(index)));
        shown_icon_ = index;
    }
    const std::string_view text = DeviceRowRules::StateText(*device_, app_.lang);
    // The length is passed along because a string_view need not end in a null character.
    const QString state = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (state_->text() != state) {
        state_->setText(state);
    }
    // The state source can be null, which counts as not online. Online takes precedence over
    // NeedsAttention in the choice of colour below.
    const bool online = DeviceRowRules::StateSource(*device_) != nullptr &&
                        DeviceRowRules::StateSource(*device_)->IsOnline();
    const char* style = online ? "font-size: 11px; color: #1E9E5A;"
                        : DeviceRowRules::NeedsAttention(*device_)
                            ? "font-size: 11px; color: #C0392B;"
                            : "font-size: 11px; color: #8A94A0;";
    // Compares addresses, not text. Each literal above keeps its address from call to call, and
    // the initial nullptr makes the first refresh set a style.
    if (shown_style_ != style) {  // a style sheet set re-polishes the label: only on a change
        state_->setStyleSheet(style);
        shown_style_ = style;
    }
    const AlarmCenter* alarms = AlarmCenter::Instance();
    // Without an alarm centre the count is 0 and the badge stays hidden.
    const int unread = alarms != nullptr ? alarms->Unread(device_) : 0;
    if (unread > 0) {
        badge_->setText(QString::fromStdString(UnreadBadges::BadgeText(unread)));
        badge_->adjustSize();
        // adjustSize comes first to measure the text. A badge measured at 11 wide is widened to
        // 16, which with a height of 16 and a radius of 8 gives a circle; longer texts stretch it
        // into a pill.
        badge_->setGeometry(30, 2, std::max(16, badge_->width()), 16);
        badge_->setAccessibleName(
            app_.Text(LangTag::DevAlarmText, kAlarmTextBadge)
                .arg(QString::fromStdString(UnreadBadges::BadgeText(unread))));
        badge_->show();
        badge_->raise();
    } else {
        badge_->hide();
    }
    // Taken after the name, state and badge are settled, since AccessibleText reads those labels
    // and not the device.
    const QString accessible = AccessibleText();
    if (accessibleName() != accessible) {
        setAccessibleName(accessible);
    }
    const std::string why = DeviceRowRules::WhyText(*device_, app_.lang);
    const QString why_text = QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size()));
    if (toolTip() != why_text) {
        setToolTip(why_text);
        setAccessibleDescription(why_text);
    }
    // Recorders never show a thumbnail: their own object has no stream.
    QString path;
    if (device_->IsOnline() && device_->kind() != kKindRecorder) {
        path = QString::fromStdString(device_->ThumbnailPath());
    }
    // Forgetting the shown path makes the same file be read again when the device comes back. The
    // result is true because no picture is waiting to be read.
    if (path.isEmpty()) {
        device_->thumbnail_stored = 0;
        thumbnail_->hide();
        shown_thumbnail_.clear();
        return true;
    }
    if (path != shown_thumbnail_) {
        if (!read_thumbnail) {
            // shown_thumbnail_ is left alone, so the next refresh finds the same difference and
            // can do the read.
            return false;
        }
        // The thumbnail is a whole camera picture. Read at the button's size, the JPEG decoder
        // skips most of its work, and the row keeps a few kilobytes instead of megabytes: a
        // fleet coming online at start-up decoded them all on this thread, full size, just
        // while its video was being started.
        QImageReader reader(path);
        // The size is in device pixels: the 42 by 30 button on a screen with ratio 2 asks for 84
        // by 60.
        reader.setScaledSize(thumbnail_->size() * thumbnail_->devicePixelRatioF());
        const QPixmap pic = QPixmap::fromImage(reader.read());
        thumbnail_->SetImages(pic, pic, pic, pic);
        shown_thumbnail_ = path;
    }
    thumbnail_->show();
    thumbnail_->raise();
    if (!badge_->isHidden()) {
        // The thumbnail covers x 2 to 44 and the badge starts at 30, so they overlap. Raising the
        // thumbnail put it on top, and the badge has to be raised after it to stay visible.
        badge_->raise();
    }
    return true;
}

QString CDeviceRow::AccessibleText() const {
    QString text = name_->text() + ", " + state_->text();
    // isHidden tells whether the badge itself was hidden. isVisible would also be false while the
    // row or its window is not on screen, and the alarm count would be lost from the name.
    if (!badge_->isHidden()) {
        text += ", " + badge_->accessibleName();
    }
    return text;
}

}  // namespace vantor::client
