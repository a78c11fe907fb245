// The main layout, right of the main view: device list title, device grid and the command
// buttons. Handles the start-up message (1845), the row buttons (5427, 5428) and deletion.
//
// Thread: user-interface thread. Posts device additions and removals to the main window.
#pragma once

#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

#include "client/core/CCDefineEvent.h"
#include "client/manage/DeviceListRows.h"

class QLabel;

namespace vantor::client {

class CCDevInfo;
class CDeviceGrid;
class CDeviceView;
class CSetSplitViewDlg;
class CSkinButton;
class DeviceRegistry;
class CCVantorMainDlg;
struct AppContext;

class CCLayoutCtrVecDlg : public QWidget, public CCDefineEvent, public DeviceListRows {
  public:
    CCLayoutCtrVecDlg(AppContext& app, DeviceRegistry& registry, QWidget* main_window,
                      QWidget* parent);

    // Loads the button images and captions, then schedules the start-up message.
    void LoadSkin(int startup_delay_ms);
    bool AddRow(CCDevInfo* device);  // false when the device has a row already
    bool HasRow(const CCDevInfo* device) const;
    void RemoveRow(CCDevInfo* device) override;
    QObject* RowsReceiver() override { return this; }
    void RefreshRows();
    // The row of the listed device at address (its own or its WINDOW_DATA base); every row
    // when it is none (a recorder's channel shows on its recorder's row). A fleet coming
    // online sends a message or two per device: one row each keeps that linear.
    void RefreshRowOf(const void* address);
    // RefreshRows once, kRowRefreshSoonMs from now (the thumbnails a pass left to read).
    void RefreshRowsSoon();
    CCDevInfo* Selected() const;
    int row_count() const;
    void SetMainView(CCVantorMainDlg* view) { main_view_ = view; }
    // The child views of the routing table: both get the device records 1223-1237 and
    // 1241-1245; the settings button (5427) opens the sheet, the area button (5428) the
    // region dialog. Until they are plugged in, those routes end here.
    void SetSettingsSheet(CDeviceView* sheet);
    void SetRegionDialog(CDeviceView* dialog);
    // Accessible names of the buttons and the list in the current language (again after the
    // language changes).
    void UpdateAccessibleNames();

    // The pause between a deletion and the device's removal, and between the two requests of
    // the area button: timers of this view, so a view closed meanwhile is never touched.
    static constexpr int kDeleteSettleMs = 100;
    static constexpr int kAreaRequestPauseMs = 500;
    // Rows are redrawn at least this often, so a thumbnail due for a device is asked for
    // even when no device message comes.
    static constexpr int kRowRefreshMs = 5000;
    static constexpr int kRowRefreshSoonMs = 50;
    // The start-up's rows and connections, and the rows' thumbnail reads, run in slices of the
    // event loop this long at most.
    static constexpr int kStartupSliceMs = 10;

    // A device row dropped on the main view: opens the device in the pane under the point,
    // unless its video already runs. The address is checked against the registry first.
    void OnDeviceDropped(CCDevInfo* device, QPoint screen_point) override;
    // A device row activated (double-click or Enter): the edit dialog for it.
    void OnDeviceActivated(CCDevInfo* device) override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Startup();
    void StartupSlice();
    void AutoStartVideo(const std::vector<CCDevInfo*>& devices);
    void ShowSplitChooser();
    void RunDeviceManage();
    void RunSystemSettings();
    void ShowEditedNames();
    void OnSettingsButton(CCDevInfo* device);
    void OnAreaButton(CCDevInfo* device);
    void DeleteSelected();
    void ShowNotify(int entry);
    CCDevInfo* FindDevice(intptr_t identity) const;
    void OnDeviceRemoved(CCDevInfo* device, const class PostedMessage& m);
    CDeviceView* Sheet() const { return sheet_receiver_ ? sheet_ : nullptr; }
    CDeviceView* Region() const { return region_receiver_ ? region_ : nullptr; }

    AppContext& app_;
    DeviceRegistry& registry_;
    QWidget* main_window_;
    CCVantorMainDlg* main_view_ = nullptr;
    QLabel* title_;
    CDeviceGrid* grid_;
    CSetSplitViewDlg* split_;
    std::map<int, CSkinButton*> buttons_;
    QPixmap bottom_bg_;
    CDeviceView* sheet_ = nullptr;
    QPointer<QObject> sheet_receiver_;
    CDeviceView* region_ = nullptr;
    QPointer<QObject> region_receiver_;
    QTimer row_refresh_;
    QTimer row_refresh_soon_;
    QTimer startup_slices_;
    size_t startup_next_ = 0;              // the registry index the next start-up slice begins at
    CCDevInfo* pending_delete_ = nullptr;  // compared with the registry before any use
};

}  // namespace vantor::client
