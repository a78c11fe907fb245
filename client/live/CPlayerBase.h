// A video pane: the native child window the player library draws one device's live video into.
// The pane draws nothing while video runs; idle, it shows its background colour. Clicks select
// it and ask the owner window (or the window around it that keeps its own, SetPanelWindow) to
// show or hide the control panel; a double-click maximises it in its grid or leaves full screen.
//
// Thread: user-interface thread, except BoundDevice and RecordingText, which the stream
// callback also reads from a library thread (both fields are atomics).
// Ownership: the grid (CPlayerContainer) creates and owns panes. The bound device is set and
// cleared only by that device's StartVideo / StopVideo; the device outlives the binding.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "PaneHealth.h"
#include "PaneSignalWatch.h"
#include "PaneZoomInput.h"
#include "client/devices/CVideoPane.h"

class QLabel;
class QTimer;

namespace vantor::client {

class CCDevInfo;
class CPlayerContainer;
class WaylandVideoSurface;

class CPlayerBase : public QWidget, public CVideoPane {
  public:
    static constexpr int kFirstPaneId = 1001;  // control identifier of pane 0
    static constexpr int kNativeWidth = 704;
    static constexpr int kNativeHeight = 576;
    static constexpr unsigned kMsgClearBackground = 0x8159;  // private: clear now
    // The owner's control panel is placed from a point this far above the click.
    static constexpr int kPanelAnchorLiftPx = 50;

    explicit CPlayerBase(QWidget* parent = nullptr);
    ~CPlayerBase() override;

    // The process-wide selected pane (at most one); nullptr when none. A destroyed pane
    // clears the selection.
    static CPlayerBase* Selected();
    static void SetSelected(CPlayerBase* pane);

    // Where hide requests that concern no device go (the application's main window).
    static void SetMainWindow(QObject* main_window);
    static QObject* MainWindow();
    // A window that keeps a control panel of its own for the panes inside it: while this pane
    // is inside `window`, its panel requests go there instead of the device's owner and the
    // main window. nullptr: back to those.
    void SetPanelWindow(QWidget* window) { panel_window_ = window; }

    virtual bool IsPlaying() const { return false; }
    virtual bool IsOnline() const { return false; }
    // Stops the bound device's video when it runs; 1.
    virtual int StopPaneVideo();
    // Native size of the picture the pane is meant for: 704 x 576. Either pointer may be null.
    virtual void GetNativeSize(int* width, int* height) const;
    // Stores the control-panel anchor on the bound device and asks its owner to show or hide
    // the panel, as the panel toggle says. `screen_point` is already lifted.
    virtual void NotifyClick(QPoint screen_point);
    // What a left click at this screen point does: selects the pane, and a second click on
    // the selected pane shows or hides the control panel.
    void Click(QPoint screen_point);
    // What a double-click does: leaves full screen, or maximises the pane in its grid / gives
    // the grid back.
    void ToggleMaximise();
    // The keyboard's way to what a second click on the selected pane does: selects the pane
    // and asks for the device's control panel at the pane's centre (nothing without a device).
    void OpenControlPanel();
    // Texts of the context menu's entries besides "Stream health" (empty: entry left out).
    static void SetMenuTexts(const QString& control_panel, const QString& full_screen,
                             const QString& stop_video);
    // Called while idle when the pane needs drawing; the base draws nothing.
    virtual void EraseVideo() {}

    // CVideoPane
    unsigned long NativeWindowId() override;
    void SetBoundDevice(CCDevInfo* device) override;
    CCDevInfo* BoundDevice() const override { return bound_device_.load(); }
    void SetRecordingIndicator(int32_t value) override { recording_indicator_.store(value); }
    std::string RecordingText() const override { return {}; }
    void Repaint() override;
    void RepaintParent() override;
    // Fills the pane's native window with the background colour (on Wayland: takes the last
    // picture off and repaints).
    void ClearBackground() override;
    // From the pane's size (kept for library threads, which start video on a device coming
    // online), by AutoStreamRule.
    int AutoSubStream(uint32_t sub_size, int current) const override;
    // A bound device on "Auto" gets the stream this pane's size calls for; the pane checks
    // after it was resized and with every signal check.
    void ApplyAutoStream();

    void SetGrid(CPlayerContainer* grid) { grid_ = grid; }
    CPlayerContainer* grid() const { return grid_; }
    void SetBackgroundColour(uint32_t rgb) { background_rgb_ = rgb & 0xFFFFFFu; }
    uint32_t background_colour() const { return background_rgb_; }
    int32_t panel_toggle() const { return panel_toggle_; }
    int32_t recording_indicator() const { return recording_indicator_.load(); }
    // Index in the grid from the control identifier; -1 when the name is not one.
    int Index() const;
    // True when the native window existed once and has been destroyed since.
    bool WindowGone() const { return had_window_ && internalWinId() == 0; }

