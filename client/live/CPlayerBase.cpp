#include "CPlayerBase.h"

#include <xcb/xcb.h>

#include <algorithm>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include "AutoStreamRule.h"
#include "CPlayerContainer.h"
#include "CPlayerFullScreenContainer.h"
#include "PaneAccessible.h"
#include "WaylandVideoSurface.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/MediaClock.h"
#include "client/devices/PlayerApi.h"
#include "client/devices/StorageAlerts.h"
#include "client/devices/StreamModes.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

// User-interface thread only.
CPlayerBase* g_selected = nullptr;
QPointer<QObject> g_main_window;
QString g_text_no_signal = QStringLiteral("No signal");
QString g_text_no_signal_since = QStringLiteral("No signal since %1");
QString g_text_video_size;
QString g_text_record_mark[3] = {QString(),
                                 QStringLiteral("Not recording: the folder cannot be written"),
                                 QStringLiteral("Not recording: the disk is full")};
PaneHealth::Texts g_health_texts{QStringLiteral("%1 fps, %2 kbit/s, decode %3 ms"),
                                 QStringLiteral("dropped %1, reconnects %2, %3"),
                                 QStringLiteral("LAN"), QStringLiteral("direct"),
                                 QStringLiteral("relayed")};
QString g_text_health_entry = QStringLiteral("Stream health");
QString g_text_menu_panel;
QString g_text_menu_full_screen;
QString g_text_menu_stop;

}  // namespace

CPlayerBase::CPlayerBase(QWidget* parent)
    : QWidget(parent), zoom_([this](const lumeno::ZoomView::Rect&) { ApplyZoom(true); }) {
    // The player draws into this window from its own X connection; Qt must neither paint
    // over it nor keep a backing store for it.
    if (WaylandVideoSurface::Active()) {
        // On Wayland the picture is a sub-surface above the window: the pane is an ordinary
        // widget that Qt paints (its background) below it.
        wayland_ = new WaylandVideoSurface(this);
    } else {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    PaneAccessible::Install();

    signal_timer_ = new QTimer(this);
    signal_timer_->setInterval(kSignalCheckMs);
    connect(signal_timer_, &QTimer::timeout, this, [this] { CheckSignal(); });
    signal_timer_->start();

    auto_timer_ = new QTimer(this);
    auto_timer_->setSingleShot(true);
    auto_timer_->setInterval(kAutoSettleMs);
    connect(auto_timer_, &QTimer::timeout, this, [this] { ApplyAutoStream(); });
}

void CPlayerBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (zoom_badge_ != nullptr && zoom_badge_->isVisible()) {
        zoom_badge_->move(width() - zoom_badge_->width() - 4, height() - zoom_badge_->height() - 4);
    }
    pane_size_ = (static_cast<uint32_t>(std::clamp(width(), 0, 0xFFFF)) << 16) |
                 static_cast<uint32_t>(std::clamp(height(), 0, 0xFFFF));
    // A drag of the window edge sends many sizes: decide once it settles.
    auto_timer_->start();
}

// Loads the size once so both halves belong to the same resize. With a 640 x 360 sub picture, an
// 800 x 450 pane is exactly at 125 percent and keeps what plays; at 801 wide it takes the main
// stream, and at 640 x 360 it returns to the sub-stream.
int CPlayerBase::AutoSubStream(uint32_t sub_size, int current) const {
    const uint32_t size = pane_size_.load();
    return AutoStreamRule::Choose(static_cast<int>(size >> 16), static_cast<int>(size & 0xFFFF),
                                  sub_size, current);
}

void CPlayerBase::ApplyAutoStream() {
    CCDevInfo* dev = BoundDevice();
    if (dev == nullptr || !IsAutoStream(dev->identity.video_mode) || !dev->video_running) {
        return;
    }
    const int current = dev->live_sub_stream.load();
    const uint32_t pane = pane_size_.load();
    const int want = AutoStreamRule::ChooseAfter(auto_decided_size_, pane,
                                                 dev->sub_picture_size.load(), current);
    auto_decided_size_ = pane;
    if (current >= 0 && want != current) {
        dev->SwitchLiveStream(want);
    }
}

