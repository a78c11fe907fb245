#include "CDevFillLightCtlDlg.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

// DevParamFillLight entries.
enum : int {
    kTextLight = 0,
    kTextOn = 1,
    kTextOff = 2,
    kTextAuto = 3,
    kTextHours = 4,
    kTextMinutes = 5,
    kTextDayNight = 6,
    kTextDay = 7,
    kTextNight = 8,
    kTextInfrared = 9,
    kTextHigh = 10,
    kTextMedium = 11,
    kTextLow = 12,
    kTextApply = 13,
    kTextThreshold = 14,
    kTextTitle = 17,
};

// Indexed like modes_, in display order and not by value: button 0 is kModeOn (1) and button 2 is
// kModeAuto (0).
constexpr FillLight::Mode kModes[3] = {FillLight::kModeOn, FillLight::kModeOff,
                                       FillLight::kModeAuto};
// Parallel to sensitivities_; the values are 1, 2 and 4, so a button index cannot be used as the
// value.
constexpr FillLight::Sensitivity kSensitivities[3] = {FillLight::kHigh, FillLight::kMedium,
                                                      FillLight::kLow};

}  // namespace

CDevFillLightCtlDlg::CDevFillLightCtlDlg(const AppContext& app, DeviceSource device, QWidget* panel)
    : PanelPopup(app.Text(LangTag::DevParamFillLight, kTextTitle), QSize(288, 300),
                 std::move(device), panel) {
    setObjectName(QStringLiteral("105"));
    const auto text = [&app](int entry) { return app.Text(LangTag::DevParamFillLight, entry); };
    const QRect body = Body();
    const int third = body.width() / 3;
    // Running top edge for the rows. group and edit move it down themselves; choice does not,
    // because three buttons share one row.
    int y = body.top();
    const auto group = [&](int entry, int id) {
        auto* l = new QLabel(text(entry), this);
        l->setObjectName(QString::number(id));
        l->setGeometry(body.left(), y, body.width(), 18);
        y += 20;
    };
    const auto choice = [&](int entry, int id, int column) {
        auto* b = new QPushButton(text(entry), this);
        b->setObjectName(QString::number(id));
        b->setCheckable(true);
        b->setGeometry(body.left() + column * third, y, third - 6, 26);
        return b;
    };

    group(kTextLight, 1291);
    const int mode_ids[3] = {1007, 1008, 1009};
    const int mode_texts[3] = {kTextOn, kTextOff, kTextAuto};
    for (int k = 0; k < 3; ++k) {
        modes_[k] = choice(mode_texts[k], mode_ids[k], k);
        connect(modes_[k], &QAbstractButton::toggled, this, [this, k] {
            // The toggle direction is ignored. Clicking the active mode unchecks it, SetMode
            // stores the same mode, and ShowValues checks it again, so one mode stays marked.
            light_.SetMode(kModes[k]);
            ShowValues();
        });
    }
    y += 32;
    const auto edit = [&](int entry, int id) {
        auto* l = new QLabel(text(entry), this);
        l->setGeometry(body.left(), y, body.width() - 60, 24);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setAccessibleName(text(entry));
        // Negative numbers are let through so that the handler can bring them into range: -5
        // becomes 1.
        e->setValidator(new QIntValidator(-999, 999, e));
        e->setGeometry(body.right() - 54, y, 54, 24);
        e->setMaxLength(3);
        l->setBuddy(e);
        y += 28;
        return e;
    };
    hours_ = edit(kTextHours, 1031);
    minutes_ = edit(kTextMinutes, 1032);
    // Every change is brought into range at once, as the user types.
    connect(hours_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // An empty field or a lone minus sign is a number still being typed. Converting it would
        // give 0, clamp to 1 and overwrite the field before the user could finish.
        if (!t.isEmpty() && t != QStringLiteral("-")) {
            light_.SetHours(t.toInt());
            // Typing 25 stores 10, and ShowValues sets the text to 10. That fires this handler
            // once more, but now text and value agree and the chain ends.
            ShowValues();
        }
    });
    connect(minutes_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.isEmpty() && t != QStringLiteral("-")) {
            light_.SetMinutes(t.toInt());
            ShowValues();
        }
    });

    group(kTextDayNight, 1292);
    auto* day = new QLabel(text(kTextDay), this);
    day->setObjectName(QStringLiteral("1301"));
    day->setGeometry(body.left(), y, 44, 22);
    auto* night = new QLabel(text(kTextNight), this);
    night->setObjectName(QStringLiteral("1302"));
    night->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    night->setGeometry(body.right() - 44, y, 44, 22);
    threshold_ = new QSlider(Qt::Horizontal, this);
    threshold_->setObjectName(QStringLiteral("1201"));
    threshold_->setAccessibleName(text(kTextThreshold));
    // The slider has no change handler; its position enters light_ in Apply.
    threshold_->setRange(0, FillLight::kMaxThreshold);
    threshold_->setGeometry(body.left() + 48, y, body.width() - 96, 22);
    y += 28;

    group(kTextInfrared, 1293);
    const int sens_ids[3] = {1010, 1011, 1012};
    const int sens_texts[3] = {kTextHigh, kTextMedium, kTextLow};
    for (int k = 0; k < 3; ++k) {
        sensitivities_[k] = choice(sens_texts[k], sens_ids[k], k);
        connect(sensitivities_[k], &QAbstractButton::toggled, this, [this, k] {
            light_.SetSensitivity(kSensitivities[k]);
            ShowValues();
        });
    }
    auto* apply = new QPushButton(text(kTextApply), this);
    apply->setObjectName(QStringLiteral("1015"));
    apply->setGeometry(body.right() - 84, height() - 34, 84, 26);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    // Must come last, because ShowValues uses all the controls created above.
    ShowValues();
}

