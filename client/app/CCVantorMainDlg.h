// The main view, left of the layout: the pane grid of the live view, and the drop target for
// device rows dragged from the layout's list.
//
// Thread: user-interface thread.
// Ownership: owns the pane grid (a Qt child, created on first use); the drop sink (the layout)
// must outlive the view or be cleared.
#pragma once

#include <QWidget>

#include "client/panel/ControlPanelHost.h"

namespace vantor::client {

class CCDefineEvent;
class CCDevInfo;
class CDeviceView;
class CPlayerBase;
class CPlayerContainer;
class CVideoPane;
class DeviceRegistry;
class LanguageTables;

class CCVantorMainDlg : public QWidget {
  public:
    explicit CCVantorMainDlg(QWidget* parent);

    // Creates the grid with `panes` panes when it does not exist yet; an existing grid keeps
    // the split the user chose.
    void EnsureGrid(int panes);
    // UM_SETSPLIT: a pane count re-splits the grid (creating it when needed); 0 takes the
    // selected pane full screen, or back.
    void SetSplit(int panes);

    CPlayerContainer* grid() const { return grid_; }
    int pane_count() const;
    // nullptr outside the grid and for a hidden pane (no cell in the layout, or behind a
    // maximised one): devices are never given a pane the user cannot see.
    CVideoPane* PaneAt(int index) const;
    // Opens a device in the idle pane under a screen point; false when it did not start.
    bool DropDeviceOnPane(CCDevInfo* device, QPoint screen_point);

    // Where drops of device rows are reported (notification slot 4).
    void SetDropSink(CCDefineEvent* sink) { drop_sink_ = sink; }
    // The devices that posted addresses are checked against, and whose kept panes a smaller
    // split releases. Must outlive the view.
    void SetRegistry(DeviceRegistry* registry) { registry_ = registry; }
    // The floating control panel: gets the device records (1223-1237, 1241-1244, 1246, 1248)
    // and 1843/1844, and is shown at the clicked pane's anchor for its device.
    void SetControlPanel(CDeviceView* panel);
    // Texts of the accessible names (the grid, "Empty pane N"); must outlive the view.
    void SetLanguage(const LanguageTables* lang) { lang_ = lang; }
    // Names every pane after the device it shows, or "Empty pane N" (N from 1).
    void UpdateAccessibleNames();
    // Panel placement for an anchor (screen point) and the panel's size.
    static QPoint PanelPosition(QPoint anchor, QSize panel);

  protected:
    bool event(QEvent* event) override;
    // Panes from the keyboard: the focused pane is the selected one; Enter on an empty pane
    // offers the devices to open there, on another it maximises the pane or restores the
    // split; Escape restores it; Space opens the device's control panel.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The device chooser of an empty pane; false when there is nothing to choose from.
    bool ChooseDeviceFor(CPlayerBase* pane);

    CPlayerContainer* grid_ = nullptr;

    CCDefineEvent* drop_sink_ = nullptr;
    DeviceRegistry* registry_ = nullptr;
    const LanguageTables* lang_ = nullptr;
    ControlPanelHost panel_;
};

}  // namespace vantor::client