void CPlayerBase::SetSignalTexts(const QString& none, const QString& since) {
    if (!none.isEmpty()) {
        g_text_no_signal = none;
    }
    if (since.contains(QLatin1String("%1"))) {
        g_text_no_signal_since = since;
    }
}

void CPlayerBase::SetRecordMarkTexts(const QString& not_writable, const QString& disk_full) {
    if (!not_writable.isEmpty()) {
        g_text_record_mark[TARSIL_RECORD_NOT_WRITABLE] = not_writable;
    }
    if (!disk_full.isEmpty()) {
        g_text_record_mark[TARSIL_RECORD_DISK_FULL] = disk_full;
    }
}

QString CPlayerBase::RecordMarkText() const {
    return record_mark_ != nullptr && !record_mark_->isHidden() ? record_mark_->text() : QString();
}

void CPlayerBase::CheckRecording(CCDevInfo* dev, int64_t now_ms) {
    int cause = TARSIL_RECORD_OK;
    std::string key;
    if (dev != nullptr) {
        key = StorageAlerts::KeyOf(FieldText(dev->identity.device_id), dev->ChannelIndex());
        const uint32_t play = dev->player.load();
        if (dev->local_recording.load() != 0 && play != 0) {
            cause = Players::Current().GetRecordProblem(play);
        }
    }
    StorageAlerts& alerts = StorageAlerts::Instance();
    if (!storage_key_.empty() && storage_key_ != key) {
        // The device left this pane (its recording with it): its pause is over here.
        alerts.Update(storage_key_, StorageAlerts::Cause::kNone, now_ms);
    }
    storage_key_ = key;
    if (!key.empty()) {
        alerts.Update(key, static_cast<StorageAlerts::Cause>(cause), now_ms);
    }
    ShowRecordMark(cause);
}

void CPlayerBase::ShowRecordMark(int cause) {
    if (cause <= TARSIL_RECORD_OK || cause > TARSIL_RECORD_DISK_FULL) {
        cause = cause == TARSIL_RECORD_OK ? TARSIL_RECORD_OK : TARSIL_RECORD_NOT_WRITABLE;
    }
    if (cause == TARSIL_RECORD_OK) {
        if (record_mark_ != nullptr && !record_mark_->isHidden()) {
            record_mark_->hide();
        }
        return;
    }
    if (record_mark_ == nullptr) {
        // A native child window, like the no-signal notice: only that stays above the picture
        // the player draws from its own connection.
        record_mark_ = new QLabel(this);
        record_mark_->setObjectName(QStringLiteral("recordMark"));
        record_mark_->setAttribute(Qt::WA_NativeWindow);
        record_mark_->setWordWrap(true);
        record_mark_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(150, 30, 30); color: white; "
                           "padding: 2px 6px; }"));
    }
    const QString& text = g_text_record_mark[cause];
    if (record_mark_->text() != text) {
        record_mark_->setText(text);
        record_mark_->setAccessibleName(text);
    }
    // The whole cause stays readable in a small pane: the text wraps instead of being cut.
    record_mark_->ensurePolished();
    const int w = std::max(1, std::min(width() - 8, record_mark_->sizeHint().width()));
    const int h = std::max(1, std::min(height() - 8, record_mark_->heightForWidth(w)));
    record_mark_->setGeometry(4, std::max(0, height() - h - 4), w, h);
    if (record_mark_->isHidden()) {
        record_mark_->show();
        record_mark_->raise();
    }
}

// A text without %2 turns the description off, whereas the other setters keep their previous text
// when given an unusable one.
void CPlayerBase::SetVideoSizeText(const QString& size) {
    g_text_video_size = size.contains(QLatin1String("%2")) ? size : QString();
}

