// The hostile forms of a P2P session's output (see HostileMode): maximal heads and texts on
// the command channel, answers trickled a byte at a time, and garbage on the live channel.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "NasHead.h"
#include "P2pSession.h"
#include "PPPP_API.h"
#include "protocol/CmdHead.h"
#include "protocol/DebugOut.h"

namespace devsim {
namespace {

constexpr uint32_t kHostileUnsentLimitBytes = 1u << 20;
constexpr size_t kFillerPieceBytes = 65536;

bool Room(int handle, int channel) {
    uint32_t unsent = 0, unread = 0;
    if (PPPP_Check_Buffer(handle, static_cast<uint8_t>(channel), &unsent, &unread) < 0) {
        return false;
    }
    return unsent < kHostileUnsentLimitBytes;
}

}  // namespace

bool P2pSession::writeFiller(int channel, uint64_t bytes, HostileBudget& budget) {
    const std::string piece(kFillerPieceBytes, 'z');
    while (bytes > 0) {
        if (closing_ || !budget.timeLeft()) {
            return false;
        }
        if (!Room(handle_, channel)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        size_t n = bytes < piece.size() ? static_cast<size_t>(bytes) : piece.size();
        if (!budget.spend(n) || !write(channel, piece.substr(0, n))) {
            return false;
        }
        bytes -= n;
    }
    return true;
}

bool P2pSession::trickle(int channel, const std::string& packet) {
    HostileBudget budget;
    const HostileMode& hostile = device_.faults().hostile();
    const int every_ms = hostile.trickle_ms();
    for (size_t i = 0; i < packet.size(); ++i) {
        // A device that behaves again sends the rest of the answer at once.
        if (!hostile.is(HostileMode::Mode::kSlowLoris)) {
            return write(channel, packet.substr(i));
        }
        if (closing_ || !budget.spend(1) || !write(channel, packet.substr(i, 1))) {
            return false;
        }
        for (int waited = 0; waited < every_ms && !closing_; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, every_ms)));
        }
    }
    return true;
}

// Once per session a head whose length no reader can hold (a camera's lenHigh 0xFFFF head,
// a recorder's 4 GiB head) with as much of its payload as the budget allows.
bool P2pSession::sendHugeHead() {
    if (hugeHeadSent_) {
        return true;
    }
    hugeHeadSent_ = true;
    HostileBudget budget;
    if (nas_) {
        NasHead h;
        h.cmd = 0x6107;
        h.len = 0xFFFFFFFFu;
        if (!write(0, std::string(reinterpret_cast<const char*>(&h), sizeof h))) {
            return false;
        }
        writeFiller(0, HostileMode::kBudgetBytes, budget);
        return false;  // the rest of the announced payload never comes: the session ends
    }
    vantor::CmdHead h;
    h.startcode = vantor::kStartCodePlain;
    h.cmd = vantor::kAnswerLongList;
    h.len = 0xFFFF;
    h.lenHigh = vantor::kLenHighHuge;
    if (!write(0, std::string(reinterpret_cast<const char*>(&h), sizeof h))) {
        return false;
    }
    const uint64_t payload = 0xFFFFull + vantor::kLenHighHugeAdd;
    return writeFiller(0, payload, budget);
}

// A camera answer with its length field at the maximum: a 65 535-byte text, or, from a device
// that enciphers, 65 535 bytes of a 65 536-byte enciphered text without a zero byte (its last
// block is cut, so it deciphers to more than any text buffer holds).
std::string P2pSession::maximalPayload(const std::string& body, bool* ciphered) const {
    if (!ciphered_) {
        *ciphered = false;
        return HostileMode::PadText(body, 0xFFFF);
    }
    std::string text = HostileMode::PadText(body, 0x10000);
    if (vantor::encrypt(key_, text.data(), text.size(), text.data()) < 0) {
        return {};
    }
    text.resize(0xFFFF);
    *ciphered = true;
    return text;
}

bool P2pSession::sendHostileMedia(uint32_t* pieces, HostileBudget& budget) {
    if (!Room(handle_, 1)) {
        return true;
    }
    std::string piece = HostileMode::MediaPiece((*pieces)++, HostileMode::kMaxMediaFrameData);
    if (!budget.spend(piece.size())) {
        return true;  // the budget is spent: the channel goes quiet
    }
    return write(1, piece);
}

}  // namespace devsim
