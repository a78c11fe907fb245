#include "LanSearchRelay.h"

#include <QCoreApplication>

#include "darvel.h"

namespace vantor::client {

QEvent::Type SearchAnswerEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LanSearchRelay::Library LanSearchRelay::CameraLibrary() {
    return {&device_broadcast_Initialization, &device_broadcast_search,
            &device_broadcast_unInitialization};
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
    std::lock_guard<std::mutex> lock(mu_);
    target_ = nullptr;
}

void LanSearchRelay::OnAnswer(const char* payload, void* user) {
    auto* self = static_cast<LanSearchRelay*>(user);
    if (self == nullptr) {
        return;
    }
    SearchAnswer answer;
    // The library hands over a zero-padded buffer of at least this many bytes.
    if (!SearchAnswer::Parse(payload, SearchAnswer::kPayloadMinBytes, &answer)) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mu_);
    if (self->target_ != nullptr) {
        QCoreApplication::postEvent(self->target_, new SearchAnswerEvent(std::move(answer)));
    }
}

}  // namespace vantor::client