void CPlayerBase::SetHealthTexts(const PaneHealth::Texts& texts, const QString& menu_entry) {
    // Both lines are taken or refused together, so the overlay never mixes two languages.
    if (texts.line1.contains(QLatin1String("%3")) && texts.line2.contains(QLatin1String("%3"))) {
        g_health_texts = texts;
    }
    if (!menu_entry.isEmpty()) {
        g_text_health_entry = menu_entry;
    }
}

void CPlayerBase::SetHealthShown(bool shown) {
    if (shown == health_shown_) {
        return;
    }
    health_shown_ = shown;
    if (!shown) {
        if (health_label_ != nullptr) {
            health_label_->hide();
        }
        return;
    }
    if (health_label_ == nullptr) {
        // A native child window, as the no-signal notice: the player draws into the pane from
        // its own connection, and only a window of its own stays on top of the picture.
        health_label_ = new QLabel(this);
        health_label_->setObjectName(QStringLiteral("streamHealth"));
        health_label_->setAccessibleName(g_text_health_entry);
        if (wayland_ == nullptr) {
            health_label_->setAttribute(Qt::WA_NativeWindow);
        } else {
            wayland_->AddOverlay(health_label_);
        }
        health_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        health_label_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(20, 20, 20); color: rgb(160, 235, 160); "
                           "font-size: 11px; padding: 2px 4px; }"));
    }
    health_.Reset();
    health_device_ = nullptr;
    // Shown first: assistive tools hear of text changes only on a visible label.
    health_label_->clear();
    health_label_->show();
    health_label_->raise();
    UpdateHealth();
}

QString CPlayerBase::HealthText() const {
    return health_shown_ && health_label_ != nullptr ? health_label_->text() : QString();
}

void CPlayerBase::UpdateHealth() {
    if (!health_shown_ || health_label_ == nullptr) {
        return;
    }
    CCDevInfo* dev = BoundDevice();
    PaneHealth::Reading reading;
    if (dev != nullptr && IsPlaying()) {
        const uint32_t player = dev->player.load();
        // The player is compared too, since a restart can give the same device a new player whose
        // counters would otherwise be measured against the old one's.
        if (dev != health_device_ || player != health_player_) {
            health_.Reset();  // another stream: its counters start from zero
            health_device_ = dev;
            health_player_ = player;
        }
        TarsilStats stats{};
        if (player != 0 && Players::Current().GetStatistics(player, &stats) != 0) {
            PaneHealth::Counters c;
            c.at_ms = MediaClock::SteadyMs();
            c.shown = stats.picturesShown;
            c.bytes = stats.bytesAccepted;
            c.decoded = stats.framesDecoded;
            c.decode_us = stats.decodeMicros;
            c.dropped = stats.framesDropped;
            const PaneHealth::Path path =
                PaneHealth::PathOf(dev->identity.connection_mode == kConnectP2p,
                                   dev->path_mode.load(), FieldText(dev->identity.host));
            reading = health_.Update(c, dev->auto_reconnects(), path);
        }
    } else {
        health_.Reset();
        health_device_ = nullptr;
    }
    const QString text = PaneHealth::Format(reading, g_health_texts);
    // Refreshed every second, so an unchanged text is not set again and assistive tools hear only
    // of real changes.
    if (health_label_->text() != text) {
        health_label_->setText(text);
        health_label_->setAccessibleDescription(text);
        health_label_->adjustSize();
        health_label_->move(4, 4);
    }
}

namespace {
QString g_text_zoom_badge = QStringLiteral("%1");
}  // namespace

void CPlayerBase::SetZoomText(const QString& badge_name) {
    if (badge_name.contains(QLatin1String("%1"))) {
        g_text_zoom_badge = badge_name;
    }
}

QString CPlayerBase::ZoomBadgeText() const {
    return QString::fromStdString(zoom_.Badge());
}

