/*
 * Drives one device instance through the darvel library as blocking calls: static callbacks put
 * events, records, results, list entries and frames into inbox_, and the request methods wait
 * there for the matching answer. Open has to come first, because it creates the instance and
 * registers the callbacks the later waits depend on. Query, Set and Transfer empty their part of
 * the inbox before sending, so an answer already stored is not taken for the new one. Library init
 * and deInit enclose the life of the instance.
 */
#include "CliSession.h"

#include <chrono>

namespace vantor::cli {
namespace {}  // namespace

CliSession::CliSession() {
    device_net_work_init(nullptr);
}

// An instance whose Open failed after creation is still released here, because id_ stays set; a
// negative id_ means there is none. The body runs before inbox_ is destroyed, so a callback
// arriving before destroyInstance still finds a live inbox.
CliSession::~CliSession() {
    if (id_ >= 0) {
        device_net_work_stop(id_);
        device_net_work_destroyInstance(id_);
    }
    device_net_work_deInit();
}

// u is the session pointer that Open registered, so the object must stay at one address while its
// instance exists.
void CliSession::OnEvent(int e, void* u) {
    static_cast<CliSession*>(u)->inbox_.AddEvent(e);
}

void CliSession::OnData(int type, const char* r, int n, void* u) {
    static_cast<CliSession*>(u)->inbox_.AddRecord(type, r, n);
}

void CliSession::OnResult(int type, int result, void* u) {
    static_cast<CliSession*>(u)->inbox_.AddResult(type, result);
}

void CliSession::OnFile(const DarvelRecordListEntry* e, void* u) {
    static_cast<CliSession*>(u)->inbox_.AddFile(*e);
}

void CliSession::OnFrame(const char* f, int n, void* u) {
    static_cast<CliSession*>(u)->inbox_.AddFrame(f, n);
}

bool CliSession::Open(const Target& target, const std::string& user, const std::string& password,
                      int timeout_ms, std::string* error, int* exitCode) {
    // code refers to a writable int even when exitCode is null, so the paths below assign it
    // without a test. It starts as kExitFailed, which stands for failures that set no code of
    // their own.
    int unused = 0;
    int& code = exitCode != nullptr ? *exitCode : unused;
    code = kExitFailed;
    const std::string& deviceId = target.deviceId;
    // The host decides the transport: when both a host and a device ID are given, the session uses
    // TCP.
    const bool tcp = !target.host.empty();
    id_ = device_net_work_createInstanceEx(user.c_str(), password.c_str(), deviceId.c_str(),
                                           target.host.c_str(), target.port,
                                           tcp ? DARVEL_KIND_TCP : DARVEL_KIND_P2P);
    if (id_ < 0) {
        *error = "cannot create an instance (" + std::to_string(id_) + ")";
        return false;
    }
    // The callbacks are registered before the start call, so an early event is not missed.
    device_net_work_set_event_callback(id_, &OnEvent, this);
    device_net_work_param_callback(id_, &OnData, &OnResult, this);
    device_record_file_callback(id_, &OnFile, this);
    device_record_data_callback(id_, &OnFrame, this);
    if (tcp) {
        // Every command opens its own connection: nothing to wait for here.
        if (device_net_work_start(id_) == 1) {
            code = kExitOk;
            return true;
        }
        *error = "cannot start the TCP session";
        return false;
    }
    if (target.battery) {
        device_net_work_startBat(id_);
    } else {
        device_net_work_start(id_);
    }
    // The library retries a device that is not online after 20 s and keeps quiet about an
    // account it does not accept; a command-line caller wants the first verdict.
    auto verdict = [](int e) {
        return e == DARVEL_EVENT_ONLINE || e == DARVEL_EVENT_INVALID_ID ||
               e == DARVEL_EVENT_NO_FAMILY || e == DARVEL_EVENT_NOT_ONLINE ||
               e == DARVEL_EVENT_ACCOUNT_REFUSED;
    };
    // The wait's return value is not needed: the snapshot below is examined either way, so a
    // verdict stored just after the deadline still counts, and a time-out shows as a list without
    // a verdict.
    inbox_.Wait(timeout_ms, [&] {
        for (int e : inbox_.events()) {
            if (verdict(e)) {
                return true;
            }
        }
        return false;
    });
    const std::vector<int> events = inbox_.Snapshot(inbox_.events());
    // The first verdict in arrival order decides. With CHECKING, ONLINE, NOT_ONLINE stored,
    // CHECKING falls to the default case and ONLINE returns true before NOT_ONLINE is looked at.
    for (int e : events) {
        switch (e) {
            case DARVEL_EVENT_ONLINE:
                code = kExitOk;
                return true;
            case DARVEL_EVENT_INVALID_ID:
            case DARVEL_EVENT_NO_FAMILY:
                *error = "the transport refused the device ID \"" + deviceId + "\"";
                code = kExitInvalidId;
                return false;
            case DARVEL_EVENT_NOT_ONLINE:
                *error = "device " + deviceId + " is not online";
                code = kExitNotOnline;
                return false;
            case DARVEL_EVENT_ACCOUNT_REFUSED:
                *error = "the device did not accept user \"" + user + "\" and its password";
                code = kExitRefused;
                return false;
            default:
                break;
        }
    }
    bool sawCheck = false;
    for (int e : events) {
        sawCheck = sawCheck || e == DARVEL_EVENT_CHECKING;
    }
    *error = sawCheck ? "device " + deviceId + " did not answer the account check in time"
                      : "no connection to device " + deviceId + " in time";
    code = kExitTimedOut;
    return false;
}

bool CliSession::Query(int type, int deliveredType, int timeout_ms, std::vector<char>* record) {
    // Clearing comes before the request: done afterwards, it could throw away a quick answer. A
    // false return covers both a request that was not sent and an answer that did not come.
    inbox_.ClearRecords();
    if (device_net_work_get_param(id_, type) != 1) {
        return false;
    }
    return inbox_.WaitRecord(deliveredType, timeout_ms, record);
}

// A true return says only that an answer came; whether the device accepted the change is for the
// caller to read from *result.
bool CliSession::Set(int type, const void* record, size_t size, int timeout_ms, int* result) {
    inbox_.ClearResults();
    if (device_net_work_set_param(id_, type, record, static_cast<int>(size)) != 1) {
        return false;
    }
    return inbox_.WaitResult(type, timeout_ms, result);
}

// timeout_ms limits the gap between reports, not the whole transfer: with 5000, a report every 4
// seconds keeps it going. A failed send puts the library's return code in *outcome, while a
// time-out leaves *outcome untouched, so a preset value tells the two apart.
bool CliSession::Transfer(const DarvelTransferRecord& record, int timeout_ms,
                          const std::function<void(int)>& progress, int* outcome) {
    inbox_.ClearResults();
    int r = device_net_work_transmit_file(id_, &record);
    if (r != 1) {
        *outcome = r;
        return false;
    }
    // Counts the results already handed on, as the loop does not clear the list. With seen at 1
    // and three results stored, fresh gets the last two and seen becomes 3.
    size_t seen = 0;
    while (true) {
        std::vector<std::pair<int, int>> fresh;
        const bool more = inbox_.Wait(timeout_ms, [&] {
            const auto& results = inbox_.results();
            if (results.size() <= seen) {
                return false;
            }
            fresh.assign(results.begin() + static_cast<long>(seen), results.end());
            seen = results.size();
            return true;
        });
        if (!more) {
            return false;
        }
        // The reports are handled after Wait has returned, so progress does not run inside the
        // predicate. Results of other types are skipped here, though their arrival has restarted
        // the wait.
        for (const auto& x : fresh) {
            if (x.first == DARVEL_TRANSFER_PROGRESS) {
                progress(x.second);
            } else if (x.first == DARVEL_UPGRADE_FIRMWARE) {
                *outcome = x.second;
                return true;
            }
        }
    }
}

bool CliSession::WaitRecordList(int timeout_ms, std::vector<DarvelRecordListEntry>* entries) {
    const bool ok = inbox_.Wait(timeout_ms, [&] {
        const auto& files = inbox_.files();
        // The newest entry tells whether the list is complete: index 2 of 3 keeps waiting, index 3
        // of 3 ends the wait. A total of 0 also ends it, whatever the index. After a time-out,
        // *entries still receives what has arrived.
        return !files.empty() &&
               (files.back().total == 0 || files.back().index >= files.back().total);
    });
    *entries = inbox_.Snapshot(inbox_.files());
    return ok;
}

int CliSession::CollectFrames(bool, FILE* out, int timeout_ms,
                              const std::function<bool(const char*, int)>& done) {
    return inbox_.CollectFrames(out, timeout_ms, done);
}

}  // namespace vantor::cli
