// What the layout and the main view need from a child view that works on one device at a time
// (the settings sheet, the protection-region dialog, the control panel): where the routed
// device messages go, and how the view is opened for a device. Those views implement it and
// plug into CCLayoutCtrVecDlg / CCVantorMainDlg; until one is plugged in, its routes end there.
//
// Thread: user-interface thread. The view receives the device messages (1223-1248, and for
// the control panel 1843/1844) as PostedMessage events on MessageReceiver(), delivered
// synchronously while its host handles them; record addresses are valid during that call
// only, and the view keeps only records its own device owns (CCDevInfo::OwnsSlot) and results
// of its own writes (SetResultWait).
// Ownership: the host does not own the view; it forgets it when the receiver is destroyed.
#pragma once

class QObject;

namespace vantor::client {

class CCDevInfo;

class CDeviceView {
  public:
    virtual ~CDeviceView() = default;

    // The object that gets the routed messages (usually the view's widget).
    virtual QObject* MessageReceiver() = 0;
    // The device the view now works on (a listed device or a recorder channel, online).
    virtual void SetDevice(CCDevInfo* device) = 0;
    // Shows the view on its first page or entry.
    virtual void ShowView() = 0;
    // Hides the view (the control panel on 1844).
    virtual void HideView() {}
    // The protection-region dialog's channel choice (0-3); others 0.
    virtual int SelectedChannel() const { return 0; }
};

}  // namespace vantor::client