void CPlayerBase::ApplyZoom(bool force) {
    CCDevInfo* dev = BoundDevice();
    const uint32_t player = dev != nullptr ? dev->player.load() : 0;
    if (player != 0 && (force || player != zoom_player_)) {
        const lumeno::ZoomView::Rect& r = zoom_.view().source();
        Players::Current().SetZoom(player, r.x, r.y, r.w, r.h);
    }
    zoom_player_ = player;
    const QString badge = ZoomBadgeText();
    if (badge.isEmpty()) {
        if (zoom_badge_ != nullptr) {
            zoom_badge_->hide();
        }
        return;
    }
    if (zoom_badge_ == nullptr) {
        // A native child window like the health overlay, so it stays above the picture.
        zoom_badge_ = new QLabel(this);
        zoom_badge_->setObjectName(QStringLiteral("paneZoom"));
        if (wayland_ == nullptr) {
            zoom_badge_->setAttribute(Qt::WA_NativeWindow);
        } else {
            wayland_->AddOverlay(zoom_badge_);
        }
        zoom_badge_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(20, 20, 20); color: rgb(235, 235, 160); "
                           "font-size: 11px; padding: 2px 4px; }"));
    }
    if (zoom_badge_->text() != badge) {
        zoom_badge_->setText(badge);
        zoom_badge_->setAccessibleName(g_text_zoom_badge.arg(badge));
        zoom_badge_->adjustSize();
    }
    zoom_badge_->move(width() - zoom_badge_->width() - 4, height() - zoom_badge_->height() - 4);
    zoom_badge_->show();
    zoom_badge_->raise();
}

void CPlayerBase::wheelEvent(QWheelEvent* e) {
    const QPointF at = e->position();
    if (zoom_.Wheel(e->angleDelta().y(), at.x(), at.y(), width(), height())) {
        e->accept();
        return;
    }
    QWidget::wheelEvent(e);
}

void CPlayerBase::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    if ((e->buttons() & Qt::LeftButton) && zoom_.Move(at.x(), at.y(), width(), height())) {
        e->accept();
        return;
    }
    QWidget::mouseMoveEvent(e);
}

void CPlayerBase::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        zoom_.Release();
    }
    QWidget::mouseReleaseEvent(e);
}

