// A network library stand-in that records every call as a line of text.
#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/devices/DeviceLibrary.h"

namespace vantor::client::test {

// Turns each call a client makes on the library into one text line, stamped with the name given at
// construction so that lines from several fakes can be told apart. Each override hands its line to
// Log, which appends it to the list that Take drains, then returns a fixed or settable result.
// Connection info and callbacks land in plain public fields without a lock, while the stream
// callbacks, the list and the mirror are shared between threads under one mutex. A test sets the
// result fields before the call they should affect, then compares the drained lines.
class FakeDeviceLibrary final : public IDeviceLibrary {
  public:
    explicit FakeDeviceLibrary(std::string name) : name_(std::move(name)) {}

    // Log returns nothing, so the comma operator runs it first and then yields the 1; the same
    // form is used throughout the class.
    int Init() override { return Log("init"), 1; }
    int DeInit() override { return Log("deinit"), 1; }
    int Create(const DeviceConnectInfo& info, int mode) override {
        last_info = info;
        Log("create mode=" + std::to_string(mode));
        // Handles count up from 3 and are not reused after Destroy, so the first device logs h=3
        // and the second h=4.
        return next_handle++;
    }
    int SetCallbacks(int h, const DeviceCallbacks& cb) override {
        // There is one slot for all handles: the callbacks of the last call replace those of an
        // earlier device.
        callbacks = cb;
        return Log("callbacks h=" + std::to_string(h)), 1;
    }
    // The line is logged even when start_result is set to a failure, so a test can see the
    // attempt.
    int Start(int h) override { return Log("start h=" + std::to_string(h)), start_result; }
    int StartBattery(int h) override {
        return Log("start-battery h=" + std::to_string(h)), start_result;
    }
    int Stop(int h) override { return Log("stop h=" + std::to_string(h)), 1; }
    int Destroy(int h) override { return Log("destroy h=" + std::to_string(h)), 1; }
    int SetFingerprint(int h, const char* fingerprint) override {
        return Log("fingerprint h=" + std::to_string(h) + " " + fingerprint), 1;
    }
    int GetParam(int h, int type) override {
        return Log("get " + std::to_string(type) + " h=" + std::to_string(h)), 1;
    }
    int GetParamEx(int h, int type, const void* record, int size) override {
        // A record shorter than four bytes is not read and shows as arg=0. The copy avoids
        // assuming that the caller's pointer is aligned for an int.
        int first = 0;
        if (size >= 4) {
            std::memcpy(&first, record, 4);
        }
        return Log("getex " + std::to_string(type) + " size=" + std::to_string(size) +
                   " arg=" + std::to_string(first) + " h=" + std::to_string(h)),
               1;
    }
    int SetParam(int h, int type, const void* record, int size) override {
        std::string line = "set " + std::to_string(type) + " size=" + std::to_string(size);
        // The size test keeps the copy inside the record. Leading ints 2 and 1 give "set 8230
        // size=72 control=2,1 h=3"; another size is logged without the values.
        if (type == 8230 && size == 72) {
            int ints[2];
            std::memcpy(ints, record, sizeof ints);
            line += " control=" + std::to_string(ints[0]) + "," + std::to_string(ints[1]);
        }
        // The type is logged in decimal, so a test has to look for "set 8216", which is 0x2018.
        if (type == 0x2018 && size == 12) {  // a recorder's camera control: channel, param, value
            int ints[3];
            std::memcpy(ints, record, sizeof ints);
            line += " channel-control=" + std::to_string(ints[0]) + "," + std::to_string(ints[1]) +
                    "," + std::to_string(ints[2]);
        }
        return Log(line + " h=" + std::to_string(h)), 1;
    }
    int Ptz(int h, int command, int channel) override {
        return Log("ptz " + std::to_string(command) + " ch=" + std::to_string(channel) +
                   " h=" + std::to_string(h)),
               1;
    }

