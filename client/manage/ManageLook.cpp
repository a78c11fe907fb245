/*
 * Supplies the style sheet, title band, buttons, frame painting and dragging that several dialogs
 * share, so that they look and behave alike. The functions keep no state: the widgets they make
 * belong to the parent passed in, and placing and connecting them is left to the caller.
 */
#include "ManageLook.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

QString ManageLook::Sheet() {
    return QStringLiteral(
        "QComboBox { border: 1px solid #DDE2E8; border-radius: 4px; padding: 4px 8px;"
        "  background: white; color: #343E4A; font-size: 13px; }"
        "QComboBox:focus, QCheckBox:focus { border: 1px solid #2F6FD6; }"
        "QGroupBox { color: #1F2A37; font-weight: 600; border: 1px solid #DDE2E8;"
        "  border-radius: 4px; margin-top: 10px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
        "QLineEdit:disabled { background: #F2F4F7; color: #8A94A0; }"
        "QTreeWidget { border: 1px solid #DDE2E8; font-size: 13px; color: #343E4A; }"
        "QTreeWidget:focus, QListWidget:focus { border: 1px solid #2F6FD6; }");
}

QLabel* ManageLook::TitleBar(AppContext& app, int id, const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setObjectName(QString::number(id));
    const QString band = app.SkinFolder() + "/devmanage_title_bar.bmp";
    title->setStyleSheet(QString("QLabel { color: white; font-size: 22px; padding-left: 14px;"
                                 " background-color: %1; border-image: url(%2); }")
                             .arg(skin::kTitle.name(), band));
    return title;
}

CSkinButton* ManageLook::CloseButton(AppContext& app, int id, QWidget* parent) {
    auto* close = new CSkinButton(id, parent);
    close->LoadSkin(app.SkinFolder(), "dev_manage_close_", SkinFamily::DialogClose);
    close->setFixedSize(24, 24);
    close->setAccessibleName(app.Text(LangTag::DevUserManageContent, 6));
    close->setToolTip(close->accessibleName());
    return close;
}

CSkinButton* ManageLook::TextButton(AppContext& app, int id, const QString& caption,
                                    QWidget* parent) {
    auto* button = new CSkinButton(id, parent);
    button->LoadSkin(app.SkinFolder(), "DevSearch_", SkinFamily::LayoutHeader);
    button->setText(caption);
    button->setAccessibleName(caption);
    return button;
}

void ManageLook::PaintFrame(QWidget* dialog) {
    QPainter p(dialog);
    p.fillRect(dialog->rect(), skin::kPanel);
    p.setPen(skin::kRule);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle it is given, so
    // the rectangle shrinks by one to keep them visible.
    p.drawRect(dialog->rect().adjusted(0, 0, -1, -1));
}

void ManageLook::StartDrag(QWidget* dialog, QMouseEvent* event) {
    // The window handle is null until the native window exists. The move itself is handed to the
    // window system, so no mouse-move handling is needed.
    if (event->button() == Qt::LeftButton && dialog->windowHandle() != nullptr) {
        dialog->windowHandle()->startSystemMove();
    }
}

QString ManageLook::Fill(const QString& text, const QString& value) {
    // arg() on a text without a marker would lose the value. With 3, "Page %1" and "Page" both
    // give "Page 3".
    return text.contains(QLatin1String("%1")) ? text.arg(value) : text + ' ' + value;
}

void ManageLook::TabOrder(std::initializer_list<QWidget*> widgets) {
    // The last widget that was not null. For a, null, b the null is passed over and a is linked
    // straight to b, so a gap does not break the chain.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (w == nullptr) {
            continue;  // a control this window does not have
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

}  // namespace vantor::client
