// The rules of a firmware upgrade from the client: which devices may take one, what the chosen
// image is (size, MD5, the version its name carries), the transfer record for the camera
// library, and the steps the user sees: sending (bytes acknowledged), the device's check,
// the confirmation, the restart (until the device reports the new version). Every ending has
// a text of its own: the device's refusals are told apart, never shown as success.
//
// Thread: plain value; the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "darvel_recordfile.h"

namespace vantor::client {

class FirmwareUpgradeFlow {
  public:
    static constexpr int64_t kMaxImageBytes = 64 << 20;
    static constexpr int kRestartTimeoutMs = 90000;

    // Why a device cannot take an upgrade from here; kOk when it can.
    enum class Refusal { kOk, kRecorder, kBattery, kDirect };
    static Refusal Check(int32_t kind, bool direct);

    struct Image {
        std::string path;
        std::string file_name;
        int64_t size = 0;
        std::string md5;      // 32 lower-case hex characters
        std::string version;  // from the file name ("...-48.53.64.2.bin"), may be empty
        std::string error;    // set when the file cannot be used
    };
    // Reads the file whole (bounded by kMaxImageBytes) for its size and digest.
    static Image Inspect(const std::string& path);
    // The version a firmware file's name carries: the first run of three or more numbers
    // joined by dots; empty when there is none.
    static std::string VersionInName(const std::string& file_name);
    // false when a text does not fit its field.
    static bool FillRecord(const Image& image, const std::string& version,
                           DarvelTransferRecord* out);

    enum class Step { kIdle, kSending, kChecking, kConfirming, kRestarting, kDone, kFailed };
    // The steps a user sees, 1-4, for the progress bar; 0 before and after.
    static int StepNumber(Step step);

    // Ending texts: which client text says how the upgrade ended.
    enum class Ending {
        kNone,
        kDone,
        kVersionMismatch,
        kMd5,
        kCancelled,
        kBusy,
        kNoAnswer,
        kTransferError,
        kUnreadable,
        kConfirmRefused,
        kNoRestart,
    };

    void Start(int64_t size_bytes, const std::string& version);
    // transmit_file's return: 1 started, -7 busy, anything else refused.
    void OnStarted(int result);
    void OnProgress(int64_t acknowledged);
    // The transfer's outcome (result type 0x2717). true when the confirmation is to be sent.
    bool OnOutcome(int outcome);
    void OnConfirmResult(int result);
    // A status record after the confirmation: done once it reports the announced version.
    void OnDeviceVersion(const std::string& version);
    void OnRestartTimeout();

    Step step() const { return step_; }
    Ending ending() const { return ending_; }
    int64_t acknowledged() const { return acknowledged_; }
    int64_t size() const { return size_; }
    const std::string& reported_version() const { return reported_version_; }
    const std::string& version() const { return version_; }

  private:
    void End(Ending ending);

    Step step_ = Step::kIdle;
    Ending ending_ = Ending::kNone;
    int64_t size_ = 0;
    int64_t acknowledged_ = 0;
    std::string version_;
    std::string before_version_;
    std::string reported_version_;
};

}  // namespace vantor::client