void CDevFillLightCtlDlg::ShowRecord(const void* record, size_t length) {
    // A record that is missing or too short leaves both light_ and the controls as they were.
    if (light_.Fill(record, length)) {
        ShowValues();
    }
}

void CDevFillLightCtlDlg::ShowValues() {
    for (int k = 0; k < 3; ++k) {
        // Blocked because setChecked would emit toggled, whose handler calls ShowValues again.
        const QSignalBlocker a(modes_[k]);
        modes_[k]->setChecked(light_.mode() == kModes[k]);
        const QSignalBlocker b(sensitivities_[k]);
        sensitivities_[k]->setChecked(light_.sensitivity() == kSensitivities[k]);
    }
    const QString h = QString::number(light_.hours());
    const QString m = QString::number(light_.minutes());
    // The fields are not blocked, so a device value outside the range is corrected through
    // textChanged: 20 hours is set as text, clamped to 10 and shown as 10. The comparison stops
    // the recursion and keeps the cursor in place while the user types a valid number.
    if (hours_->text() != h) {
        hours_->setText(h);
    }
    if (minutes_->text() != m) {
        minutes_->setText(m);
    }
    const QSignalBlocker quiet(threshold_);
    threshold_->setValue(light_.threshold());
}

void CDevFillLightCtlDlg::Apply() {
    // Fields left empty or holding only a minus sign convert to 0 and are stored as 1. All three
    // values must be collected before ShowValues, which overwrites the controls from light_.
    light_.SetHours(hours_->text().toInt());
    light_.SetMinutes(minutes_->text().toInt());
    light_.SetThreshold(threshold_->value());
    ShowValues();
    CCDevInfo* dev = Device();
    // The record belongs to the camera library: a recorder has nothing to write it to.
    if (dev != nullptr && dev->kind() == kKindCamera && dev->handle >= 0) {
        // Sends all six words, including the one with no control, which goes back as the device
        // last gave it.
        dev->WriteParam(DARVEL_SET_SMART_LIGHT, light_.record());
    }
}

}  // namespace vantor::client
