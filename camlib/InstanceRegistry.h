// The library's table of camera sessions (one per process, InstanceRegistry::Instance()),
// indexed by user id 0-511. Its rules (locks, result order, what is cleared before a delete)
// are protocol/InstanceTable.h's, shared with the recorder library.
#pragma once

#include "CAPCamera.h"
#include "protocol/InstanceTable.h"

namespace vantor::darvel {

using InstanceRegistry = InstanceTable<CAPCamera, DARVEL_MAX_INSTANCES>;

// A new session of the kind (DARVEL_KIND_TCP, DARVEL_KIND_P2P), or nullptr when out of memory
// or the kind is unknown.
CAPCamera* MakeCameraSession(const DeviceConnectInfo& info, int kind);

}  // namespace vantor::darvel
