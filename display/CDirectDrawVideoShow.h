// One display object: four YV12 picture surfaces (channel slots), the 16-entry channel table and
// five sub-display slots, drawing through the output backend of the main window's display
// server: its own X connection for an X window, the registered pane for a Wayland pane handle
// (then every channel must name a pane). The exported LUMENO_* functions are thin calls into it.
//
// Fields are guarded by lock_ unless marked immutable. Lock order: a parent's lock_ before a
// sub-display's lock_ (mirroring and sub-display teardown take them in that order).
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "OutputTarget.h"
#include "WindowTarget.h"
#include "XErrorTrap.h"
#include "lumeno.h"
#include "platform/sync/CriticalLock.h"

namespace lumeno {

class CDirectDrawVideoShow {
  public:
    CDirectDrawVideoShow(int width, int height);
    virtual ~CDirectDrawVideoShow();
    CDirectDrawVideoShow(const CDirectDrawVideoShow&) = delete;
    CDirectDrawVideoShow& operator=(const CDirectDrawVideoShow&) = delete;

    // Builds the connection and surfaces for mainWindow: 0 or a set-up code 2..7, in which case
    // everything made so far is released again.
    int setUp(Window mainWindow);
    void reset(Window window);

    int openChannel(int channel, Window window, const LUMENO_RECT* rect);
    int closeChannel(int channel);
    int getChannel(int channel);
    // 1 when the channel's pictures are seen (or it cannot be told), 0 when its window is not
    // shown and no active sub-display mirrors it, -1 for a channel that is not open.
    int channelSeen(int channel);
    // See LUMENO_GetChannelArea.
    int channelArea(int channel, int* width, int* height);
    int setSourceRect(int channel, const LUMENO_RECT* rect);

    int showPlanes(int channel, const uint8_t* y, const uint8_t* u, const uint8_t* v);
    int showYV12(int channel, const uint8_t* buffer);

    int createSub(Window window, int* outIndex);
    int destroySub(int index);
    int startSub(int index, Window window, const LUMENO_RECT* rect);
    int stopSub(int index);

  private:
    struct Channel {
        int number = 0;
        bool open = false;
        Window window = 0;
        bool hasRect = false;
        LUMENO_RECT rect{0, 0, 0, 0};
        bool hasSource = false;  // the digital zoom: only this part of the picture is shown
        LUMENO_RECT source{0, 0, 0, 0};
        std::unique_ptr<OutputTarget> target;  // made at the first draw
    };
    struct SubSlot {
        bool active = false;
        Window window = 0;
        std::unique_ptr<CDirectDrawVideoShow> display;
    };

    void tearDownLocked();
    int openChannelLocked(int channel, Window window, const LUMENO_RECT* rect, bool hasRect);
    // Scales the picture straight from the caller's planes onto the channel's window: a
    // surface is a slot, not a copy (a full-size copy per picture bought nothing but cost).
    int drawLocked(int channel, const PlaneSet& source, bool singleBuffer);
    // Routes the connection's events to the channels' targets; see WindowTarget::Pump.
    void pumpEventsLocked(bool sync);
    // The channel's target for its window, attached; null when the window cannot be drawn on.
    std::unique_ptr<OutputTarget> makeTargetLocked(LUMENO_HWND window);
    // An X11 target that lost shared memory: no later target of this connection offers it.
    void noteShmLocked(const OutputTarget& target);
    static void trace(int channel, Window window);

    const int width_;   // immutable
    const int height_;  // immutable

    vantor::CriticalLock lock_;
    Display* display_ = nullptr;
    std::unique_ptr<XErrorTrap> trap_;
    Window mainWindow_ = 0;
    bool wayland_ = false;  // the main window is a Wayland pane: no X connection
    GC mainGc_ = nullptr;
    bool shmUsable_ = false;
    int shmCompletionType_ = -1;  // event type of MIT-SHM put completions
    std::array<Channel, LUMENO_CHANNEL_COUNT> channels_;
    std::array<SubSlot, LUMENO_SUBDISPLAY_COUNT> subs_;
};

}  // namespace lumeno
