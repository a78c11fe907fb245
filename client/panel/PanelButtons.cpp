#include "PanelButtons.h"

#include "client/core/DeviceIdentity.h"

namespace vantor::client {

PanelButtons PanelButtons::For(int32_t kind) {
    PanelButtons b;
    // The pan/tilt commands go to cameras and recorder channels only (PanelRoute).
    b.pan = kind == kKindCamera || kind == kKindRecorder || kind == kKindOnvif;
    b.cruise = kind == kKindCamera || kind == kKindRecorder;
    b.fill_light = kind == kKindCamera;
    b.modules = kind == kKindSwitch;
    b.native = kind >= 0 && kind < kKindCount && kind != kKindOnvif;
    return b;
}

}  // namespace vantor::client
