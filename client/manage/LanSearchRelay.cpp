#include "LanSearchRelay.h"

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "darvel.h"
#include "platform/sync/LockGuard.h"

namespace vantor::client {

QEvent::Type SearchAnswerEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// VANTOR_LAN_SEARCH_PORT moves the search off its usual port, so that a test's simulator does
// not share it with other simulators running on the same machine.
int OpenCameraSearch() {
    const char* text = std::getenv("VANTOR_LAN_SEARCH_PORT");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        if (*end == '\0' && port > 0 && port < 65536) {
            return device_broadcast_InitializationEx(static_cast<int>(port));
        }
    }
    return device_broadcast_Initialization();
}

}  // namespace

LanSearchRelay::Library LanSearchRelay::CameraLibrary() {
    return {&OpenCameraSearch, &device_broadcast_search, &device_broadcast_unInitialization};
}

LanSearchRelay::LanSearchRelay(QObject* target, Library library)
    : library_(library), target_(target) {
    opened_ = library_.open() == 1;
}

LanSearchRelay::~LanSearchRelay() {
    Detach();
    // Joins the search thread; safe because answers no longer wait for anything of ours.
    library_.close();
}

int LanSearchRelay::Search() {
    return library_.search(&LanSearchRelay::OnAnswer, this);
}

void LanSearchRelay::Detach() {
    vantor::LockGuard lock(mu_);
    target_ = nullptr;
}

void LanSearchRelay::OnAnswer(const char* payload, void* user) {
    auto* self = static_cast<LanSearchRelay*>(user);
    if (self == nullptr) {
        return;
    }
    SearchAnswer answer;
    // The library hands over a zero-padded buffer of a whole datagram (kLanSearchReplyBytes
    // after the 4-byte head): the optional fingerprint after the fixed fields is inside it, and
    // reads as zeros (none) when the device did not send it.
    if (!SearchAnswer::Parse(
            payload, SearchAnswer::kFingerprintOffset + SearchAnswer::kFingerprintChars, &answer)) {
        return;
    }
    vantor::LockGuard lock(self->mu_);
    if (self->target_ != nullptr) {
        QCoreApplication::postEvent(self->target_, new SearchAnswerEvent(std::move(answer)));
    }
}

}  // namespace vantor::client
