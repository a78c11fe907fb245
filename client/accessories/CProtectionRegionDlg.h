// The protection-region window of a WVR recorder: for the chosen channel, its 32 scenes (a
// marker on those in use), each with a name and at most one accessory that sets it off, and
// the channel's live video in a pane of the window's own. Choosing scene n (shown n + 1) sends
// the channel's camera to its preset n. The scene table and the accessory table are asked for
// one after the other (the recorder answers one before it takes the next), the second after a
// pause kept by a timer of the window; the lists are filled once both have arrived.
//
// Video: the channel plays in the window's pane while it is open. A channel that was playing
// in a pane of the main grid goes back to that pane when the window closes or another channel
// is chosen, so the grid is not left black.
//
// Thread: user-interface thread. Ownership: a Qt child of the main window, plugged into the
// layout as its region dialog. It keeps the recorder's address only and looks it up in the
// registry whenever it is used, so a recorder deleted while the window is open is not touched;
// after the window is closed, answers that still arrive are dropped.
//
// Control panel: the window keeps one of its own for its pane, shown by a second click on the
// pane as in the main grid. It steers only the channel the window shows: it is put away when
// another channel is chosen and when the window closes, and requests that come later are
// dropped.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <vector>

#include "AccessoryChoices.h"
#include "AccessoryTable.h"
#include "SceneTable.h"
#include "client/controls/CDeviceView.h"
#include "client/devices/SetResultWait.h"
#include "client/panel/ControlPanelHost.h"
#include "morsk_records.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace vantor::client {

struct AppContext;
class CNasInfo;
class CPlayerBase;
class CPlayerContainer;
class CWvrInfo;
class DeviceRegistry;
class PostedMessage;

class CProtectionRegionDlg : public QDialog, public CDeviceView {
  public:
    // The window lives as long as the main window; the registry's shutdown, which comes
    // first, stops every channel, so nothing plays into the window's pane when it goes.
    CProtectionRegionDlg(AppContext& app, DeviceRegistry& registry, QWidget* parent);

    // The recorder answers one request before it takes the next.
    static constexpr int kRequestPauseMs = 500;

    QObject* MessageReceiver() override { return this; }
    // A channel of a WVR recorder (anything else is ignored).
    void SetDevice(CCDevInfo* device) override;
    void ShowView() override;
    int SelectedChannel() const override { return channel_; }
    // The window's own control panel (a child, hidden until the pane asks for it).
    CDeviceView* ControlPanel() const { return panel_.Panel(); }

  protected:
    bool event(QEvent* e) override;
    void done(int result) override;

  private:
    CWvrInfo* Wvr() const;
    CNasInfo* Channel() const;
    void OnMessage(const PostedMessage& m);
    void ShowPanel(const PostedMessage& m);
    void ChooseChannel(int channel);
    void ChooseScene(int scene);
    void Refresh();
    void Refill();
    // keep_edit: a name the user has typed for the scene on show stays in its field.
    void ShowScene(bool keep_edit);
    void StartMedia();
    void EndMedia();
    void Rename();
    void Bind();
    void ClearScene();
    void Write(const NasSceneSet& record);
    void OnWriteDone(SetResultWait::Outcome outcome);

    const AppContext& app_;
    DeviceRegistry& registry_;
    const void* wvr_ = nullptr;  // looked up in the registry on use
    int channel_ = 0;
    int scene_ = 0;
    bool open_ = false;  // between SetDevice and close: answers are taken
    bool scenes_in_ = false;
    bool accessories_in_ = false;
    // The tables come in again after every write and refresh, possibly while the user types a
    // new name: the typed name is kept until the scene or channel changes or a write succeeds.
    bool name_edited_ = false;
    bool showing_name_ = false;  // the window itself is setting the name field
    SceneTable scenes_;
    AccessoryTable accessories_;
    std::vector<AccessoryChoice> choices_;
    NasSceneSet write_{};
    // The main-grid pane the channel played in before the window took it.
    QPointer<CPlayerBase> grid_pane_;
    int grid_channel_ = -1;

    QListWidget* channel_list_ = nullptr;
    QListWidget* scene_list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QListWidget* accessory_list_ = nullptr;
    QLabel* status_ = nullptr;
    CPlayerContainer* video_ = nullptr;
    QTimer pause_;
    SetResultWait wait_;
    ControlPanelHost panel_;
};

}  // namespace vantor::client