void CPlayerBase::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if ((key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0) &&
        (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier &&
        zoom_.Key(key, width(), height())) {
        e->accept();
        return;
    }
    if (e->key() == kHealthKey && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !e->isAutoRepeat()) {
        SetHealthShown(!health_shown_);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CPlayerBase::contextMenuEvent(QContextMenuEvent* e) {
    // Parented to the top-level window: a popup parented to the pane would take on the
    // pane's native, unpainted window set-up.
    QMenu menu(window());
    menu.setAccessibleName(accessibleName());
    menu.setWindowTitle(accessibleName());
    const bool has_device = BoundDevice() != nullptr;
    QAction* panel = nullptr;
    QAction* full = nullptr;
    QAction* stop = nullptr;
    QAction* health = menu.addAction(g_text_health_entry);
    health->setCheckable(true);
    health->setChecked(health_shown_);
    health->setShortcut(QKeySequence(kHealthKey));
    if (has_device && !g_text_menu_panel.isEmpty()) {
        panel = menu.addAction(g_text_menu_panel);
        panel->setShortcut(QKeySequence(Qt::Key_Space));
    }
    if (grid_ != nullptr && !g_text_menu_full_screen.isEmpty()) {
        full = menu.addAction(g_text_menu_full_screen);
    }
    if (has_device && !g_text_menu_stop.isEmpty()) {
        stop = menu.addAction(g_text_menu_stop);
    }
    QPointer<CPlayerBase> self(this);
    // From the keyboard (the menu key, Shift+F10) the menu opens on the pane, not the pointer.
    const QPoint at =
        e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center()) : e->globalPos();
    QAction* chosen = menu.exec(at);
    e->accept();
    if (!self || chosen == nullptr) {
        return;
    }
    if (chosen == health) {
        SetHealthShown(!health_shown_);
    } else if (chosen == panel) {
        OpenControlPanel();
    } else if (chosen == full && grid_ != nullptr) {
        g_selected = this;
        grid_->ShowSelectedFullScreen();
    } else if (chosen == stop) {
        StopPaneVideo();
        update();
    }
}

void CPlayerBase::SetMenuTexts(const QString& control_panel, const QString& full_screen,
                               const QString& stop_video) {
    g_text_menu_panel = control_panel;
    g_text_menu_full_screen = full_screen;
    g_text_menu_stop = stop_video;
}

void CPlayerBase::OpenControlPanel() {
    if (BoundDevice() == nullptr) {
        return;
    }
    if (g_selected != this) {
        QObject* was = g_selected ? g_selected->PanelWindow() : nullptr;
        PostMessage(was ? was : MainWindow(), kMsgHideControlPanel, 0, 0);
        g_selected = this;
        if (auto* grid = dynamic_cast<CPlayerContainer*>(parentWidget())) {
            grid->update();
        }
    }
    panel_toggle_ = 1;
    NotifyClick(mapToGlobal(rect().center()) - QPoint(0, kPanelAnchorLiftPx));
}

// isHidden() rather than isVisible(): a notice raised in a pane whose own window is hidden still
// counts, so ShowNoSignal can take it down.
bool CPlayerBase::ShowsNoSignal() const {
    return no_signal_label_ != nullptr && !no_signal_label_->isHidden();
}

void CPlayerBase::CheckSignal() {
    CCDevInfo* dev = BoundDevice();
    const bool playing = dev != nullptr && IsPlaying();
    const int64_t now = MediaClock::SteadyMs();
    const PaneSignalWatch::Verdict v =
        signal_watch_.Check(now, playing, playing ? dev->last_video_frame_ms.load() : 0);
    // The first seconds after binding count as live for the notice, not yet as pictures.
    SetLive(v == PaneSignalWatch::Verdict::Live && signal_watch_.last_frame_ms() > 0);
    CheckRecording(dev, now);
    UpdateHealth();
    ApplyZoom(false);  // a restarted stream has a new player, which shows the whole picture
    ApplyAutoStream();
    switch (v) {
        case PaneSignalWatch::Verdict::Idle:
        case PaneSignalWatch::Verdict::Live: {
            ShowNoSignal(false);
            const uint32_t size = playing ? dev->video_size.load() : 0;
            const QString text = size != 0 && !g_text_video_size.isEmpty()
                                     ? g_text_video_size.arg(size >> 16).arg(size & 0xFFFF)
                                     : QString();
            if (accessibleDescription() != text) {
                setAccessibleDescription(text);
            }
            break;
        }
        case PaneSignalWatch::Verdict::Stale:
            ShowNoSignal(true);
            break;
        case PaneSignalWatch::Verdict::StaleRestart:
            if (dev->NoteStaleRestart(now)) {
                dev->RestartVideo();
            } else {
                DebugOut("pane %d: no picture through %d stream restarts, new session\n", Index(),
                         CCDevInfo::kStaleRestartsBeforeReconnect);
                CVideoPane* target = dev->pane;
                dev->Reconnect(true, target != nullptr ? target : this);
            }
            // The restart unbinds and binds again; the stream has still shown nothing.
            ShowNoSignal(BoundDevice() != nullptr && signal_watch_.stale());
            break;
    }
}

void CPlayerBase::SetLive(bool live) {
    if (live != live_) {
        live_ = live;
        PaneAccessible::NotifyLiveChanged(this);
    }
}

void CPlayerBase::ShowNoSignal(bool show) {
    if (!show) {
        if (ShowsNoSignal()) {
            no_signal_label_->hide();
            setAccessibleDescription(QString());
        }
        return;
    }
    if (no_signal_label_ == nullptr) {
        // A native child window: the player draws into this pane from its own X connection,
        // and only a window of its own stays on top of that.
        no_signal_label_ = new QLabel(this);
        no_signal_label_->setObjectName(QStringLiteral("noSignal"));
        if (wayland_ == nullptr) {
            no_signal_label_->setAttribute(Qt::WA_NativeWindow);
        } else {
            wayland_->AddOverlay(no_signal_label_);
        }
        no_signal_label_->setAlignment(Qt::AlignCenter);
        no_signal_label_->setWordWrap(true);
        no_signal_label_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(40, 40, 40); color: rgb(235, 235, 235); "
                           "border: 1px solid rgb(200, 60, 60); padding: 4px; }"));
    }
    QString text = g_text_no_signal;
    const int64_t last = signal_watch_.last_frame_ms();
    if (last > 0) {
        const QDateTime when =
            QDateTime::currentDateTime().addMSecs(-(MediaClock::SteadyMs() - last));
        text = g_text_no_signal_since.arg(when.toString(QStringLiteral("HH:mm:ss")));
    }
    no_signal_label_->setText(text);
    const QSize hint = no_signal_label_->sizeHint();
    const int w = std::min(width() - 8, std::max(hint.width() + 16, width() / 2));
    const int h = std::min(height() - 8, hint.height() + 8);
    no_signal_label_->setGeometry((width() - w) / 2, (height() - h) / 2, std::max(w, 1),
                                  std::max(h, 1));
    if (no_signal_label_->isHidden()) {
        // The frozen picture would look live around the notice.
        ClearBackground();
        no_signal_label_->show();
        no_signal_label_->raise();
    }
    setAccessibleDescription(text);
}

