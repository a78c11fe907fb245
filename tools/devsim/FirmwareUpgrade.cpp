/*
 * Plays the device's part in a firmware transfer as a small state machine. An accepted announce
 * resets the image and opens the transfer, data packets append to it, end checks length and MD5,
 * and confirm accepts only a verified image. The selected failure is consulted at each of these
 * steps and overrides the normal answer. An empty return means that no answer is sent.
 */
#include "FirmwareUpgrade.h"

#include <strings.h>

#include "SettingsStore.h"
#include "protocol/SessionCipher.h"

namespace devsim {

namespace {

std::string Result(int n) {
    return "result= " + std::to_string(n) + ";\r\n";
}

}  // namespace

bool ParseFailure(const std::string& text, FirmwareUpgrade::Failure* f) {
    static const struct {
        const char* name;
        FirmwareUpgrade::Failure f;
    } kNames[] = {{"none", FirmwareUpgrade::Failure::kNone},
                  {"version", FirmwareUpgrade::Failure::kVersionMismatch},
                  {"cancel", FirmwareUpgrade::Failure::kCancel},
                  {"transfer", FirmwareUpgrade::Failure::kTransferError},
                  {"md5", FirmwareUpgrade::Failure::kMd5},
                  {"silent", FirmwareUpgrade::Failure::kSilent}};
    for (const auto& n : kNames) {
        if (text == n.name) {
            *f = n.f;
            return true;
        }
    }
    return false;
}

std::string FirmwareUpgrade::announce(const CgiRequest& r) {
    if (failure_ == Failure::kSilent) {
        return {};
    }
    if (failure_ == Failure::kVersionMismatch) {
        return Result(-3);
    }
    // A missing filesize becomes -1 and is refused. Both refusals return before any member
    // changes, so an earlier announcement stays in force.
    long long size = r.getInt("filesize", -1);
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxImageBytes) {
        return Result(-1);
    }
    fileName_ = SanitizeText(r.get("filename"), 255);
    version_ = SanitizeText(r.get("filever"), 31);
    expectedMd5_ = SanitizeText(r.get("filemd5"), 32);
    expectedSize_ = size;
    image_.clear();
    announced_ = true;
    verified_ = false;
    return Result(0);
}

std::string FirmwareUpgrade::start() {
    if (failure_ == Failure::kSilent) {
        return {};
    }
    if (failure_ == Failure::kCancel) {
        return Result(-8);
    }
    // Only reports whether an announcement is open; data packets do not depend on this step having
    // been called.
    return Result(announced_ ? 0 : -1);
}

std::string FirmwareUpgrade::dataStep() {
    if (failure_ == Failure::kSilent) {
        return {};
    }
    if (failure_ == Failure::kTransferError) {
        return Result(-2);
    }
    return Result(announced_ ? 0 : -1);
}

std::string FirmwareUpgrade::data(const uint8_t* bytes, size_t n) {
    if (failure_ == Failure::kSilent) {
        return {};
    }
    if (failure_ == Failure::kTransferError || !announced_) {
        return Result(-2);
    }
    // More bytes than announced is a transfer error, never a buffer that keeps growing.
    if (image_.size() + n > static_cast<size_t>(expectedSize_)) {
        return Result(-2);
    }
    // Packets carry no offset here, so they must arrive in order. A refused packet adds nothing,
    // and the bytes already held remain.
    image_.append(reinterpret_cast<const char*>(bytes), n);
    return Result(1);
}

std::string FirmwareUpgrade::end() {
    if (failure_ == Failure::kSilent) {
        return {};
    }
    std::string md5 = vantor::md5hex(image_);
    // The result is recomputed on every call, so an early end can be repeated once the rest has
    // arrived: 900 of 1000 announced bytes answer -5, the full matching image answers 2. The hex
    // comparison ignores case.
    verified_ = announced_ && failure_ != Failure::kMd5 &&
                static_cast<long long>(image_.size()) == expectedSize_ &&
                strcasecmp(md5.c_str(), expectedMd5_.c_str()) == 0;
    return Result(verified_ ? 2 : -5);
}

std::string FirmwareUpgrade::confirm(const CgiRequest& r, bool* accepted) {
    *accepted = false;
    if (failure_ == Failure::kSilent) {
        return {};
    }
    // A missing confirm parameter counts as 0 and abandons the transfer, freeing the way for a new
    // announce.
    if (r.getInt("confirm", 0) == 0) {
        announced_ = false;
        image_.clear();
        return Result(0);
    }
    if (!verified_) {
        return Result(-1);
    }
    *accepted = true;
    // Clearing both flags makes acceptance one-time: a repeated confirm=1 answers -1. The image
    // itself is kept until the next accepted announce or a cancel, so fileMd5() can still report
    // it.
    announced_ = false;
    verified_ = false;
    return Result(0);
}

// Hashes whatever has been received so far, even a partial or empty image, and ignores the failure
// switch.
std::string FirmwareUpgrade::fileMd5() const {
    return "filemd5= " + vantor::md5hex(image_) + ";\r\n";
}

}  // namespace devsim
