// The library's table of recorder sessions (one per process), indexed by instance 0-511.
// The table's rules (locks, result order, what is cleared before a delete) are
// protocol/InstanceTable.h's, shared with the camera library.
#pragma once

#include "CAPNas.h"
#include "DeviceConnectInfo.h"
#include "morsk.h"
#include "protocol/InstanceTable.h"

namespace vantor::morsk {

using NasInstanceRegistry = InstanceTable<CAPNas, MORSK_MAX_INSTANCES>;

// The library's one table.
NasInstanceRegistry& NasRegistry();
// A new session of the kind (MORSK_KIND_TCP or MORSK_KIND_P2P), or nullptr when out of memory
// or the kind is unknown.
CAPNas* MakeRecorderSession(const DeviceConnectInfo& info, int kind);
bool KnownRecorderKind(int kind);

}  // namespace vantor::morsk
