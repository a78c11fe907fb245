/*
 * Stores the request texts handed to it and lets a test block until one containing a given
 * substring turns up; two free helpers cut the CGI name out of a request and pack a media frame.
 * add() appends under the mutex and then wakes wait(), which rescans the whole log, so a request
 * logged before the wait began also counts. Callers get copies, so nothing they hold refers to the
 * guarded vector.
 */
#include "RequestLog.h"

#include <chrono>
#include <cstring>

#include "protocol/MediaFrameHead.h"

using namespace vantor;

void RequestLog::add(const std::string& r) {
    {
        std::lock_guard<std::mutex> g(mu_);
        requests_.push_back(r);
    }
    cv_.notify_all();
}

bool RequestLog::wait(const std::string& needle, int timeout_ms, std::string* request) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
        for (const auto& r : requests_) {
            if (r.find(needle) != std::string::npos) {
                if (request != nullptr) {
                    *request = r;
                }
                return true;
            }
        }
        return false;
    });
}

int RequestLog::count(const std::string& needle) {
    std::lock_guard<std::mutex> g(mu_);
    int n = 0;
    for (const auto& r : requests_) {
        n += r.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::vector<std::string> RequestLog::all() {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
}

std::string CgiOf(const std::string& request) {
    // "GET /a.cgi?x=1" skips 4 characters, then the slash, and ends at the question mark, giving
    // "a.cgi".
    size_t start = request.rfind("GET ", 0) == 0 ? 4 : 0;
    if (request.size() > start && request[start] == '/') {
        ++start;
    }
    size_t q = request.find('?', start);
    return request.substr(start, q == std::string::npos ? std::string::npos : q - start);
}

std::string MediaFrame(uint8_t kind, uint32_t seq, uint32_t seconds, uint16_t ms,
                       const std::string& data) {
    MediaFrameHead h{};
    h.magic = kMediaFrameMagic;
    h.kind = kind;
    h.seconds = seconds;
    h.millis = ms;
    h.sequence = seq;
    h.dataLen = static_cast<uint32_t>(data.size());
    std::string f(reinterpret_cast<const char*>(&h), sizeof h);
    return f + data;
}
