// Stand-ins for the media session tests: a player that records its calls and catches a frame
// fed to (or in flight on) a destroyed instance, a pane that records what the device does to
// it, and a journal that keeps the calls of several fakes in one order.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/PlayerApi.h"

namespace vantor::client::test {

// Several fakes can share one journal, so lines from the player, the pane and the mirrored device
// libraries end up in a single vector, in the order in which their Add calls took the mutex. That
// common order is what lets a test check a player call against a pane or stream call.
class Journal {
  public:
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(line);
    }
    // Swaps the collected lines out under the lock, so the caller gets what was added since the
    // previous Take and the journal starts empty again. A line added at the same moment lands
    // either in this batch or in the next, not in both.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

  private:
    std::mutex mu_;
    std::vector<std::string> lines_;
};

class FakePlayer final : public IPlayer {
  public:
    explicit FakePlayer(Journal* journal) : journal_(journal) {}

    int Init() override { return 1; }
    int UnInit() override { return 1; }
    // With create_ok false the result is 0 and no number is used up, so the next player that is
    // created still gets the next free handle. Otherwise handles count up from 7, and a test can
    // tell the first player (7) from the one made after a restart (8).
    uint32_t CreatePlay(int flag) override {
        uint32_t h = 0;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (create_ok) {
                h = next_++;
                live_[h] = 0;
            }
        }
        // Logged after mu_ is released, so the player's mutex and the journal's are not held
        // together.
        Log("player create flag=" + std::to_string(flag) + " -> " + std::to_string(h));
        return h;
    }
    // An unknown or already destroyed handle gives 0 and leaves no line in the journal, so a
    // logged destroy stands for an instance that really existed.
    int DestroyPlay(uint32_t play) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = live_.find(play);
            if (it == live_.end()) {
                return 0;
            }
            if (it->second != 0) {
                ++violations;  // a frame is being fed to the instance being destroyed
            }
            // With the entry gone, a later InputNetFrame on this handle counts as a violation.
            live_.erase(it);
        }
        Log("player destroy " + std::to_string(play));
        return 1;
    }
    int SetPlayWnd(uint32_t play, unsigned long window) override {
        Log("player wnd " + std::to_string(play) + " win=" + std::to_string(window));
        return 1;
    }
    int StartPlay(uint32_t play) override {
        Log("player start " + std::to_string(play));
        return start_result;
    }
    int StopPlay(uint32_t play) override {
        Log("player stop " + std::to_string(play));
        return 1;
    }
    // Marks the frame as in flight in live_, spends a moment without the lock, then takes the mark
    // back. mu_ has to be free in between: held throughout, it would make a concurrent DestroyPlay
    // wait, and the overlap the violations counter looks for could not show up.
    int InputNetFrame(uint32_t play, const char*, int) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = live_.find(play);
            if (it == live_.end()) {
                ++violations;  // fed to a destroyed instance
                return 0;
            }
            ++it->second;
        }
        // Stay inside the call a little, as decoding bookkeeping would, so that a destroy
        // racing with it is seen.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        ++frames;
        std::lock_guard<std::mutex> lock(mu_);
        --live_[play];
        return 1;
    }
    // Log returns void, so the comma operator logs first and then yields 1 as the result.
    int OpenSound(uint32_t play) override { return Log("sound open " + std::to_string(play)), 1; }
    int CloseSound(uint32_t play) override { return Log("sound close " + std::to_string(play)), 1; }
    uint32_t CreateTalk() override {
        const uint32_t h = talk_next_++;
        Log("talk create -> " + std::to_string(h));
        return h;
    }
    int DestroyTalk(uint32_t talk) override {
        return Log("talk destroy " + std::to_string(talk)), 1;
    }
    // Keeps the callback and its user pointer, so that a test can hand in blocks of talk data
    // itself, in place of a real player.
    int StartTalk(uint32_t talk, TalkDataCallback callback, void* user) override {
        talk_callback = callback;
        talk_user = user;
        Log("talk run " + std::to_string(talk));
        return talk_start_result;
    }
    int StopTalk(uint32_t talk) override { return Log("talk halt " + std::to_string(talk)), 1; }
    int CapturePicture(uint32_t play, const char* path) override {
        Log("capture " + std::to_string(play) + " " + path);
        return capture_result;
    }
    // Goes by the presence of the key, which StartLocalRecord adds and StopLocalRecord erases.
    int GetRecordStatus(uint32_t play) override {
        std::lock_guard<std::mutex> lock(mu_);
        return recording_.count(play) ? 1 : 0;
    }
    // The request is logged before the result is decided, so a start that fails is still visible
    // in the journal. Only a non-zero record_result marks the instance as recording.
    int StartLocalRecord(uint32_t play, const LocalRecordParams& p) override {
        Log("record start " + std::to_string(play) + " folder=" + p.folder + " id=" + p.deviceId +
            " " + std::to_string(p.fileLength_mb) + "," + std::to_string(p.timeLength_min) + "," +
            std::to_string(p.reserveSpace_mb) + "," + std::to_string(p.recordOver));
        if (record_result != 0) {
            std::lock_guard<std::mutex> lock(mu_);
            recording_[play] = true;
        }
        return record_result;
    }
    int StopLocalRecord(uint32_t play) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            recording_.erase(play);
        }
        return Log("record stop " + std::to_string(play)), 1;
    }
    int SetOsdString(uint32_t play, int slot, const OsdTextItem& item) override {
        return Log("osd set " + std::to_string(play) + " slot=" + std::to_string(slot) +
                   " text=" + item.text),
               1;
    }
    int RemoveOsdString(uint32_t play, int slot) override {
        return Log("osd remove " + std::to_string(play) + " slot=" + std::to_string(slot)), 1;
    }

    // These five values steer what the calls above return; a test sets them before the call they
    // concern. The defaults let every call succeed.
    bool create_ok = true;
    int start_result = 1;
    int capture_result = 1;
    int record_result = 1;
    int talk_start_result = 1;
    std::atomic<int> violations{0};
    std::atomic<long> frames{0};
    // Null until the first StartTalk; StopTalk and DestroyTalk leave it as it is.
    TalkDataCallback talk_callback = nullptr;
    void* talk_user = nullptr;

  private:
    void Log(const std::string& line) { journal_->Add(line); }

    Journal* journal_;
    std::mutex mu_;
    uint32_t next_ = 7;                   // guarded by mu_
    std::map<uint32_t, int> live_;        // instance -> frames in flight; guarded by mu_
    std::map<uint32_t, bool> recording_;  // guarded by mu_
    // Talk handles count up from 50 and player handles from 7, which keeps the two apart in the
    // journal. Atomic because CreateTalk takes no lock.
    std::atomic<uint32_t> talk_next_{50};
};

