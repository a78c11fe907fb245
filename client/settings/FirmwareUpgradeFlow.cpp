#include "FirmwareUpgradeFlow.h"

#include <QCryptographicHash>
#include <QFile>
#include <cctype>
#include <cstring>

#include "client/core/DeviceIdentity.h"

namespace vantor::client {

namespace {

// The camera library's transfer outcomes.
constexpr int kOutcomeInvalid = 2;
constexpr int kOutcomeNoAnswer = 3;
constexpr int kOutcomeVersion = 4;
constexpr int kOutcomeCancelled = 5;
constexpr int kOutcomeTransfer = 6;
constexpr int kOutcomeUnreadable = 7;
constexpr int kOutcomeMd5 = 8;
constexpr int kOutcomePassed = 9;
constexpr int kBusy = -7;

template <size_t N>
bool Put(char (&to)[N], const std::string& from) {
    if (from.size() >= N) {
        return false;
    }
    std::memcpy(to, from.data(), from.size());
    to[from.size()] = '\0';
    return true;
}

}  // namespace

FirmwareUpgradeFlow::Refusal FirmwareUpgradeFlow::Check(int32_t kind, bool direct) {
    if (kind == kKindRecorder) {
        return Refusal::kRecorder;
    }
    if (kind == kKindDoorBell) {
        return Refusal::kBattery;
    }
    // The library transfers files over P2P sessions only.
    return direct ? Refusal::kDirect : Refusal::kOk;
}

std::string FirmwareUpgradeFlow::VersionInName(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) ||
            (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])))) {
            continue;
        }
        size_t j = i;
        int groups = 0;
        size_t end = i;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
                ++j;
            }
            ++groups;
            end = j;
            if (j + 1 < name.size() && name[j] == '.' &&
                std::isdigit(static_cast<unsigned char>(name[j + 1]))) {
                ++j;
            } else {
                break;
            }
        }
        if (groups >= 3) {
            return name.substr(i, end - i);
        }
    }
    return {};
}

FirmwareUpgradeFlow::Image FirmwareUpgradeFlow::Inspect(const std::string& path) {
    Image image;
    image.path = path;
    image.file_name = path.substr(path.find_last_of('/') + 1);
    image.version = VersionInName(image.file_name);
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        image.error = f.errorString().toStdString();
        return image;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    char buf[65536];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        if (n < 0) {
            image.error = f.errorString().toStdString();
            return image;
        }
        if (n == 0) {
            break;
        }
        image.size += n;
        if (image.size > kMaxImageBytes) {
            image.error = "larger than 64 MiB";
            return image;
        }
        md5.addData(QByteArrayView(buf, n));
    }
    if (image.size == 0) {
        image.error = "empty";
        return image;
    }
    image.md5 = md5.result().toHex().toStdString();
    return image;
}

bool FirmwareUpgradeFlow::FillRecord(const Image& image, const std::string& version,
                                     DarvelTransferRecord* out) {
    *out = DarvelTransferRecord{};
    out->fileSize = static_cast<int32_t>(image.size);
    // The digest fills its field whole: 32 hex characters, no terminator.
    if (!image.error.empty() || image.md5.size() != sizeof out->md5) {
        return false;
    }
    std::memcpy(out->md5, image.md5.data(), sizeof out->md5);
    return Put(out->localPath, image.path) && Put(out->deviceName, image.file_name) &&
           Put(out->version, version);
}

int FirmwareUpgradeFlow::StepNumber(Step step) {
    switch (step) {
        case Step::kSending:
            return 1;
        case Step::kChecking:
            return 2;
        case Step::kConfirming:
            return 3;
        case Step::kRestarting:
            return 4;
        default:
            return 0;
    }
}

void FirmwareUpgradeFlow::Start(int64_t size_bytes, const std::string& version) {
    step_ = Step::kSending;
    ending_ = Ending::kNone;
    size_ = size_bytes;
    acknowledged_ = 0;
    version_ = version;
    reported_version_.clear();
}

void FirmwareUpgradeFlow::End(Ending ending) {
    ending_ = ending;
    step_ = ending == Ending::kDone ? Step::kDone : Step::kFailed;
}

void FirmwareUpgradeFlow::OnStarted(int result) {
    if (step_ != Step::kSending || result == 1) {
        return;
    }
    End(result == kBusy ? Ending::kBusy : Ending::kTransferError);
}

void FirmwareUpgradeFlow::OnProgress(int64_t acknowledged) {
    if (step_ != Step::kSending) {
        return;
    }
    acknowledged_ = acknowledged;
    if (size_ > 0 && acknowledged_ >= size_) {
        step_ = Step::kChecking;  // every byte is in: the device checks the image
    }
}

bool FirmwareUpgradeFlow::OnOutcome(int outcome) {
    if (step_ != Step::kSending && step_ != Step::kChecking) {
        return false;
    }
    switch (outcome) {
        case kOutcomePassed:
            step_ = Step::kConfirming;
            return true;
        case kOutcomeVersion:
            End(Ending::kVersionMismatch);
            break;
        case kOutcomeMd5:
            End(Ending::kMd5);
            break;
        case kOutcomeCancelled:
            End(Ending::kCancelled);
            break;
        case kOutcomeNoAnswer:
            End(Ending::kNoAnswer);
            break;
        case kOutcomeUnreadable:
            End(Ending::kUnreadable);
            break;
        case kOutcomeInvalid:
        case kOutcomeTransfer:
        default:
            End(Ending::kTransferError);
            break;
    }
    return false;
}

void FirmwareUpgradeFlow::OnConfirmResult(int result) {
    if (step_ != Step::kConfirming) {
        return;
    }
    if (result == 0) {
        step_ = Step::kRestarting;
    } else {
        End(Ending::kConfirmRefused);
    }
}

void FirmwareUpgradeFlow::OnDeviceVersion(const std::string& version) {
    if (step_ != Step::kRestarting) {
        return;
    }
    reported_version_ = version;
    if (!version_.empty() && version == version_) {
        End(Ending::kDone);
    }
}

void FirmwareUpgradeFlow::OnRestartTimeout() {
    if (step_ == Step::kRestarting) {
        End(Ending::kNoRestart);
    }
}

}  // namespace vantor::client