CPlayerBase::~CPlayerBase() {
    // A device still playing here would go on drawing into a window that no longer exists
    // and keep pointing at this pane.
    CPlayerBase::StopPaneVideo();
    if (!storage_key_.empty()) {
        StorageAlerts::Instance().Update(storage_key_, StorageAlerts::Cause::kNone,
                                         MediaClock::SteadyMs());
    }
    if (g_selected == this) {
        g_selected = nullptr;
    }
}

CPlayerBase* CPlayerBase::Selected() {
    return g_selected;
}

// Only records the choice; the caller repaints the grid to move the selection frame and sends any
// panel request.
void CPlayerBase::SetSelected(CPlayerBase* pane) {
    g_selected = pane;
}

void CPlayerBase::SetMainWindow(QObject* main_window) {
    g_main_window = main_window;
}

QObject* CPlayerBase::MainWindow() {
    return g_main_window.data();
}

int CPlayerBase::StopPaneVideo() {
    CCDevInfo* dev = BoundDevice();
    if (dev != nullptr && dev->video_running) {
        dev->StopVideo(0);
    }
    return 1;
}

void CPlayerBase::GetNativeSize(int* width, int* height) const {
    if (width != nullptr) {
        *width = kNativeWidth;
    }
    if (height != nullptr) {
        *height = kNativeHeight;
    }
}

// Tested on every call because a pane changes parents, for instance on going full screen; outside
// that window its requests go to the device's owner again.
QObject* CPlayerBase::PanelWindow() const {
    return panel_window_ && panel_window_->isAncestorOf(this) ? panel_window_.data() : nullptr;
}

void CPlayerBase::NotifyClick(QPoint screen_point) {
    CCDevInfo* dev = BoundDevice();
    QObject* to = PanelWindow() ? PanelWindow() : dev ? dev->owner : nullptr;
    if (dev == nullptr || to == nullptr) {
        return;
    }
    // The message carries a pointer and is handled later, so the point is kept in the device
    // rather than in a local. A second click before delivery overwrites it.
    dev->anchor[0] = screen_point.x();
    dev->anchor[1] = screen_point.y();
    PostMessage(to, panel_toggle_ == 1 ? kMsgShowControlPanel : kMsgHideControlPanel,
                reinterpret_cast<uintptr_t>(dev->anchor), reinterpret_cast<intptr_t>(dev));
}

unsigned long CPlayerBase::NativeWindowId() {
    if (wayland_ != nullptr) {
        return wayland_->Handle();
    }
    return static_cast<unsigned long>(winId());
}

void CPlayerBase::SetBoundDevice(CCDevInfo* device) {
    bound_device_.store(device);
    if (device != nullptr) {
        if (device != watched_device_) {
            SetLive(false);
            if (zoom_.view().zoomed()) {
                zoom_.Key('0', 1, 1);  // another camera's picture starts whole
            }
        }
        signal_watch_.Bind(MediaClock::SteadyMs(), device == watched_device_);
        watched_device_ = device;
    } else {
        SetLive(false);
        ShowNoSignal(false);
    }
}

