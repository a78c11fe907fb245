// The exported x_player_* functions: handle lookup, argument checks, then the instance.
#include <cstring>
#include <string>

#include "PlayerRegistry.h"
#include "tarsil.h"

using tarsil::PlayerRegistry;

namespace {

PlayerRegistry& registry() {
    return PlayerRegistry::instance();
}

// Counts the terminator: the longest path accepted has 4095 bytes. strnlen stops at this bound, so
// a string without an end is not read further.
constexpr size_t kMaxPathBytes = 4096;

}  // namespace

extern "C" {

TARSIL_EXPORT int x_player_initPlayLib(void) {
    return registry().init() ? 1 : 0;
}

// Returns 1 in every case, as no result is taken from uninit.
TARSIL_EXPORT int x_player_uninitPlayLib(void) {
    registry().uninit();
    return 1;
}

// The flag is accepted but has no effect.
TARSIL_EXPORT uint32_t x_player_createPlayInstance(int /*flag*/) {
    return registry().createPlay();
}

TARSIL_EXPORT int x_player_destroyPlayInstance(uint32_t play) {
    return registry().destroyPlay(play) ? 1 : 0;
}

TARSIL_EXPORT int x_player_setPlayWnd(uint32_t play, unsigned long window) {
    auto p = registry().play(play);
    // && binds tighter than ?:, so 0 means either that no instance was found for the handle or
    // that the instance refused. The other calls written this way share that double meaning.
    return p && p->setWindow(window) ? 1 : 0;
}

TARSIL_EXPORT int x_player_setZoom(uint32_t play, double x, double y, double w, double h) {
    auto p = registry().play(play);
    return p && p->setZoom(x, y, w, h) ? 1 : 0;
}

TARSIL_EXPORT int x_player_startPlay(uint32_t play) {
    auto p = registry().play(play);
    return p && p->startPlay() ? 1 : 0;
}

// The 1 only says that the instance was found, not that it was playing. closeSound,
// stoplocalrecord, StopDualTalk and closeFile answer in the same way.
TARSIL_EXPORT int x_player_stopPlay(uint32_t play) {
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->stopPlay();
    return 1;
}

TARSIL_EXPORT int x_player_inputNetFrame(uint32_t play, const char* data, int length) {
    // length is checked while still signed: cast to size_t, -1 would become a huge size.
    if (!data || length <= 0) {
        return 0;
    }
    auto p = registry().play(play);
    return p && p->inputNetFrame(reinterpret_cast<const uint8_t*>(data),
                                 static_cast<size_t>(length))
               ? 1
               : 0;
}

TARSIL_EXPORT int x_player_openSound(uint32_t play) {
    auto p = registry().play(play);
    return p && p->openSound() ? 1 : 0;
}

TARSIL_EXPORT int x_player_closeSound(uint32_t play) {
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->closeSound();
    return 1;
}

TARSIL_EXPORT int x_player_capturePicture(uint32_t play, const char* path) {
    if (!path || strnlen(path, kMaxPathBytes) >= kMaxPathBytes) {
        return 0;
    }
    auto p = registry().play(play);
    return p && p->capturePicture(path) ? 1 : 0;
}

TARSIL_EXPORT int x_player_getStatistics(uint32_t play, TarsilStats* stats) {
    auto p = registry().play(play);
    // stats is left untouched when the result is 0, so the caller must not read it then.
    if (!p || !stats) {
        return 0;
    }
    p->stats(*stats);
    return 1;
}

TARSIL_EXPORT int x_player_startlocalrecord(uint32_t play, LocalRecordParams params) {
    auto p = registry().play(play);
    return p && p->startRecord(params) ? 1 : 0;
}

TARSIL_EXPORT int x_player_stoplocalrecord(uint32_t play) {
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->stopRecord();
    return 1;
}

// Needs no play handle, as the folder is all it works on. An empty folder name is refused here,
// unlike the empty paths that capturePicture and openFile pass on. The 1 reports what startRepair
// answered, not how many recordings were repaired.
TARSIL_EXPORT int x_player_repairRecordings(const char* folder) {
    if (!folder || !*folder || strnlen(folder, kMaxPathBytes) == kMaxPathBytes) {
        return 0;
    }
    return registry().startRepair(folder) ? 1 : 0;
}

TARSIL_EXPORT int x_player_getRecordProblem(uint32_t play) {
    auto p = registry().play(play);
    // A handle without an instance also reads as TARSIL_RECORD_OK, so this value alone does not
    // prove that a recording is running; x_player_getrecordstatus answers that.
    return p ? p->recordProblem() : TARSIL_RECORD_OK;
}

TARSIL_EXPORT int x_player_getrecordstatus(uint32_t play) {
    auto p = registry().play(play);
    return p && p->recording() ? 1 : 0;
}

TARSIL_EXPORT int x_player_setOsdString(uint32_t play, int slot, const OsdTextItem* item) {
    // Slot 0 is the only one accepted, and the number is not passed on: setOsd and removeOsd work
    // on the instance as a whole.
    if (slot != 0 || !item) {
        return 0;
    }
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->setOsd(*item);
    return 1;
}

TARSIL_EXPORT int x_player_removeOsdstring(uint32_t play, int slot) {
    if (slot != 0) {
        return 0;
    }
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->removeOsd();
    return 1;
}

TARSIL_EXPORT uint32_t x_player_createDualtalkInstance(void) {
    return registry().createTalk();
}

TARSIL_EXPORT int x_player_destroyDualtalkInstance(uint32_t talk) {
    return registry().destroyTalk(talk) ? 1 : 0;
}

// user is not looked at here, only handed to start together with the callback, which runs on SDL's
// capture thread and not on the caller's.
TARSIL_EXPORT int x_player_StartDualTalk(uint32_t talk, TalkDataCallback callback, void* user) {
    auto t = registry().talk(talk);
    return t && t->start(callback, user) ? 1 : 0;
}

TARSIL_EXPORT int x_player_StopDualTalk(uint32_t talk) {
    auto t = registry().talk(talk);
    if (!t) {
        return 0;
    }
    t->stop();
    return 1;
}

TARSIL_EXPORT int x_player_openFile(uint32_t play, const char* path) {
    if (!path || strnlen(path, kMaxPathBytes) >= kMaxPathBytes) {
        return 0;
    }
    auto p = registry().play(play);
    return p && p->file().open(path) ? 1 : 0;
}

TARSIL_EXPORT int x_player_closeFile(uint32_t play) {
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->file().close();
    return 1;
}

TARSIL_EXPORT int x_player_playFile(uint32_t play) {
    auto p = registry().play(play);
    // The order matters: the instance is started first, and the file is not played if that fails.
    // If only file().play() fails, the result is 0 although startPlay has succeeded;
    // x_player_stopPlay is the call that stops it.
    return p && p->startPlay() && p->file().play() ? 1 : 0;
}

TARSIL_EXPORT int x_player_pauseFile(uint32_t play) {
    auto p = registry().play(play);
    return p && p->file().pause() ? 1 : 0;
}

// Takes whole seconds, while x_player_getFileTime reports milliseconds: a position of 5000 there
// is 5 here. The range is not checked at this level, so negative values reach seek as well.
TARSIL_EXPORT int x_player_seekFile(uint32_t play, int seconds) {
    auto p = registry().play(play);
    return p && p->file().seek(seconds) ? 1 : 0;
}

TARSIL_EXPORT int x_player_getFileTime(uint32_t play, int64_t* position_ms, int64_t* duration_ms) {
    auto p = registry().play(play);
    return p && p->file().time(position_ms, duration_ms) ? 1 : 0;
}

TARSIL_EXPORT int x_player_getFileState(uint32_t play) {
    auto p = registry().play(play);
    // 0 is also the answer for a handle without an instance, so it cannot be told apart from a
    // state numbered 0.
    return p ? p->file().state() : 0;
}

TARSIL_EXPORT int x_player_setFileEndCallback(uint32_t play, FileEndCallback callback, void* user) {
    auto p = registry().play(play);
    if (!p) {
        return 0;
    }
    p->file().setEndCallback(callback, user);
    return 1;
}

}  // extern "C"
