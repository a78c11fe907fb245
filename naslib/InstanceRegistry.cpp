/*
 * Creates the session object for a connection kind and ties the instance table's result codes to
 * the library's public ones.
 */
#include "InstanceRegistry.h"

#include <new>

#include "CAPP2pNas.h"
#include "CAPTcpNas.h"

namespace vantor::morsk {

// The exports return the table's int results to the C caller unchanged, so a code renumbered on
// one side only must stop the build.
static_assert(static_cast<int>(InstanceTableResult::kNotInitialised) == MORSK_ERR_NOT_INIT &&
                  static_cast<int>(InstanceTableResult::kFull) == MORSK_ERR_FULL &&
                  static_cast<int>(InstanceTableResult::kBadId) == MORSK_ERR_BAD_ID &&
                  static_cast<int>(InstanceTableResult::kBadKind) == MORSK_ERR_BAD_KIND &&
                  static_cast<int>(InstanceTableResult::kNoMemory) == MORSK_ERR_NO_MEMORY,
              "the table's results are the library's");

CAPNas* MakeRecorderSession(const DeviceConnectInfo& info, int kind) {
    switch (kind) {
        case MORSK_KIND_TCP:
            return new (std::nothrow) CAPTcpNas(info);
        case MORSK_KIND_P2P:
            return new (std::nothrow) CAPP2pNas(info);
        default:
            return nullptr;
    }
}

}  // namespace vantor::morsk