    // The "no signal" state: texts for a stream that never delivered ("No signal") and one
    // that stopped ("No signal since %1", %1 the time of the last picture). Process-wide,
    // set once from the language tables before panes show.
    static void SetSignalTexts(const QString& none, const QString& since);
    // The description of a pane showing live pictures: "%1 x %2", the picture's width and
    // height (which stream plays), for assistive tools and tests. Empty: not shown.
    static void SetVideoSizeText(const QString& size);
    // The recording mark: shown in the pane's lower left while the bound device's recording
    // is paused by its storage, with the text of the cause (the folder cannot be written, the
    // disk is full). Process-wide, set once from the language tables.
    static void SetRecordMarkTexts(const QString& not_writable, const QString& disk_full);
    // The mark's text now; empty while it is not shown.
    QString RecordMarkText() const;
    // Checks the bound stream now (the pane also does it every kSignalCheckMs): hides a
    // picture that stopped moving behind the no-signal notice, restarts a stream that stays
    // silent, and shows the picture again when frames return.
    void CheckSignal();
    bool ShowsNoSignal() const;
    // Pictures of the bound stream arrived within the last check (also the pane's accessible
    // "animated" state): false while idle, waiting for the first frame, or stale.
    bool ShowsLiveVideo() const { return live_; }
    static constexpr int kSignalCheckMs = 1000;
    static constexpr int kAutoSettleMs = 200;

    // The health overlay: the stream's frame rate, bit rate, decode time, drops, reconnects
    // and path in the pane's corner, refreshed with the signal check. Off by default; the
    // pane's context menu and the H key switch it. Off, it reads nothing.
    void SetHealthShown(bool shown);
    bool HealthShown() const { return health_shown_; }
    // The overlay's text now (empty while it is off).
    QString HealthText() const;
    // Process-wide, set once from the language tables: the overlay's lines and path names,
    // and the caption of its menu entry.
    static void SetHealthTexts(const PaneHealth::Texts& texts, const QString& menu_entry);
    static constexpr Qt::Key kHealthKey = Qt::Key_H;

    // The digital zoom: the wheel or +/- zoom into the point under the pointer (the keys: the
    // centre), dragging pans a zoomed picture, 0 shows all of it. The part is cut out of the
    // picture before it is scaled. A badge in the lower right corner says the factor. Another
    // device bound to the pane starts with its whole picture.
    const lumeno::ZoomView& Zoom() const { return zoom_.view(); }
    // The badge's text now ("×2.0"); empty while the whole picture shows.
    QString ZoomBadgeText() const;
    // Process-wide, set once from the language tables: the badge's accessible name, "... %1"
    // with the factor.
    static void SetZoomText(const QString& badge_name);

  protected:
    QPaintEngine* paintEngine() const override { return nullptr; }
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void PostHideForDevice();
    // The panel window holding the pane now, if any.
    QObject* PanelWindow() const;
    void ShowNoSignal(bool show);
    // Asks the player why the bound device's recording is paused, reports it to StorageAlerts
    // and shows or hides the recording mark.
    void CheckRecording(CCDevInfo* dev, int64_t now_ms);
    void ShowRecordMark(int cause);
    void SetLive(bool live);
    void UpdateHealth();
    // Sends the zoom to the bound device's player (again when it has a new one) and shows or
    // hides the badge.
    void ApplyZoom(bool force);

    // Owner thread only.
    CPlayerContainer* grid_ = nullptr;
    QPointer<QWidget> panel_window_;
    int32_t panel_toggle_ = 0;
    uint32_t background_rgb_ = 0;  // 0x00RRGGBB
    bool had_window_ = false;
    PaneSignalWatch signal_watch_;
    CCDevInfo* watched_device_ = nullptr;  // the device last bound, for restart detection
    QTimer* signal_timer_ = nullptr;       // child
    QLabel* no_signal_label_ = nullptr;    // child native window over the picture
    QLabel* record_mark_ = nullptr;        // child native window, made when first shown
    std::string storage_key_;              // the device StorageAlerts last heard about here
    bool health_shown_ = false;
    QLabel* health_label_ = nullptr;  // child native window, made when first shown
    PaneHealth health_;
    const CCDevInfo* health_device_ = nullptr;  // the device the readings belong to
    uint32_t health_player_ = 0;                // and its player instance
    bool live_ = false;
    PaneZoomInput zoom_;
    QLabel* zoom_badge_ = nullptr;        // child native window, made when first shown
    uint32_t zoom_player_ = 0;            // the player instance the zoom was sent to
    std::atomic<uint32_t> pane_size_{0};  // width << 16 | height, any thread reads
    QTimer* auto_timer_ = nullptr;        // child: the Auto check after resizing settles
    uint32_t auto_decided_size_ = 0;      // the pane's size at the last Auto decision
    // Also read by the stream thread.
    std::atomic<CCDevInfo*> bound_device_{nullptr};
    std::atomic<int32_t> recording_indicator_{0};
    WaylandVideoSurface* wayland_ = nullptr;  // child; only when Qt runs on Wayland
};

}  // namespace vantor::client
