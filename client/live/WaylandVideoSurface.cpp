/*
 * Keeps a player's video pane in line with a Qt widget inside a Wayland window. Handle() creates
 * the pane on the first request; until then Sync and SendOverlays return at once. Events on the
 * widget, its ancestors and the window handle lead to Sync, which sends the parent surface,
 * position, size, scale and visibility. Events on overlay widgets lead to ScheduleOverlays, which
 * merges them into one SendOverlays call from the event loop, where visible overlays are rendered
 * to images and handed over.
 */
#include "WaylandVideoSurface.h"

#include <qpa/qplatformnativeinterface.h>

#include <cmath>
#include <cstdio>

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "lumeno_wayland.h"

namespace vantor::client {

namespace {

QPlatformNativeInterface* Native() {
    return QGuiApplication::platformNativeInterface();
}

}  // namespace

// A prefix test, so platform names such as "wayland-egl" count as well.
bool WaylandVideoSurface::Active() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Only the widget is watched from here on; its ancestors and the window handle get the filter in
// Sync, once a pane exists.
WaylandVideoSurface::WaylandVideoSurface(QWidget* widget) : QObject(widget), widget_(widget) {
    widget_->installEventFilter(this);
}

WaylandVideoSurface::~WaylandVideoSurface() {
    if (handle_ != 0) {
        LUMENO_WaylandPaneDestroy(handle_);
    }
}

// Gives null while the window has no native handle or the widget is hidden. Sync passes that null
// on as the parent and marks the pane as not shown.
wl_surface* WaylandVideoSurface::CurrentSurface() const {
    QWindow* window = widget_->window()->windowHandle();
    if (window == nullptr || Native() == nullptr || !widget_->isVisible()) {
        return nullptr;
    }
    return static_cast<wl_surface*>(
        Native()->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
}

// A failure is remembered in failed_, so later calls return 0 without trying again. The notice on
// stderr uses a static flag and therefore appears once per process, not once per widget.
unsigned long WaylandVideoSurface::Handle() {
    if (handle_ != 0 || failed_) {
        return handle_;
    }
    auto* display = Native() != nullptr
                        ? static_cast<wl_display*>(Native()->nativeResourceForIntegration(
                              QByteArrayLiteral("wl_display")))
                        : nullptr;
    handle_ = display != nullptr ? LUMENO_WaylandPaneCreate(display, CurrentSurface()) : 0;
    if (handle_ == 0) {
        failed_ = true;
        static bool said = false;
        if (!said) {
            said = true;
            std::fprintf(stderr,
                         "vantor: the Wayland compositor cannot host video panes (no "
                         "sub-surfaces or shared memory); start with QT_QPA_PLATFORM=xcb to "
                         "see video through Xwayland\n");
        }
        return 0;
    }
    // Nothing was sent while handle_ was 0, so the geometry and the overlays added before this
    // call have to be delivered now.
    Sync();
    ScheduleOverlays();
    return handle_;
}

void WaylandVideoSurface::Clear() {
    if (handle_ != 0) {
        LUMENO_WaylandPaneClear(handle_);
    }
}

void WaylandVideoSurface::AddOverlay(QWidget* overlay) {
    if (overlay == nullptr || overlays_.size() >= LUMENO_WAYLAND_OVERLAYS) {
        return;
    }
    overlays_.emplace_back(overlay);
    overlay->installEventFilter(this);
    ScheduleOverlays();
}

// One pending timer stands for any number of changes. The rendering_ test matters because render()
// sends paint events that pass through eventFilter; without it each copy would order the next one.
// With this object as the timer's context, the callback is dropped if the object is destroyed
// first.
void WaylandVideoSurface::ScheduleOverlays() {
    if (overlays_due_ || rendering_) {
        return;
    }
    overlays_due_ = true;
    QTimer::singleShot(0, this, [this] { SendOverlays(); });
}

void WaylandVideoSurface::SendOverlays() {
    overlays_due_ = false;
    if (handle_ == 0) {
        return;
    }
    // The scale is rounded up to a whole number: at a ratio of 1.25 it is 2, and a 200 x 50
    // overlay becomes a 400 x 100 image. The position stays in the widget's logical pixels.
    const qreal dpr = widget_->devicePixelRatioF();
    const int scale = std::max(1, static_cast<int>(std::ceil(dpr)));
    for (size_t i = 0; i < overlays_.size(); ++i) {
        QWidget* o = overlays_[i].data();
        // A hidden, empty or deleted overlay clears its slot. Its entry stays in the list, because
        // the index is the slot number and removing it would shift the overlays after it.
        if (o == nullptr || !o->isVisible() || o->width() <= 0 || o->height() <= 0) {
            LUMENO_WaylandPaneSetOverlay(handle_, static_cast<int>(i), 0, 0, 0, 0, 1, nullptr, 0);
            continue;
        }
        // Premultiplied ARGB32 is the compositor's ARGB8888 word for word.
        QImage image(o->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        rendering_ = true;
        o->render(&image);
        rendering_ = false;
        const QPoint at = o->mapTo(widget_, QPoint(0, 0));
        LUMENO_WaylandPaneSetOverlay(handle_, static_cast<int>(i), at.x(), at.y(), image.width(),
                                     image.height(), scale,
                                     reinterpret_cast<const uint32_t*>(image.constBits()),
                                     static_cast<int>(image.bytesPerLine()));
    }
}

void WaylandVideoSurface::Sync() {
    if (handle_ == 0) {
        return;
    }
    QWindow* window = widget_->window()->windowHandle();
    // The native window can be replaced, for example when the widget moves to another top-level
    // window, so the filter has to move along with it.
    if (window != window_) {
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = window;
        if (window_) {
            window_->installEventFilter(this);
        }
    }
    // A move of any widget between the pane and its window moves the pane in the surface.
    std::vector<QPointer<QWidget>> ancestors;
    for (QWidget* w = widget_->parentWidget(); w != nullptr; w = w->parentWidget()) {
        ancestors.emplace_back(w);
        if (w->isWindow()) {
            break;
        }
    }
    // Filters are exchanged only when the chain of parents differs. A deleted ancestor has become
    // null in watched_, which is why the removal loop tests each pointer.
    if (ancestors != watched_) {
        for (const QPointer<QWidget>& w : watched_) {
            if (w) {
                w->removeEventFilter(this);
            }
        }
        watched_ = ancestors;
        for (const QPointer<QWidget>& w : watched_) {
            w->installEventFilter(this);
        }
    }
    wl_surface* surface = CurrentSurface();
    LUMENO_WaylandPaneSetParent(handle_, surface);
    // The surface also holds the window's decorations: its content starts past them.
    const QMargins frame = window != nullptr ? window->frameMargins() : QMargins();
    // With a pane at (100, 50) in its window and margins of 4 left and 30 top, the position sent
    // is (104, 80).
    const QPoint at =
        widget_->mapTo(widget_->window(), QPoint(0, 0)) + QPoint(frame.left(), frame.top());
    const int scale = std::max(1, static_cast<int>(std::ceil(widget_->devicePixelRatioF())));
    const bool shown =
        surface != nullptr && widget_->isVisible() && !widget_->window()->isMinimized();
    LUMENO_WaylandPaneSetGeometry(handle_, at.x(), at.y(), widget_->width(), widget_->height(),
                                  scale, shown ? 1 : 0);
}

bool WaylandVideoSurface::eventFilter(QObject* watched, QEvent* event) {
    // Overlays are tested first and return early, so their events refresh the copies without
    // running Sync.
    for (const QPointer<QWidget>& o : overlays_) {
        if (watched == o.data()) {
            switch (event->type()) {
                case QEvent::Paint:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::Move:
                case QEvent::Resize:
                    ScheduleOverlays();
                    break;
                default:
                    break;
            }
            return QObject::eventFilter(watched, event);
        }
    }
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
        case QEvent::ParentChange:
        case QEvent::Expose:
        case QEvent::PlatformSurface:
        case QEvent::ScreenChangeInternal:
            Sync();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantor::client
