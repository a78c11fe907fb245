/*
 * Resolves the drop point to a pane, then branches on the device kind: one stream for a
 * camera-like device, several for a recorder. The recorder path reaches its streams only through a
 * callback, so the spreading of channels over panes knows nothing of the recorder class.
 */
#include "DropDeviceOnPane.h"

#include <QCursor>
#include <QGuiApplication>

#include "PaneSource.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"

namespace vantor::client {

namespace {

// The wait cursor for the duration of a drop; starting streams can take a moment.
class WaitCursor {
  public:
    WaitCursor() : active_(qGuiApp != nullptr) {
        if (active_) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    }
    ~WaitCursor() {
        // Override cursors form a stack, so this pops only what the constructor pushed.
        if (active_) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool active_;
};

}  // namespace

int StartRecorderChannels(PaneSource& panes, CVideoPane* first, const ChannelStarter& start) {
    int started = 0;
    if (first != nullptr && start(0, first) != 0) {
        ++started;
    }
    // The free pane is looked up anew each round, as a started channel occupies its own. With
    // panes 0 to 3 free and the drop on pane 2, channels 0 to 3 land in panes 2, 0, 1 and 3.
    for (int channel = 1; channel < kRecorderChannels; ++channel) {
        CVideoPane* pane = panes.FirstFree();
        if (pane != nullptr && start(channel, pane) != 0) {
            ++started;
        }
    }
    return started;
}

bool DropDeviceOnPane(PaneSource& panes, CCDevInfo& device, QPoint screen_point, QObject* owner) {
    WaitCursor wait;
    CVideoPane* pane = panes.PaneAt(screen_point);
    if (pane == nullptr) {
        return false;
    }
    // Set only once a pane is found, so a drop that misses leaves the former owner in place.
    device.owner = owner;
    switch (device.kind()) {
        case kKindCamera:
        case kKindSwitch:
        case kKindAlarmCamera:
        case kKindDoorBell:
        case kKindNoPtzCamera:
        case kKindOnvif:
            return device.StartVideo(pane, device.identity.video_mode, 0) != 0;
        case kKindRecorder:
            if (auto* recorder = dynamic_cast<CWvrInfo*>(&device)) {
                // Clicks on a channel's pane talk to the channel's owner.
                for (int k = 0; k < kRecorderChannels; ++k) {
                    // A channel that already has an owner keeps it.
                    if (CCDevInfo* ch = recorder->Channel(k); ch != nullptr && !ch->owner) {
                        ch->owner = owner;
                    }
                }
                StartRecorderChannels(panes, pane, [recorder](int channel, CVideoPane* p) {
                    return recorder->StartChannelVideo(channel, p);
                });
            }
            return true;
        default:
            return true;
    }
}

}  // namespace vantor::client
