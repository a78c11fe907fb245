// The device's brain: one CGI request text in, one answer (answer code + answer text or
// picture) out, plus what the caller has to do besides answering (start a stream, reboot...).
// Used unchanged by the P2P front (answer code in the command head) and the HTTP front (the
// answer is the body). A recorder's requests go to its NasHandler, under the same lock.
//
// Wire numbers: the simulator spells out its own answer codes, CGI names and record sizes
// instead of taking the libraries' names (include/*_records.h), on purpose: it is the
// libraries' independent check, so a wrong number in a library header fails the tests
// against the simulator instead of being shared by both sides.
//
// Thread: any; every call takes the handler's lock. The snapshot source is called without
// the lock held. Ownership: the handler owns the settings, the memory card and the upgrade
// state of its device.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CgiRequest.h"
#include "DeviceProfile.h"
#include "FirmwareUpgrade.h"
#include "PanTilt.h"
#include "RecordCard.h"
#include "SettingsSchema.h"
#include "SettingsStore.h"
#include "platform/sync/CriticalLock.h"

namespace devsim {

struct CgiAnswer {
    enum class Action {
        kNone,
        kReboot,
        kStartLive,
        kStopLive,
        kStartAudio,
        kStopAudio,
        kPlayback,
        kStopPlayback,
        kPtz,
    };
    bool answered = false;  // false: the device sends nothing back
    bool authorised = true;
    uint16_t code = 0;  // answer code on the command channel
    std::string body;   // key=value text, or JPEG bytes when binary
    bool binary = false;
    Action action = Action::kNone;
    int streamId = 0;
    int substream = 0;
    std::string fileName;   // playback
    long long offset = 0;   // playback byte offset
    int channel = -1;       // recorder channel of a stream or playback; -1: a camera's
    int partition = 0;      // recorder disk partition of a playback
    uint8_t endKind = 0;    // frame kind that ends a playback; 0: the camera's
    uint8_t audioKind = 0;  // frame kind of live audio; 0: the camera's
};

class NasHandler;

class CgiHandler {
  public:
    using SnapshotSource = std::function<std::string()>;  // JPEG of the current picture

    static constexpr size_t kMaxLogEntries = 64;
    static constexpr size_t kMaxAnswerBytes = 60000;  // fits the client's deciphered-text buffer
    static constexpr size_t kMaxPtzHistory = 64;
    static constexpr size_t kMaxModuleHistory = 64;

    // loopBytes/loopSeconds: size and length of the video loop recordings are made of.
    // A recorder (kind kNas) answers with its own command set; channelLoopBytes gives the
    // loop size of each of its channels (the recordings of a channel are made of its loop).
    CgiHandler(const DeviceProfile& profile, int64_t loopBytes, int loopSeconds,
               const std::vector<int64_t>& channelLoopBytes = {});
    ~CgiHandler();
    CgiHandler(const CgiHandler&) = delete;
    CgiHandler& operator=(const CgiHandler&) = delete;

    void setSnapshotSource(SnapshotSource source);
    CgiAnswer handle(std::string_view request);
    // A raw firmware data packet (command code 0x60C2 on the command channel).
    CgiAnswer handleFileData(const uint8_t* bytes, size_t n);

    bool checkAccount(const std::string& user, const std::string& password) const;
    void setOnlineUsers(int count);
    void noteAlarm(int kind);
    void setUpgradeFailure(FirmwareUpgrade::Failure f);
    // Settles a reboot: a confirmed upgrade takes effect, a factory reset has already.
    void completeReboot();
    // A stored setting. "ptz" gives the pan/tilt history, oldest first: "CHANNEL:COMMAND"
    // entries separated by blanks (channel 0 for cameras), at most kMaxPtzHistory of them;
    // "view" the steered view as "PAN,TILT" steps from the
    // centre; "livestream" for a camera the sub-stream of the last live request and how many there
    // were ("substream=N starts=K"). "received:KEY" gives, as lower-case hex, the value of KEY
    // in the last request that carried it, as it was decoded from the request, before the
    // store drops what its answers cannot carry (quotes, ';', line breaks); "-" when no
    // request carried KEY.
    std::string setting(const std::string& key) const;
    // "modules" gives the Wi-Fi module commands that arrived, oldest first: "COMMAND:VALUE"
    // entries separated by blanks, at most kMaxModuleHistory of them.
    // Changes a stored setting; false for a key the device does not keep.
    bool setSetting(const std::string& key, const std::string& value);
    int lastPtzCommand() const;
    // Where a steerable camera's view points now (steady clock, ms); the centre for kinds
    // without pan/tilt and for recorders, whose channels are not steered.
    ViewPosition view(int64_t now_ms);
    bool steerable() const;
    // channel: the recorder channel the recording belongs to (0 for cameras); may be null.
    // partition: a recorder's partition to look on (its partitions are file systems of their
    // own, each may hold the name); -1 any. Cameras have one card and ignore it.
    bool findRecording(const std::string& name, Recording* out, int* channel = nullptr,
                       int partition = -1) const;
    // Recorders: an accessory code heard while pairing listens; false for cameras.
    bool hearAccessory(int code);
    std::vector<Recording> recordings() const;
    // Puts one recording on the card, or for recorders on the channel's partition (the control
    // command "recording"); false for a full card or disk, or a channel or partition the
    // recorder does not have.
    bool addRecording(const Recording& recording, int channel = 0, int partition = 0);

  private:
    CgiAnswer handleLocked(const CgiRequest& r, bool* wantSnapshot);
    bool checkAccountLocked(const CgiRequest& r) const;
    void resetToFactory();
    std::string recordList(const CgiRequest& r) const;
    std::string deviceLog(const CgiRequest& r) const;
    std::string wifiScan() const;
    std::string loginRecord(const CgiRequest& r) const;
    void notePtzLocked(int channel, const CgiRequest& r);

    const DeviceProfile profile_;

    mutable vantor::CriticalLock mutex_;  // guards everything below
    SnapshotSource snapshot_;
    SettingsStore store_;
    RecordCard card_;
    FirmwareUpgrade upgrade_;
    std::string pendingVersion_;  // firmware that becomes active at the next reboot
    long long clockOffset_s_ = 0;
    int onlineUsers_ = 0;
    int lastPtz_ = -1;
    std::vector<std::string> ptzHistory_;     // "channel:command", oldest first, bounded
    std::vector<std::string> moduleHistory_;  // "command:value", oldest first, bounded
    mutable PanTilt head_;                    // locks itself; fed under mutex_
    std::string lastLive_;                    // cameras: see setting("livestream")
    // Decoded request values by key, see setting("received:KEY"); at most kMaxReceivedKeys.
    std::map<std::string, std::string> received_;
    static constexpr size_t kMaxReceivedKeys = 1024;
    long long liveStarts_ = 0;
    struct LogEntry {
        int type;
        int64_t time_s;
    };
    std::vector<LogEntry> log_;
    std::unique_ptr<NasHandler> nas_;  // recorders only
};

}  // namespace devsim