void CPlayerBase::Repaint() {
    update();
}

void CPlayerBase::RepaintParent() {
    if (QWidget* parent = parentWidget()) {
        parent->update();
    }
}

void CPlayerBase::ClearBackground() {
    if (wayland_ != nullptr) {
        wayland_->Clear();
        update();
        return;
    }
    const WId id = internalWinId();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (id == 0 || x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // The window's own background pixel also keeps exposed areas in the pane's colour until
    // the player draws again. Panes live on a 24-bit TrueColor visual, where the pixel is RGB.
    xcb_connection_t* c = x11->connection();
    const uint32_t pixel = background_rgb_;
    const auto window = static_cast<xcb_window_t>(id);
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    xcb_flush(c);
}

int CPlayerBase::Index() const {
    bool ok = false;
    const int id = objectName().toInt(&ok);
    // "1004" gives 3; "1000" and names that are not numbers give -1.
    return ok && id >= kFirstPaneId ? id - kFirstPaneId : -1;
}

bool CPlayerBase::event(QEvent* e) {
    if (e->type() == PostedMessage::EventType()) {
        if (static_cast<PostedMessage*>(e)->msg() == kMsgClearBackground) {
            ClearBackground();
            return true;
        }
    } else if (e->type() == QEvent::WinIdChange && internalWinId() != 0) {
        // Qt sends this event on destruction too, then with a zero identifier. Recording only real
        // windows lets WindowGone tell a destroyed window from one not yet created.
        had_window_ = true;
    }
    return QWidget::event(e);
}

void CPlayerBase::paintEvent(QPaintEvent*) {
    if (wayland_ != nullptr) {
        QPainter(this).fillRect(rect(), QColor::fromRgb(background_rgb_));
        return;
    }
    // While video runs the player owns every pixel of the window.
    if (!IsPlaying()) {
        EraseVideo();
    }
}

void CPlayerBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    zoom_.Press(e->position().x(), e->position().y());
    Click(mapToGlobal(e->position().toPoint()));
    QWidget::mousePressEvent(e);
}

void CPlayerBase::Click(QPoint screen_point) {
    const QPoint screen = screen_point - QPoint(0, kPanelAnchorLiftPx);
    if (g_selected == this) {
        panel_toggle_ = panel_toggle_ ? 0 : 1;
    } else {
        panel_toggle_ = 0;
        // The panel of the pane that was selected goes away.
        QObject* was = g_selected ? g_selected->PanelWindow() : nullptr;
        PostMessage(was ? was : MainWindow(), kMsgHideControlPanel, 0, 0);
    }
    g_selected = this;
    NotifyClick(screen);
    if (auto* grid = dynamic_cast<CPlayerContainer*>(parentWidget())) {
        grid->update();  // the selection frame moves
    }
}

void CPlayerBase::PostHideForDevice() {
    CCDevInfo* dev = BoundDevice();
    if (dev == nullptr) {
        return;
    }
    dev->anchor[0] = dev->anchor[1] = 0;
    QObject* to = PanelWindow() ? PanelWindow() : dev->owner;
    PostMessage(to, kMsgHideControlPanel, reinterpret_cast<uintptr_t>(dev->anchor),
                reinterpret_cast<intptr_t>(dev));
}

void CPlayerBase::ToggleMaximise() {
    if (CPlayerFullScreenContainer* host = CPlayerFullScreenContainer::Instance()) {
        PostHideForDevice();
        host->LeaveFullScreen(this);
    } else {
        PostHideForDevice();
        if (grid_ != nullptr) {
            grid_->TogglePaneMaximize(Index());
            ClearBackground();
            grid_->RepaintAll();
        }
    }
}

void CPlayerBase::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    ToggleMaximise();
    // Not passed on: QWidget would turn the double-click into another press, toggling the
    // panel open again.
    e->accept();
}

}  // namespace vantor::client
