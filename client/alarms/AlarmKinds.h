// What the client makes of a device's alarm code: the event kind, the text entry that names
// it, the colour of the pane mark and which sound goes with it.
//
// Thread: any (no state).
#pragma once

#include <cstdint>

#include "DeviceEvent.h"

namespace vantor::client {

class AlarmKinds {
  public:
    // The kind of an alarm code the intake acts on (32, 33, 36-40); kOtherAlarm for the rest.
    static EventKind FromAlarmCode(int code);
    static bool IsAlarm(EventKind kind);
    // Entry of the alarm text table (LangTag::DevAlarmText) naming the kind.
    static int TextEntry(EventKind kind);
    // 0xRRGGBB of the pane's frame and mark.
    static uint32_t MarkColour(EventKind kind);
    // Which of the synthesized chimes sounds: 0 alarm, 1 bell, -1 none.
    static int SoundIndex(EventKind kind);
    // A stable short word for the feed file ("motion", "bell", ...), and back (false when
    // the word is unknown).
    static const char* Word(EventKind kind);
    static bool FromWord(const char* word, EventKind* kind);
};

}  // namespace vantor::client
