#include "PellionController.h"

#include <QCoreApplication>
#include <cstdio>

#include "PellionWindow.h"
#include "client/core/PostMessage.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/PellionRequest.h"
#include "client/ipc/WindowEndpoint.h"

namespace pellion {

using namespace vantor::client;

PellionController::PellionController(uint64_t client, PellionWindow& window)
    : client_(client), window_(window) {}

// Defined here because the header only forward-declares WindowEndpoint, and unique_ptr needs the
// complete type to delete it.
PellionController::~PellionController() = default;

uint64_t PellionController::handle() const {
    return endpoint_ ? endpoint_->handle() : 0;
}

bool PellionController::Open() {
    endpoint_ = std::make_unique<WindowEndpoint>(
        this, std::vector<uint32_t>{kIpcMsgCopyData, kIpcMsgToolClose, kIpcMsgClose});
    if (!endpoint_->Open()) {
        std::fprintf(stderr, "pellion: cannot open the window endpoint\n");
        return false;
    }
    // The hello carries the endpoint's own handle, so the endpoint must be open first.
    if (!WindowEndpoint::PostToEndpoint(client_, kIpcMsgToolHello, endpoint_->handle(), 0)) {
        std::fprintf(stderr, "pellion: the client window %llu cannot be reached\n",
                     static_cast<unsigned long long>(client_));
        return false;
    }
    return true;
}

bool PellionController::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) {
        return QObject::event(e);
    }
    const auto* m = static_cast<PostedMessage*>(e);
    switch (m->msg()) {
        case kIpcMsgCopyData: {
            const auto payload = endpoint_->TakePayload(m->lparam());
            if (!payload || payload->lparam != 0) {
                break;  // another data identifier: not ours
            }
            PellionRequest r;
            const PellionRequestError err = DecodePellionRequest(payload->bytes, &r);
            if (err != PellionRequestError::kOk) {
                std::fprintf(stderr, "pellion: request refused: %s\n",
                             PellionRequestErrorText(err));
                break;
            }
            window_.Add(std::move(r));
            // The window may have been minimised by a close while downloads ran; this brings it
            // back.
            window_.showNormal();
            window_.raise();
            break;
        }
        case kIpcMsgToolClose:
            // The client asks before it closes: 1 while downloads run.
            WindowEndpoint::PostToEndpoint(client_, kIpcMsgToolClose,
                                           window_.queue().Active() > 0 ? 1 : 0, 0);
            break;
        case kIpcMsgClose:
            // Set before close(), since closeEvent would otherwise minimise the window and ignore
            // the event while downloads are active.
            window_.set_force_close(true);
            window_.close();
            QCoreApplication::quit();
            break;
        default:
            break;
    }
    // A refused or foreign payload counts as handled too and does not reach QObject.
    return true;
}

}  // namespace pellion
