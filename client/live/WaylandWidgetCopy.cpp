/*
 * Shows a copy of a floating widget in an overlay on its window's Wayland surface. The constructor
 * creates the overlay without a parent surface and watches the widget together with its child
 * widgets. Their paint, move, size and visibility events reach Schedule, which merges them into
 * one Send from the event loop. Send attaches the overlay to the current surface, renders the
 * widget into an image and shows it, or hides the overlay when there is nothing to show.
 */
#include "WaylandWidgetCopy.h"

#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cmath>

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "lumeno_wayland.h"

namespace vantor::client {

namespace {

// Tests the window's visibility, not the widget's; Send checks the widget itself.
wl_surface* WindowSurface(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (window == nullptr || native == nullptr || !widget->window()->isVisible()) {
        return nullptr;
    }
    return static_cast<wl_surface*>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
}

}  // namespace

WaylandWidgetCopy::WaylandWidgetCopy(QWidget* widget) : QObject(widget), widget_(widget) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native != nullptr
                        ? static_cast<wl_display*>(
                              native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                        : nullptr;
    if (display != nullptr) {
        handle_ = LUMENO_WaylandOverlayCreate(display, nullptr);
    }
    Watch(widget_);
}

WaylandWidgetCopy::~WaylandWidgetCopy() {
    if (handle_ != 0) {
        LUMENO_WaylandPaneDestroy(handle_);
    }
}

// Walks the whole widget subtree, since a child's repaint reaches only filters installed on that
// child.
void WaylandWidgetCopy::Watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) {
            Watch(child);
        }
    }
}

// Stopping at a zero handle here is what lets Send use handle_ without a test. The rendering_ test
// keeps the paint events of our own render from ordering another copy.
void WaylandWidgetCopy::Schedule() {
    if (due_ || rendering_ || handle_ == 0) {
        return;
    }
    due_ = true;
    QTimer::singleShot(0, this, [this] { Send(); });
}

void WaylandWidgetCopy::Send() {
    due_ = false;
    wl_surface* surface = WindowSurface(widget_);
    // The parent is set again on each pass, because the window may have gained, lost or changed
    // its surface since the last one.
    LUMENO_WaylandPaneSetParent(handle_, surface);
    if (surface == nullptr || !widget_->isVisible() || widget_->width() <= 0 ||
        widget_->height() <= 0) {
        LUMENO_WaylandOverlayShow(handle_, 0, 0, 0, 0, 1, nullptr, 0);
        return;
    }
    // Rounded up to a whole number: a ratio of 1.5 gives 2, so a 300 x 100 widget is rendered at
    // 600 x 200.
    const int scale = std::max(1, static_cast<int>(std::ceil(widget_->devicePixelRatioF())));
    QImage image(widget_->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    rendering_ = true;
    // The widget's mask (rounded corners) stays transparent, as on the screen.
    widget_->render(&image, QPoint(), widget_->mask().isEmpty() ? QRegion() : widget_->mask());
    rendering_ = false;
    QWindow* window = widget_->window()->windowHandle();
    const QMargins frame = window != nullptr ? window->frameMargins() : QMargins();
    const QPoint at =
        widget_->mapTo(widget_->window(), QPoint(0, 0)) + QPoint(frame.left(), frame.top());
    LUMENO_WaylandOverlayShow(handle_, at.x(), at.y(), image.width(), image.height(), scale,
                              reinterpret_cast<const uint32_t*>(image.constBits()),
                              static_cast<int>(image.bytesPerLine()));
}

bool WaylandWidgetCopy::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // A child added later may bring children of its own, so it goes through Watch and not just
        // installEventFilter.
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                Watch(child);
            }
            Schedule();
            break;
        }
        case QEvent::Paint:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            Schedule();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantor::client
