/*
 * Holds the process's one session table and builds the TCP or P2P session objects by kind number,
 * returning either as a base-class pointer.
 */
#include "InstanceRegistry.h"

#include <new>

#include "CAPP2pCamera.h"
#include "CAPTcpCamera.h"

namespace vantor::darvel {

// Stops the build if a table result drifts from the library's error code, since the numbers must
// agree for a result to be passed on as it is.
static_assert(static_cast<int>(InstanceTableResult::kNotInitialised) == DARVEL_ERR_NOT_INIT &&
                  static_cast<int>(InstanceTableResult::kFull) == DARVEL_ERR_FULL &&
                  static_cast<int>(InstanceTableResult::kBadId) == DARVEL_ERR_BAD_ID &&
                  static_cast<int>(InstanceTableResult::kBadKind) == DARVEL_ERR_BAD_KIND &&
                  static_cast<int>(InstanceTableResult::kNoMemory) == DARVEL_ERR_NO_MEMORY,
              "the table's results are the library's");

InstanceRegistry& Registry() {
    // Built on the first call, and only once even if several threads arrive together.
    static InstanceRegistry registry;
    return registry;
}

CAPCamera* MakeCameraSession(const DeviceConnectInfo& info, int kind) {
    switch (kind) {
        case DARVEL_KIND_TCP:
            return new (std::nothrow) CAPTcpCamera(info);
        case DARVEL_KIND_P2P:
            return new (std::nothrow) CAPP2pCamera(info);
        default:
            return nullptr;
    }
}

}  // namespace vantor::darvel
