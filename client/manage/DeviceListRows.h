// What the device management dialog needs from the list beside the video panes: where an added
// device is announced, and taking a removed device's row away. The layout implements it and
// hands itself to the dialog, so the dialog never knows the window that holds the list.
//
// Thread: user-interface thread.
// Ownership: the dialog does not own the list; the list outlives the (modal) dialog.
#pragma once

class QObject;

namespace vantor::client {

class CCDevInfo;

class DeviceListRows {
  public:
    virtual ~DeviceListRows() = default;

    // Gets kMsgDeviceAdded for a new device; it lists the device and hands it on to the main
    // window.
    virtual QObject* RowsReceiver() = 0;
    // Drops the device's row (the device itself stays the caller's business).
    virtual void RemoveRow(CCDevInfo* device) = 0;
};

}  // namespace vantor::client
