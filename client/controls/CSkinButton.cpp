/*
 * Paints a button from one of four state pixmaps, then layers the caption, a veil for the disabled
 * state and a focus ring over it. LoadSkin and SetImages fill the same slots in the order normal,
 * over, pressed, disabled, and paintEvent picks one by index. The event handlers record hover and
 * keyboard focus and ask for a repaint, while the base class keeps the enabled, down and checked
 * states.
 */
#include "CSkinButton.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {

struct Suffixes {
    const char* s[4];
};

Suffixes FamilySuffixes(SkinFamily family) {
    switch (family) {
        case SkinFamily::LayoutMain:
            return {{"_s1", "_s3", "_s2", "_s3"}};
        case SkinFamily::LayoutHeader:
            return {{"_s1", "_s2", "_s3", "_s1"}};
        case SkinFamily::TitleBar:
            return {{"_s3", "_s1", "_s2", "_s3"}};
        case SkinFamily::DialogClose:
            return {{"_s3", "_s2", "_s1", "_s3"}};
        case SkinFamily::DeviceRow:
            return {{"_default", "_mo", "_click", "_default"}};
    }
    // Reached only for a value outside the listed families: all four states then share one image.
    return {{"_s1", "_s1", "_s1", "_s1"}};
}

}  // namespace

CSkinButton::CSkinButton(int id, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QString::number(id));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void CSkinButton::keyPressEvent(QKeyEvent* event) {
    // animateClick() holds the button down for a moment before releasing it, so the pressed image
    // is seen.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CSkinButton::LoadSkin(const QString& folder, const QString& stem, SkinFamily family) {
    const Suffixes sfx = FamilySuffixes(family);
    for (int i = 0; i < 4; ++i) {
        // With stem "close" and DialogClose, slot 1 loads "close_s2.bmp". A file that fails to
        // load leaves a null pixmap, which paintEvent skips.
        images_[i] = QPixmap(folder + "/" + stem + sfx.s[i] + ".bmp");
    }
    update();
}

void CSkinButton::SetImages(const QPixmap& normal, const QPixmap& over, const QPixmap& pressed,
                            const QPixmap& disabled) {
    images_[0] = normal;
    images_[1] = over;
    images_[2] = pressed;
    images_[3] = disabled;
    update();
}

QSize CSkinButton::sizeHint() const {
    // The fallback gives a button without a normal image a size that layouts can use.
    const QSize img = images_[0].isNull() ? QSize(40, 40) : images_[0].size();
    return img;
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::focusInEvent(QFocusEvent* event) {
    // A mouse click also gives focus under StrongFocus, but leaves this false, so no ring appears.
    keyboard_focus_ = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event) {
    keyboard_focus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int state = 0;
    // The order sets the priority: disabled hides pressed, and a checked button keeps its pressed
    // image under the mouse.
    if (!isEnabled()) {
        state = 3;
    } else if (isDown() || isChecked()) {
        state = 2;
    } else if (hover_) {
        state = 1;
    }
    const QPixmap& img = images_[state];
    if (!img.isNull()) {
        p.drawPixmap(rect(), img);
    }
    if (!text().isEmpty()) {
        QFont f = font();
        f.setPixelSize(caption_below_ ? 11 : 13);
        p.setFont(f);
        p.setPen(isEnabled() ? (caption_below_ ? skin::kInk : QColor(Qt::white)) : skin::kMuted);
        // The band starts 18 pixels above the bottom edge: in a button 60 high it covers rows 42
        // to 57, over the image.
        const QRect area = caption_below_ ? QRect(0, height() - 18, width(), 16) : rect();
        p.drawText(area, Qt::AlignCenter,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, width()));
    }
    if (!isEnabled()) {
        // Drawn after image and caption so that it fades both.
        p.fillRect(rect(), QColor(255, 255, 255, 110));
    }
    if (keyboard_focus_ && hasFocus()) {
        // Dark and light dashes, so the ring shows on any skin image.
        p.setPen(QPen(skin::kInk, 1));
        // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1: at width
        // 40 this ring spans columns 0 to 39 and the inner one 1 to 38.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

}  // namespace vantor::client
