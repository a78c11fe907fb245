// The library's table of recorder sessions (one per process, InstanceRegistry::Instance()),
// indexed by instance 0-511. Its rules (locks, result order, what is cleared before a delete)
// are protocol/InstanceTable.h's, shared with the camera library.
#pragma once

#include "CAPNas.h"
#include "protocol/InstanceTable.h"

namespace vantor::morsk {

using InstanceRegistry = InstanceTable<CAPNas, MORSK_MAX_INSTANCES>;

// A new session of the kind (MORSK_KIND_TCP, MORSK_KIND_P2P), or nullptr when out of memory
// or the kind is unknown.
CAPNas* MakeRecorderSession(const DeviceConnectInfo& info, int kind);

}  // namespace vantor::morsk
