// The device settings sheet: a page list on the left (11 pages for a camera, 10 for a
// recorder) and the chosen page beside it. Selecting a page not yet read asks the device for
// its record (a write asks again, and so does a page left waiting while the device restarts);
// the answer arrives as a routed parameter message and fills the page only when the record
// lies in this device's own store (CCDevInfo::OwnsSlot), so another device's answer can
// neither show here nor be written back to this device. Apply stays disabled until the
// page's record has arrived; a write reports the device's own answer (SetResultWait), never
// the queueing of the request.
//
// Thread: user-interface thread. Ownership: a Qt child of the main window; it keeps a pointer
// to the current device, which the registry owns. The sheet is modal while shown, so the
// device cannot be deleted from the list under it.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <map>
#include <vector>

#include "SettingsPageTable.h"
#include "client/controls/CDeviceView.h"
#include "client/devices/SetResultWait.h"

class QLabel;
class QListWidget;
class QStackedWidget;

namespace vantor::client {

struct AppContext;
class AccessoriesPage;
class CFirmwareUpgradeDlg;
class PostedMessage;
class SettingsPageWidget;

class CCDevParamSetDlg : public QDialog, public CDeviceView {
  public:
    CCDevParamSetDlg(const AppContext& app, QWidget* parent);

    static constexpr int kRetryMs = 4000;

    QObject* MessageReceiver() override { return this; }
    void SetDevice(CCDevInfo* device) override;
    void ShowView() override;

  protected:
    bool event(QEvent* e) override;

  private:
    struct PageState {
        std::vector<unsigned char> record;
        bool loaded = false;
    };

    void FillList();
    void SelectRow(int row);
    void Request(SettingsPage page);
    void OnMessage(const PostedMessage& m);
    void Fill(SettingsPage page);
    SettingsPageWidget* Widget(SettingsPage page);
    AccessoriesPage* Accessories();
    SettingsPageWidget* ExistingWidget(SettingsPage page) const;
    void Apply(SettingsPage page);
    void SyncTime();
    void Format();
    void Scan();
    void Upgrade();
    void Write(SettingsPage page, int type, const void* record);
    void OnWriteDone(SetResultWait::Outcome outcome);

    const AppContext& app_;
    QLabel* title_ = nullptr;
    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    CCDevInfo* device_ = nullptr;
    bool nas_ = false;
    std::array<PageState, kSettingsPageCount> state_{};
    std::map<int, SettingsPageWidget*> widgets_;  // by page; rebuilt for each device
    AccessoriesPage* accessories_ = nullptr;      // recorders; rebuilt for each device
    CFirmwareUpgradeDlg* upgrade_ = nullptr;      // while the upgrade dialog is open
    SetResultWait wait_;
    SettingsPage wait_page_ = SettingsPage::kInfo;
    // Asks again for the shown page's record while it has not arrived (a request sent while
    // the device restarts after a write is never answered).
    QTimer retry_;
    SettingsPage shown_ = SettingsPage::kInfo;
};

}  // namespace vantor::client
