// The device management dialog: the user's devices (CCDevTreeList) on the left; LAN search
// and ONVIF discovery with their found list on the right; add (manually or from a found row), edit
// (activate a device) and delete (the selected device).
//
// Thread: user-interface thread. Modal, created for one run. Search answers arrive through a
// LanSearchRelay as posted copies; the relay is detached and the library's search released
// when the dialog goes, so a search still answering cannot reach it.
// Ownership: devices belong to the registry; an added device goes to the layout in message
// 5424 (which hands it to the main window's registry), a deleted one to the main window in
// message 5426.
#pragma once

#include <QDialog>
#include <memory>

#include "SearchResults.h"
#include "client/core/CCDefineEvent.h"

class QAbstractButton;
class QLabel;
class QTreeWidget;

namespace vantor::client {

class CCDevTreeList;
class DeviceForm;
class DeviceListRows;
class DeviceRegistry;
struct DeviceIdentity;
class LanSearchRelay;
class OnvifSearch;
struct AppContext;

class CDevManage : public QDialog, public CCDefineEvent {
  public:
    CDevManage(AppContext& app, DeviceRegistry& registry, DeviceListRows* layout,
               QObject* main_window, QWidget* parent);
    ~CDevManage() override;

    // Button 1060: clears the found list and searches anew.
    void Search();
    // Button 1008: the add dialog with defaults.
    void AddManually();
    // Button 1056: removes the device selected in the tree (nothing without a selection).
    void DeleteSelected();
    // Adds every found device not in the list yet, with user admin and one password asked
    // for; the count label says how many were added.
    void AddAllNew();

    // Slot 0 / 1: the add dialog pre-filled from a found row.
    void OnRowTexts(const QString& name, const QString& address, const QString& port,
                    const QString& id, const QString& kind) override;
    void OnRowIndex(int row) override;
    // Slot 2 (from the tree): edit the device.
    void OnDeviceActivated(CCDevInfo* device) override;

    const SearchResults& results() const { return results_; }
    CCDevTreeList* tree() const { return tree_; }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void AddFound(const SearchAnswer& answer);
    void RunAdd(const DeviceForm& form);
    bool AddIdentity(int32_t kind, const DeviceIdentity& identity);
    void UpdateCount();
    void ShowRow(size_t i);
    // Marks the found rows whose device is in the user's list (after an add or a delete).
    void RefreshKnown();

    AppContext& app_;
    DeviceRegistry& registry_;
    DeviceListRows* layout_;
    QObject* main_window_;
    CCDevTreeList* tree_;
    QTreeWidget* found_;
    QLabel* count_;
    QAbstractButton* add_all_;
    QString note_;  // the outcome of the last "add all", beside the count
    SearchResults results_;
    std::unique_ptr<LanSearchRelay> relay_;
    std::unique_ptr<OnvifSearch> onvif_search_;
};

}  // namespace vantor::client
