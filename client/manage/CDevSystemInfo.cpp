#include "CDevSystemInfo.h"

#include <QLabel>

#include "ManageLook.h"
#include "SystemInfoText.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "darvel.h"

namespace vantor::client {

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 330;
constexpr int kRows = 5;
}  // namespace

CDevSystemInfo::CDevSystemInfo(AppContext& app, QWidget* parent) : QDialog(parent) {
    setObjectName("150");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet());
    const QString title_text = app.Text(LangTag::DevSystemContent, 0);
    setWindowTitle(title_text);
    setAccessibleName(title_text);
    auto* title = ManageLook::TitleBar(app, 1068, title_text, this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);
    auto* close = ManageLook::CloseButton(app, 1070, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);

    // Value i belongs to label entry 2 + i and would be entry 7 + i. Row 2 is the exception: its
    // label is entry 4, but the value is computed instead of being read from entry 9. Keep this
    // order in step with the loop below.
    const QString values[kRows] = {
        app.Text(LangTag::DevSystemContent, 7), app.Text(LangTag::DevSystemContent, 8),
        QString::fromStdString(
            SystemInfoText::Version(static_cast<uint32_t>(device_net_work_GetP2PVersion()))),
        app.Text(LangTag::DevSystemContent, 10), app.Text(LangTag::DevSystemContent, 11)};
    for (int i = 0; i < kRows; ++i) {
        const int y = ManageLook::kTitleHeight + 24 + i * 40;
        auto* label = new QLabel(app.Text(LangTag::DevSystemContent, 2 + i), this);
        // Labels get 1072 to 1076 and values 1077 to 1081; a sixth row would make the two ranges
        // collide at 1077.
        label->setObjectName(QString::number(1072 + i));
        label->setStyleSheet("color: #8A94A0; font-size: 13px;");
        label->setGeometry(28, y, 150, 28);
        auto* value = new QLabel(values[i], this);
        value->setObjectName(QString::number(1077 + i));
        value->setStyleSheet("font-size: 13px; font-weight: 600;");
        value->setGeometry(180, y, kWidth - 200, 28);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Read as "label: value" by a screen reader.
        value->setAccessibleName(label->text() + ": " + values[i]);
    }
    auto* ok = ManageLook::TextButton(app, 1071, app.Text(LangTag::DevSystemContent, 1), this);
    ok->setGeometry(kWidth - 130, kHeight - 54, 110, 34);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    // Focus starts on OK rather than on a selectable value.
    ok->setFocus();
}

void CDevSystemInfo::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

void CDevSystemInfo::mousePressEvent(QMouseEvent* event) {
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