// The pane as the device sees it; RecordingText follows the pane widget's rule.
class FakePane final : public CVideoPane {
  public:
    FakePane(Journal* journal, unsigned long window) : journal_(journal), window_(window) {}

    unsigned long NativeWindowId() override { return window_; }
    void SetBoundDevice(CCDevInfo* device) override {
        bound_ = device;
        journal_->Add(device ? "pane bind" : "pane unbind");
    }
    CCDevInfo* BoundDevice() const override { return bound_; }
    void SetRecordingIndicator(int32_t value) override {
        indicator_ = value;
        journal_->Add("pane indicator " + std::to_string(value));
    }
    // Reads bound_ once, so that the null check and the later tests use the same pointer even if
    // the pane is rebound meanwhile.
    std::string RecordingText() const override {
        CCDevInfo* d = bound_;
        return (d && d->video_running && d->IsOnline() && indicator_) ? ". REC" : "";
    }
    void Repaint() override { journal_->Add("pane repaint"); }
    void RepaintParent() override { journal_->Add("pane repaint parent"); }
    void ClearBackground() override {}
    // What a pane on "Auto" asks for: set by the test as if the pane had been resized.
    int AutoSubStream(uint32_t /*sub_size*/, int /*current*/) const override { return auto_sub; }

    int32_t indicator() const { return indicator_; }
    // Returned by AutoSubStream whatever its arguments are: 1 asks for the sub-stream, 0 for the
    // main stream.
    std::atomic<int> auto_sub{1};

  private:
    Journal* journal_;
    unsigned long window_;
    std::atomic<CCDevInfo*> bound_{nullptr};
    std::atomic<int32_t> indicator_{0};
};

}  // namespace vantor::client::test
