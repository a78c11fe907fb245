// The exported display functions: argument checks, then the display object.
#include <new>

#include "CDirectDrawVideoShow.h"
#include "lumeno.h"

using lumeno::CDirectDrawVideoShow;

namespace {

// The handle is the object's own address, so the cast checks nothing and passes null through. That
// is why the callers that dereference the result test the handle first.
CDirectDrawVideoShow* object(LUMENO_HANDLE handle) {
    return static_cast<CDirectDrawVideoShow*>(handle);
}

}  // namespace

extern "C" {

// Gives 0 with the new object in *out, -1 for a null out or a failed allocation, and otherwise
// setUp()'s own code, 2 to 7. Except for a null out, *out is cleared before anything can fail, so
// after an error the caller holds a null handle and not a leftover one.
LUMENO_EXPORT int LUMENO_InitObject(LUMENO_HANDLE* out, int width, int height,
                                    LUMENO_HWND mainWindow) {
    if (!out) {
        return -1;
    }
    *out = nullptr;
    // nothrow makes a failed allocation of the object come back as null, which becomes -1 here,
    // rather than as an exception thrown at a C caller.
    auto* display = new (std::nothrow) CDirectDrawVideoShow(width, height);
    if (!display) {
        return -1;
    }
    int rc = display->setUp(mainWindow);
    if (rc != 0) {
        // setUp() has already released what it had made, so only the object itself is left to
        // free. *out is still null at this point.
        delete display;
        return rc;
    }
    *out = display;
    return 0;
}

// Deleting null does nothing, so a null handle needs no test here. After the call the handle
// dangles and must not be passed in again.
LUMENO_EXPORT void LUMENO_ReleaseObject(LUMENO_HANDLE handle) {
    delete object(handle);
}

// There is no result to report through, so a null handle or window 0 is ignored without notice.
LUMENO_EXPORT void LUMENO_ReSetHandle(LUMENO_HANDLE handle, LUMENO_HWND window) {
    if (!handle || !window) {
        return;
    }
    object(handle)->reset(window);
}

// Only the handle is judged here; the channel number, window and rectangle go on as they came, and
// the object's result is returned unchanged.
LUMENO_EXPORT int LUMENO_OpenChannel(LUMENO_HANDLE handle, int channel, LUMENO_HWND window,
                                     const LUMENO_RECT* rect) {
    if (!handle) {
        return -1;
    }
    return object(handle)->openChannel(channel, window, rect);
}

LUMENO_EXPORT int LUMENO_CloseChannel(LUMENO_HANDLE handle, int channel) {
    if (!handle) {
        return -1;
    }
    return object(handle)->closeChannel(channel);
}

LUMENO_EXPORT int LUMENO_GetChannel(LUMENO_HANDLE handle, int channel) {
    if (!handle) {
        return -1;
    }
    return object(handle)->getChannel(channel);
}

// The -1 for a null handle is the same value the object gives for a channel that is not open, so a
// caller cannot tell the two apart.
LUMENO_EXPORT int LUMENO_GetChannelSeen(LUMENO_HANDLE handle, int channel) {
    if (!handle) {
        return -1;
    }
    return object(handle)->channelSeen(channel);
}

LUMENO_EXPORT int LUMENO_GetChannelArea(LUMENO_HANDLE handle, int channel, int* width,
                                        int* height) {
    if (!handle || !width || !height) {
        return -1;
    }
    return object(handle)->channelArea(channel, width, height);
}

LUMENO_EXPORT int LUMENO_SetSourceRect(LUMENO_HANDLE handle, int channel, const LUMENO_RECT* rect) {
    if (!handle) {
        return -1;
    }
    return object(handle)->setSourceRect(channel, rect);
}

LUMENO_EXPORT int LUMENO_ShowImage(LUMENO_HANDLE handle, int channel, const uint8_t* y,
                                   const uint8_t* u, const uint8_t* v) {
    if (!handle) {
        return -1;
    }
    return object(handle)->showPlanes(channel, y, u, v);
}

LUMENO_EXPORT int LUMENO_ShowImage2(LUMENO_HANDLE handle, int channel, const uint8_t* buffer,
                                    int /*size*/) {
    if (!handle) {
        return -1;
    }
    return object(handle)->showYV12(channel, buffer);
}

// outIndex is required because the new sub-display's index comes back through it, while the return
// value carries only the result code.
LUMENO_EXPORT int LUMENO_CreateSubDX(LUMENO_HANDLE handle, LUMENO_HWND window, int* outIndex) {
    if (!handle || !outIndex) {
        return -1;
    }
    return object(handle)->createSub(window, outIndex);
}

LUMENO_EXPORT int LUMENO_DestroySubDX(LUMENO_HANDLE handle, int index) {
    if (!handle) {
        return -1;
    }
    return object(handle)->destroySub(index);
}

LUMENO_EXPORT int LUMENO_StartVideoSubDX(LUMENO_HANDLE handle, int index, LUMENO_HWND window,
                                         const LUMENO_RECT* rect) {
    if (!handle) {
        return -1;
    }
    return object(handle)->startSub(index, window, rect);
}

LUMENO_EXPORT int LUMENO_StopVideoSubDX(LUMENO_HANDLE handle, int index) {
    if (!handle) {
        return -1;
    }
    return object(handle)->stopSub(index);
}

}  // extern "C"
