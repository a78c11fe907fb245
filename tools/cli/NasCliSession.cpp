/*
 * Gives the morsk recorder library the same blocking form: callbacks fill inbox_, and the calling
 * thread waits on it with a deadline. Open fills the connection record, creates the instance,
 * registers the callbacks and starts it; over P2P it then waits for an event that settles the
 * attempt. Query, Set and WaitFiles need that instance and turn one kind of stored answer into a
 * return value. The library must be initialised before Open and shut down only after the session
 * is destroyed.
 */
#include "NasCliSession.h"

#include <chrono>
#include <cstring>

namespace vantor::cli {

namespace {

// Writes text as a terminated string into a fixed field and cuts what does not fit: with a width
// of 8, ten characters become seven plus the terminator. width must be at least 1, since width - 1
// would wrap around at 0.
void CopyText(char* field, size_t width, const std::string& text) {
    size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

// After a failed Open, id_ may still hold a created instance, and it is released here. inbox_
// outlives these calls because members are destroyed after the body.
NasCliSession::~NasCliSession() {
    if (id_ >= 0) {
        nas_net_work_stop(id_);
        nas_net_work_destroyInstance(id_);
    }
}

// The callbacks get the session back from u, the pointer registered in Open; the class cannot be
// copied, so that pointer keeps naming the object that owns the instance.
void NasCliSession::OnEvent(int e, void* u) {
    static_cast<NasCliSession*>(u)->inbox_.AddEvent(e);
}

void NasCliSession::OnRecord(int type, const char* r, int n, void* u) {
    static_cast<NasCliSession*>(u)->inbox_.AddRecord(type, r, n);
}

void NasCliSession::OnResult(int type, int result, void* u) {
    static_cast<NasCliSession*>(u)->inbox_.AddResult(type, result);
}

void NasCliSession::OnFile(const NasRecordFileEntry* e, void* u) {
    static_cast<NasCliSession*>(u)->inbox_.AddFile(*e);
}

void NasCliSession::OnFrame(const char* f, int n, void* u) {
    static_cast<NasCliSession*>(u)->inbox_.AddFrame(f, n);
}

bool NasCliSession::Open(const CliSession::Target& target, const std::string& user,
                         const std::string& password, int timeout_ms, std::string* error,
                         int* exitCode) {
    int unused = 0;
    int& code = exitCode != nullptr ? *exitCode : unused;
    // This value stays in place for a failed creation and for MORSK_EVENT_CONNECT_FAIL, which set
    // no code of their own.
    code = kExitFailed;
    // Zero-initialised, so the parts of the record not filled below hold zero.
    DeviceConnectInfo info{};
    CopyText(info.user, sizeof info.user, user);
    CopyText(info.password, sizeof info.password, password);
    CopyText(info.host, sizeof info.host, target.host);
    CopyText(info.deviceId, sizeof info.deviceId, target.deviceId);
    info.port = target.port;
    // A device ID selects P2P even when a host is given too. CliSession::Open decides the other
    // way round: there a host selects TCP.
    const bool p2p = !target.deviceId.empty();
    id_ = nas_net_work_createInstance(info, p2p ? MORSK_KIND_P2P : MORSK_KIND_TCP);
    if (id_ < 0) {
        *error = "the recorder library refused the instance (" + std::to_string(id_) + ")";
        return false;
    }
    nas_net_work_set_event_callback(id_, &OnEvent, this);
    nas_net_work_param_callback(id_, &OnRecord, &OnResult, this);
    nas_record_file_callback(id_, &OnFile, this);
    nas_record_data_callback(id_, &OnFrame, this);
    nas_net_work_start(id_);
    // Success over TCP says nothing yet about the account; a wrong password shows up only in later
    // requests.
    if (!p2p) {
        code = kExitOk;
        return true;
    }

    // Events that end the attempt; 11 (lost) is followed by a reconnect, so it is not one.
    auto final = [](int e) {
        return e == MORSK_EVENT_ONLINE || e == MORSK_EVENT_REJECTED ||
               e == MORSK_EVENT_INVALID_ID || e == MORSK_EVENT_NOT_ONLINE ||
               e == MORSK_EVENT_TIMEOUT || e == MORSK_EVENT_CONNECT_FAIL;
    };
    inbox_.Wait(timeout_ms, [&] {
        for (int e : inbox_.events()) {
            if (final(e)) {
                return true;
            }
        }
        return false;
    });
    const std::string& dev = target.deviceId;
    // Events are read in arrival order and the first one that settles the attempt wins; others
    // fall to the default case. If lost (11) is followed by ONLINE, the loop passes over the first
    // and returns true at the second. The snapshot is read after a time-out as well.
    for (int e : inbox_.Snapshot(inbox_.events())) {
        switch (e) {
            case MORSK_EVENT_ONLINE:
                code = kExitOk;
                return true;
            case MORSK_EVENT_REJECTED:
                *error = "the recorder did not accept user \"" + user + "\" and its password";
                code = kExitRefused;
                return false;
            case MORSK_EVENT_INVALID_ID:
                *error = "the transport refused the device ID \"" + dev + "\"";
                code = kExitInvalidId;
                return false;
            case MORSK_EVENT_NOT_ONLINE:
                *error = "recorder " + dev + " is not online";
                code = kExitNotOnline;
                return false;
            case MORSK_EVENT_TIMEOUT:
                *error = "recorder " + dev + " did not answer (timed out)";
                code = kExitTimedOut;
                return false;
            case MORSK_EVENT_CONNECT_FAIL:
                *error = "no connection to recorder " + dev;
                return false;
            default:
                break;
        }
    }
    *error = "no connection to recorder " + dev + " in time";
    code = kExitTimedOut;
    return false;
}

bool NasCliSession::Query(int type, int deliveredType, const void* request, size_t requestSize,
                          int timeout_ms, std::vector<char>* record) {
    inbox_.ClearRecords();
    // A null request selects the plain call, and requestSize is then ignored. Both calls count as
    // sent only with a positive return.
    int sent = request != nullptr ? nas_net_work_device_GetParamEx(id_, type, request,
                                                                   static_cast<int>(requestSize))
                                  : nas_net_work_get_param(id_, type);
    if (sent <= 0) {
        return false;
    }
    return inbox_.WaitRecord(deliveredType, timeout_ms, record);
}

bool NasCliSession::Set(int type, const void* record, size_t size, int timeout_ms, int* result) {
    // Old results go before the request is sent, so that neither a stale answer is accepted nor a
    // quick new one lost.
    inbox_.ClearResults();
    if (nas_net_work_set_param(id_, type, record, static_cast<int>(size)) <= 0) {
        return false;
    }
    return inbox_.WaitResult(type, timeout_ms, result);
}

// *entries is filled on a time-out too, so a caller can tell a partial list (false with entries)
// from a recorder that sent nothing (false and empty).
bool NasCliSession::WaitFiles(int timeout_ms, std::vector<NasRecordFileEntry>* entries) {
    const bool ok = inbox_.Wait(timeout_ms, [&] {
        const auto& files = inbox_.files();
        // Index 4 of 5 keeps waiting and index 5 of 5 completes the list; only the newest entry is
        // examined.
        return !files.empty() && files.back().index >= files.back().total;
    });
    *entries = inbox_.Snapshot(inbox_.files());
    return ok;
}

int NasCliSession::CollectFrames(FILE* out, int timeout_ms,
                                 const std::function<bool(const char*, int)>& done) {
    return inbox_.CollectFrames(out, timeout_ms, done);
}

}  // namespace vantor::cli
