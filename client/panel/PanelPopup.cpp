/*
 * Gives the panel's popups their plate, title strip and keyboard behaviour. The constructor fixes
 * the size and leaves the popup hidden; Open brings it up, and Escape or the window losing
 * activation hides it without destroying it, so it can be opened again.
 */
#include "PanelPopup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {
constexpr int kTitleHeight = 28;
constexpr int kCornerPx = 13;
}  // namespace

PanelPopup::PanelPopup(const QString& title, QSize size, DeviceSource device, QWidget* panel)
    : QWidget(panel), device_(std::move(device)) {
    setAccessibleName(title);
    setFixedSize(size);
    setFocusPolicy(Qt::StrongFocus);
    title_ = new QLabel(title, this);
    title_->setGeometry(12, 4, size.width() - 24, kTitleHeight - 4);
    title_->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    QPainterPath round;
    round.addRoundedRect(QRectF(0, 0, size.width(), size.height()), kCornerPx, kCornerPx);
    // Cut once, which is enough because the size is fixed; a resizable popup would need a new
    // mask.
    setMask(QRegion(round.toFillPolygon().toPolygon()));
    hide();
}

void PanelPopup::Open() {
    move(0, 0);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

QRect PanelPopup::Body() const {
    // A 200 by 150 popup yields (8, 34, 184, 108), leaving 8 pixels free at the sides and bottom.
    return QRect(8, kTitleHeight + 6, width() - 16, height() - kTitleHeight - 14);
}

void PanelPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kBackground);
    p.fillRect(QRect(0, 0, width(), kTitleHeight), skin::kTitle);
}

void PanelPopup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        hide();
    }
    QWidget::changeEvent(event);
}

void PanelPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        if (parentWidget() != nullptr) {
            parentWidget()->setFocus(Qt::OtherFocusReason);
        }
    }
    // Accepted for every key, since an ignored key event would travel on to the parent panel.
    event->accept();
}

}  // namespace vantor::client
