// The management dialog's list of the user's devices: one row per device of the registry, in
// list order, showing its name and connection state. Activating a row (double-click or Enter)
// asks for the device to be edited; selecting one reports its index.
//
// Thread: user-interface thread. Rows carry device addresses that are checked against the
// registry before they are handed out, so a removed device is never reached.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "client/core/CCDefineEvent.h"

class QListWidget;
class QListWidgetItem;

namespace vantor::client {

class CCDevInfo;
class DeviceRegistry;
struct AppContext;

class CCDevTreeList : public QWidget, public CCDefineEvent {
  public:
    static constexpr int kRefreshMs = 500;  // states follow the devices while the list shows

    CCDevTreeList(AppContext& app, DeviceRegistry& registry, QWidget* parent);

    void Fill();
    void AddDevice(CCDevInfo* device);
    void RemoveDevice(CCDevInfo* device);
    // Re-reads every row's name and state.
    void Refresh();
    CCDevInfo* Selected() const;  // nullptr when none (or no longer in the registry)
    int row_count() const;

    // Where slot 2 (edit) and slot 3 (selection) go.
    void SetOwner(CCDefineEvent* owner) { owner_ = owner; }

    void OnDeviceActivated(CCDevInfo* device) override;
    void OnIndexSelected(int row) override;

    QListWidget* list() const { return list_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CCDevInfo* DeviceOf(const QListWidgetItem* item) const;
    void Describe(QListWidgetItem* item, CCDevInfo* device) const;

    AppContext& app_;
    DeviceRegistry& registry_;
    QListWidget* list_;
    CCDefineEvent* owner_ = nullptr;
    QTimer refresh_;
};

}  // namespace vantor::client
