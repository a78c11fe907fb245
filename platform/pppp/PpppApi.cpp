// The exported C functions: argument checks, handle look-ups and the process-wide state.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Connector.h"
#include "Device.h"
#include "DevicePins.h"
#include "PPPP_API.h"
#include "Registry.h"
#include "ServerList.h"
#include "Session.h"
#include "TlsIdentity.h"
#include "Trace.h"
#include "TransportConfig.h"
#include "platform/sync/LockGuard.h"
#include "pppp_wire.h"

using vantor::pppp::Connector;
using vantor::pppp::Device;
using vantor::pppp::HandleTable;
using vantor::pppp::IdCheck;
using vantor::pppp::Registry;
using vantor::pppp::ServerList;
using vantor::pppp::Session;
using vantor::pppp::Trace;

namespace {

// Turns C calls on integer handles into calls on shared Session and Device objects, and their
// failures into integer codes. A connect copies the broker list under the state mutex, checks the
// ID, merges the server lists and hands them to Connector; the handle that comes back then leads
// through the session table for checks, reads, writes and closes. Devices work the same way
// through a table of their own. The mutex guards just the initialised flag and the broker list,
// and is released before connects or closes run. Connecting needs PPPP_Initialize first; device
// calls and calls on an existing handle do not test that flag.
constexpr uint32_t kApiVersion = 0x01000100;  // 1.0.1.0: wire version 1, stage 1

// PPPP_Initialize sets both fields and PPPP_DeInitialize clears both, each under one lock, so a
// reader holding the mutex sees a flag and a list that belong together.
struct ClientState {
    vantor::CriticalLock mutex;
    bool initialised = false;                 // guarded by mutex
    std::vector<ServerList::Server> servers;  // guarded by mutex: the signalling brokers
};

// The static's initialisation is thread-safe, so first callers may race here and still share one
// object.
ClientState& state() {
    static auto* s = new ClientState;  // never destroyed: threads may still call at exit
    return *s;
}

// The answer is a snapshot: the lock is gone on return and a de-initialise may follow at once,
// which is why connectChecked() asks again after its connect.
bool initialised() {
    vantor::LockGuard lock(state().mutex);
    return state().initialised;
}

// Returns 0 for a valid ID, so callers can test and pass on the code in one step. Verdicts without
// a case of their own become ERROR_PPPP_INVALID_ID.
int idError(const char* id) {
    switch (vantor::pppp::checkDeviceId(id)) {
        case IdCheck::kValid:
            return 0;
        case IdCheck::kBadPrefix:
            return ERROR_PPPP_INVALID_PREFIX;
        case IdCheck::kBadCharacter:
            return ERROR_PPPP_ID_OUT_OF_DATE;
        default:
            return ERROR_PPPP_INVALID_ID;
    }
}

// A handle the table reports as retired gets its own code, so a caller that closes twice can tell
// that from a handle that is simply wrong.
int sessionError(HandleTable<Session>::Found found) {
    return found == HandleTable<Session>::Found::kRetired ? ERROR_PPPP_SESSION_CLOSED_CALLED
                                                          : ERROR_PPPP_INVALID_SESSION_HANDLE;
}

// Writes *error only when no session is found. The returned shared_ptr keeps the object alive for
// the caller's whole call, even if another thread closes the handle meanwhile.
std::shared_ptr<Session> findSession(int handle, int* error) {
    HandleTable<Session>::Found found;
    auto s = Registry::sessions().get(handle, &found);
    if (s == nullptr) {
        *error = sessionError(found);
    }
    return s;
}

// Retiring the handle comes before the close, so later look-ups already fail while the session
// shuts down. Calls that fetched the session earlier still hold their own reference.
int closeSession(int handle, bool graceful) {
    HandleTable<Session>::Found found;
    auto s = Registry::sessions().retire(handle, &found);
    if (s == nullptr) {
        return sessionError(found);
    }
    s->close(graceful);
    return ERROR_PPPP_SUCCESSFUL;
}

std::shared_ptr<Device> findDevice(int handle, int* error) {
    HandleTable<Device>::Found found;
    auto d = Registry::devices().get(handle, &found);
    if (d == nullptr) {
        *error = found == HandleTable<Device>::Found::kRetired ? ERROR_PPPP_USER_LISTEN_BREAK
                                                               : ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    return d;
}

// The common path of both connect calls; servers is null when the caller named none. A result of 0
// or more is a session handle, anything else an error code.
int connectChecked(const char* deviceId, char lanSearch, uint16_t udpPort,
                   const std::vector<ServerList::Server>* servers) {
    // Copied so that the mutex is free while the connect runs. PPPP_DeInitialize and
    // PPPP_Connect_Break both take it before they call breakAll(), so holding it would keep them
    // from interrupting this connect.
    std::vector<ServerList::Server> configured;
    {
        vantor::LockGuard lock(state().mutex);
        if (!state().initialised) {
            return ERROR_PPPP_NOT_INITIALIZED;
        }
        configured = state().servers;
    }
    if (int e = idError(deviceId)) {
        return e;
    }
    // The caller's servers first, then the initialisation string's, then the environment's; a
    // family string naming servers this site cannot use thus still leaves the site's brokers.
    std::vector<ServerList::Server> all;
    // Appends servers not yet listed, keeping the order and the first occurrence. Host and port
    // alone decide: a caller's list A:1, B:1 followed by a configured B:1, C:1 gives A, B, C, with
    // the caller's entry kept for B.
    auto add = [&all](const std::vector<ServerList::Server>& list) {
        for (const auto& s : list) {
            bool known = false;
            for (const auto& k : all) {
                known = known || (k.host == s.host && k.port == s.port);
            }
            if (!known) {
                all.push_back(s);
            }
        }
    };
    if (servers != nullptr) {
        add(*servers);
    }
    add(configured);
    add(vantor::pppp::TransportConfig::extraServers());
    int handle = Connector::connect(deviceId, lanSearch, udpPort, all);
    // PPPP_DeInitialize clears the flag before it sweeps the session table, so this test is for a
    // session added after that sweep. If the sweep did get it, closeSession() finds the handle
    // retired and its result can be ignored.
    if (handle >= 0 && !initialised()) {
        // De-initialised while this connect ran: the session must not outlive the library.
        closeSession(handle, false);
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    return handle;
}

}  // namespace

extern "C" {

uint32_t PPPP_GetAPIVersion(void) {
    return kApiVersion;
}

int PPPP_Initialize(const char* initString) {
    std::vector<ServerList::Server> servers;
    // Null and an empty string count as valid and leave the broker list empty. Parsing happens
    // before the lock is taken, as it needs no shared state.
    bool valid =
        initString == nullptr || initString[0] == '\0' || ServerList::parse(initString, &servers);
    vantor::LockGuard lock(state().mutex);
    // The brokers of the first call stay in force; changing them takes a PPPP_DeInitialize first.
    if (state().initialised) {
        return ERROR_PPPP_ALREADY_INITIALIZED;
    }
    // Initialised either way: LAN sessions need no server, and callers ignore this result.
    state().initialised = true;
    state().servers = std::move(servers);
    // The library is initialised despite this error: PPPP_DeInitialize is still due, and another
    // PPPP_Initialize would report ERROR_PPPP_ALREADY_INITIALIZED.
    if (!valid) {
        Trace("initialisation string refused; LAN only");
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_DeInitialize(void) {
    {
        vantor::LockGuard lock(state().mutex);
        if (!state().initialised) {
            return ERROR_PPPP_NOT_INITIALIZED;
        }
        // Cleared before anything is broken off, so that new connects are turned away while the
        // running ones end.
        state().initialised = false;
        state().servers.clear();
    }
    Connector::breakAll();
    // Takes only the sessions with the client tag, and closes them as PPPP_ForceClose does. The
    // device table is not touched here, so devices need their own PPPP_Device_Stop.
    for (auto& s : Registry::sessions().retireTagged(Registry::kClientTag)) {
        s->close(false);
    }
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_NetworkDetect(st_PPPP_NetInfo* info, uint16_t udpPort) {
    (void)udpPort;  // nothing is sent in stage 1
    if (info == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // Done before the remaining checks, so after an early return localAddressValid reads 0 rather
    // than the caller's old memory.
    std::memset(info, 0, sizeof *info);
    if (!initialised()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    struct ifaddrs* list = nullptr;
    // Failing to list the interfaces still counts as success; localAddressValid, left at 0, tells
    // the caller that there is no address.
    if (getifaddrs(&list) != 0) {
        return ERROR_PPPP_SUCCESSFUL;
    }
    // The first IPv4 address of an interface that is up, preferring one that is not loopback.
    for (int pass = 0; pass < 2 && !info->localAddressValid; ++pass) {
        // With a loopback and an Ethernet interface up, pass 0 skips the loopback and takes the
        // Ethernet address, and pass 1 never runs. With the loopback alone, pass 0 finds nothing
        // and pass 1 takes it.
        for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            // ifa_addr is null for an interface without an address, so it is tested before the
            // family is read.
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
                continue;
            }
            if (!(i->ifa_flags & IFF_UP)) {
                continue;
            }
            if (pass == 0 && (i->ifa_flags & IFF_LOOPBACK)) {
                continue;
            }
            auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
            if (inet_ntop(AF_INET, &a->sin_addr, info->localAddress, sizeof info->localAddress)) {
                info->localAddressValid = 1;
                break;
            }
        }
    }
    freeifaddrs(list);
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_Connect(const char* deviceId, char lanSearch, uint16_t udpPort) {
    return connectChecked(deviceId, lanSearch, udpPort, nullptr);
}

// Works without PPPP_Initialize, so a pin can be in place before the first connect. A null
// fingerprint reaches set() as an empty string.
int PPPP_PinDeviceFingerprint(const char* deviceId, const char* fingerprint) {
    if (int e = idError(deviceId)) {
        return e;
    }
    return vantor::pppp::DevicePins::set(deviceId, fingerprint != nullptr ? fingerprint : "")
               ? 0
               : ERROR_PPPP_INVALID_PARAMETER;
}

int PPPP_ConnectByServer(const char* deviceId, char lanSearch, uint16_t udpPort,
                         const char* serverString) {
    // This and the ID check run ahead of the parse, so their codes win over a bad server string.
    // connectChecked() repeats both, as the state may change in between.
    if (!initialised()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (int e = idError(deviceId)) {
        return e;
    }
    std::vector<ServerList::Server> servers;
    if (!ServerList::parse(serverString, &servers)) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    return connectChecked(deviceId, lanSearch, udpPort, &servers);
}

// Takes no handle because a connect hands out its handle only when it returns, so a caller has
// nothing to name a running one by.
int PPPP_Connect_Break(void) {
    if (!initialised()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    Connector::breakAll();
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_Check(int session, st_PPPP_Session* info) {
    int error = 0;
    auto s = findSession(session, &error);
    if (s == nullptr) {
        return error;
    }
    return s->check(info);
}

// The handle is retired before the graceful close starts, so a later PPPP_ForceClose on it gets an
// error and cannot cut the close short.
int PPPP_Close(int session) {
    return closeSession(session, true);
}

int PPPP_ForceClose(int session) {
    return closeSession(session, false);
}

int PPPP_Write(int session, uint8_t channel, const char* data, int size) {
    int error = 0;
    auto s = findSession(session, &error);
    if (s == nullptr) {
        return error;
    }
    return s->write(channel, data, size);
}

int PPPP_Read(int session, uint8_t channel, char* data, int* size, uint32_t timeout_ms) {
    int error = 0;
    auto s = findSession(session, &error);
    if (s == nullptr) {
        // A caller that looks at the count and not at the result then sees no data instead of its
        // own old value.
        if (size != nullptr) {
            *size = 0;
        }
        return error;
    }
    return s->read(channel, data, size, timeout_ms);
}

// On a bad handle neither counter is written, unlike the size in PPPP_Read.
int PPPP_Check_Buffer(int session, uint8_t channel, uint32_t* unsentWriteBytes,
                      uint32_t* unreadBytes) {
    int error = 0;
    auto s = findSession(session, &error);
    if (s == nullptr) {
        return error;
    }
    return s->checkBuffer(channel, unsentWriteBytes, unreadBytes);
}

int PPPP_Device_Start(const char* deviceId, const PPPP_DeviceOptions* options) {
    if (int e = idError(deviceId)) {
        return e;
    }
    // Null options mean all fields zero.
    PPPP_DeviceOptions opts{};
    if (options != nullptr) {
        opts = *options;
    }
    auto device = std::make_shared<Device>(deviceId, opts);
    if (int e = device->start()) {
        return e;
    }
    // Added only once started, so no handle names a device that failed to start. When the table
    // has no room the device is stopped here, since without a handle the caller could not do it.
    int handle = Registry::devices().add(device, 0);
    if (handle < 0) {
        device->stop();
        return ERROR_PPPP_MAX_SESSION;
    }
    // Brokers named by the environment: devices of simulators and firmware announce themselves
    // without a call of their own. A device without credentials stays LAN only.
    auto extra = vantor::pppp::TransportConfig::extraServers();
    if (!extra.empty() && device->useServers(extra) != 0) {
        Trace("device %s: VANTOR_PPPP_SERVERS set but not usable; LAN only", deviceId);
    }
    return handle;
}

// The reference in d keeps the device alive through the wait, even if another thread stops it.
int PPPP_Device_Accept(int device, uint32_t timeout_ms, PPPP_AcceptInfo* info) {
    int error = 0;
    auto d = findDevice(device, &error);
    if (d == nullptr) {
        return error;
    }
    return d->accept(timeout_ms, info);
}

int PPPP_Device_SetOnline(int device, int online) {
    int error = 0;
    auto d = findDevice(device, &error);
    if (d == nullptr) {
        return error;
    }
    d->setOnline(online != 0);
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_Device_Port(int device) {
    int error = 0;
    auto d = findDevice(device, &error);
    if (d == nullptr) {
        return error;
    }
    return d->port();
}

int PPPP_Device_Fingerprint(int device, char* out, size_t size) {
    int error = 0;
    auto d = findDevice(device, &error);
    if (d == nullptr) {
        return error;
    }
    // The size must include the terminating zero: exactly kFingerprintChars is one too few.
    if (out == nullptr || size < vantor::pppp::TlsIdentity::kFingerprintChars + 1) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // get() takes no device: the handle is only checked and does not select the fingerprint.
    const vantor::pppp::TlsIdentity* identity = vantor::pppp::TlsIdentity::get();
    if (identity == nullptr) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    std::snprintf(out, size, "%s", identity->fingerprint().c_str());
    return ERROR_PPPP_SUCCESSFUL;
}

// Affects this device and not the list connects use. Unlike PPPP_Initialize, null or empty strings
// go to parse() too, and unlike PPPP_Device_Start, a failure of useServers() reaches the caller.
int PPPP_Device_UseServers(int device, const char* initString) {
    int error = 0;
    auto d = findDevice(device, &error);
    if (d == nullptr) {
        return error;
    }
    std::vector<ServerList::Server> servers;
    if (!ServerList::parse(initString, &servers)) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    return d->useServers(servers);
}

int PPPP_Device_Stop(int device) {
    HandleTable<Device>::Found found;
    // Of two racing stops, the one whose retire() yields the device stops it; the other gets an
    // error code.
    auto d = Registry::devices().retire(device, &found);
    if (d == nullptr) {
        return found == HandleTable<Device>::Found::kRetired ? ERROR_PPPP_USER_LISTEN_BREAK
                                                             : ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    d->stop();
    return ERROR_PPPP_SUCCESSFUL;
}

}  // extern "C"
