// The Wayland side of a widget the player draws video into: registers a lumeno pane above the
// wl_surface of the widget's top-level window and keeps it following the widget: its place in
// that surface (past the window's decorations) as it or any widget around it moves, its size,
// the output's scale, shown or not, and a new surface after the window was hidden or the
// widget went to another window (full screen). The player gets the pane's handle where it
// would get an X window id. The widget itself stays an ordinary (not native) widget: Qt paints
// it and everything over it into the window's own buffer, below the picture.
// Only made when Qt runs on its wayland platform (Active()).
// Thread: user-interface thread. Ownership: a child of the widget; the pane goes with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

class QWidget;
struct wl_surface;

namespace vantor::client {

class WaylandVideoSurface : public QObject {
  public:
    // True when Qt runs on Wayland; video then goes through WaylandVideoSurface.
    static bool Active();

    explicit WaylandVideoSurface(QWidget* widget);
    ~WaylandVideoSurface() override;

    // The pane's handle for the player, made at the first call. 0 when the compositor cannot
    // host it (said once on stderr).
    unsigned long Handle();
    // Takes the last picture off the widget until the player draws again.
    void Clear();
    // A child widget over the picture (the health overlay, the no-signal notice): Qt paints it
    // into the window below the picture, so a copy of it is shown over the picture as well,
    // renewed whenever it repaints, moves or hides. At most LUMENO_WAYLAND_OVERLAYS.
    void AddOverlay(QWidget* overlay);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Sync();
    wl_surface* CurrentSurface() const;
    void ScheduleOverlays();
    void SendOverlays();

    QWidget* widget_;
    unsigned long handle_ = 0;
    bool failed_ = false;
    QPointer<QWindow> window_;                // the top-level window handle we listen to
    std::vector<QPointer<QWidget>> watched_;  // the widget's ancestors we listen to
    std::vector<QPointer<QWidget>> overlays_;
    bool overlays_due_ = false;
    bool rendering_ = false;  // our own render of an overlay paints it: not a change
};

}  // namespace vantor::client