    // Live media: the callbacks stay stored after the stop calls, as a library whose reader
    // may still deliver a frame that was already on its way.
    int StartStream(int h, int stream_id, int sub_stream, int channel, FrameCallback cb,
                    void* user) override {
        {
            // The lock must end before Log, which takes the same non-recursive mutex. Storing
            // first also means that a mirror seeing the "stream start" line already finds the new
            // callback through VideoSink.
            std::lock_guard<std::mutex> lock(mu_);
            video_cb_ = cb;
            video_user_ = user;
        }
        // The callback stays stored even when stream_result reports a failure.
        return Log("stream start id=" + std::to_string(stream_id) +
                   " sub=" + std::to_string(sub_stream) + " ch=" + std::to_string(channel) +
                   " h=" + std::to_string(h)),
               stream_result;
    }
    int StopStream(int h, int channel) override {
        return Log("stream stop ch=" + std::to_string(channel) + " h=" + std::to_string(h)), 1;
    }
    int StartAudio(int h, int stream_id, int channel, FrameCallback cb, void* user) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            audio_cb_ = cb;
            audio_user_ = user;
        }
        return Log("audio start id=" + std::to_string(stream_id) +
                   " ch=" + std::to_string(channel) + " h=" + std::to_string(h)),
               1;
    }
    int StopAudio(int h, int channel) override {
        return Log("audio stop ch=" + std::to_string(channel) + " h=" + std::to_string(h)), 1;
    }
    int StartTalk(int h) override { return Log("talk start h=" + std::to_string(h)), 1; }
    int StopTalk(int h) override {
        return Log("talk stop h=" + std::to_string(h)), talk_stop_result;
    }
    int SendTalkData(int h, int channel, const char*, int length) override {
        // Only the length is recorded; the audio bytes are not looked at.
        return Log("talk data ch=" + std::to_string(channel) + " len=" + std::to_string(length) +
                   " h=" + std::to_string(h)),
               1;
    }

    // The stored video callback, for a test that plays the library's reader thread.
    std::pair<FrameCallback, void*> VideoSink() {
        // Callback and user pointer are copied as a pair under the lock, so they belong to the
        // same StartStream. The test calls the copy without the lock held; it is null before the
        // first StartStream.
        std::lock_guard<std::mutex> lock(mu_);
        return {video_cb_, video_user_};
    }

    // Every logged line is also handed here (to merge the order with other fakes' calls).
    void SetMirror(std::function<void(const std::string&)> mirror) {
        std::lock_guard<std::mutex> lock(mu_);
        mirror_ = std::move(mirror);
    }

    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        // The swap empties the log, so each Take returns only the lines logged since the one
        // before.
        out.swap(calls_);
        return out;
    }

    DeviceConnectInfo last_info{};
    DeviceCallbacks callbacks{};
    int next_handle = 3;
    int start_result = 1;
    int stream_result = 1;
    int talk_stop_result = 1;

  private:
    // The mirror is copied under the lock and called after it is released, so it may itself call
    // Take, SetMirror or another method of this fake. The price is that lines logged by two
    // threads at once can reach the mirror in another order than the list has.
    void Log(const std::string& line) {
        std::function<void(const std::string&)> mirror;
        {
            std::lock_guard<std::mutex> lock(mu_);
            calls_.push_back(name_ + ":" + line);
            mirror = mirror_;
        }
        if (mirror) {
            mirror(name_ + ":" + line);
        }
    }
    std::string name_;
    // Guards the call list, the mirror and the four stream callback fields below; name_ needs no
    // lock because nothing changes it after construction.
    std::mutex mu_;
    std::vector<std::string> calls_;
    FrameCallback video_cb_ = nullptr;
    void* video_user_ = nullptr;
    FrameCallback audio_cb_ = nullptr;
    void* audio_user_ = nullptr;
    std::function<void(const std::string&)> mirror_;
};

}  // namespace vantor::client::test
