/*
 * Sends a local file to the device on a thread of its own, as a sequence of requests that each
 * wait for an answer: the transfer record, start, data, the file's blocks, end. Start launches the
 * thread and Run reports the outcome of RunSteps through hooks_. OnStepResult delivers each answer
 * through one shared stepResult_ and stepEvent_, so only one request may be outstanding at a time.
 * Stop clears running_ and sets the event, which ends a pending wait early.
 */
#include "FileTransfer.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/sync/LockGuard.h"
#include "protocol/CmdHead.h"
#include "protocol/DebugOut.h"

namespace vantor::darvel {
namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Lets unique_ptr close the file on every return path of SendData.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) {
            fclose(f);
        }
    }
};

}  // namespace

// The environment can only shorten the wait: values from 1 to kTransferStepWait_ms are taken. Text
// such as "abc" makes atoi give 0 and falls back to the full wait.
int FileTransfer::DefaultStepWait_ms() {
    const char* env = getenv("VANTOR_DARVEL_TRANSFER_WAIT_MS");
    if (env != nullptr) {
        int v = atoi(env);
        if (v >= 1 && v <= kTransferStepWait_ms) {
            return v;
        }
    }
    return kTransferStepWait_ms;
}

FileTransfer::FileTransfer(Hooks hooks, int stepWait_ms)
    : hooks_(std::move(hooks)), stepWait_ms_(stepWait_ms) {}

// The thread works on a raw `this`, so it has to be stopped before the members go away.
FileTransfer::~FileTransfer() {
    Stop();
}

// Returns 1 when started, -6 for a null record, and -7 when a transfer is already busy or the
// thread could not be started.
int FileTransfer::Start(const DarvelTransferRecord* record) {
    if (record == nullptr) {
        return -6;
    }
    LockGuard g(startLock_);
    // The busy flag is taken here, not by the thread, so two quick calls cannot both start.
    if (busy_.exchange(true)) {
        return -7;
    }
    running_.store(false);
    thread_.stop();  // a finished transfer's thread
    memcpy(&record_, record, sizeof(record_));
    // fopen later needs a terminated path, and the caller's record may fill the field completely.
    record_.localPath[sizeof(record_.localPath) - 1] = '\0';
    stepResult_.store(kTransferStepInvalid);
    stepEvent_.reset();
    // Must precede the thread start: Step takes a false running_ for a stop, and a quick thread
    // would end at once.
    running_.store(true);
    if (thread_.start(&FileTransfer::Entry, this, "darvel-transfer") < 0) {
        running_.store(false);
        busy_.store(false);
        return -7;
    }
    return 1;
}

void FileTransfer::Stop() {
    LockGuard g(startLock_);
    // Cleared before the event is set, so the woken thread sees a stop and does not read the
    // invalid result as the device's answer.
    running_.store(false);
    stepResult_.store(kTransferStepInvalid);
    stepEvent_.set();
    thread_.stop();
    busy_.store(false);
}

void FileTransfer::OnStepResult(int result) {
    stepResult_.store(result);
    // set(), not a pulse: the answer may come before the thread has begun to wait.
    stepEvent_.set();
}

void FileTransfer::Entry(void* arg) {
    static_cast<FileTransfer*>(arg)->Run();
}

void FileTransfer::Run() {
    int outcome = RunSteps();
    // Outcome 0 is not reported: it stands for a stop, or for a final answer outside the cases
    // step 4 knows. A stop that arrives after the last step also suppresses the report.
    bool report = outcome > 0 && running_.load();
    // Idle before the report: a client may start the next transfer as soon as it has it.
    busy_.store(false);
    if (report) {
        hooks_.report(kTransferTypeOutcome, outcome);
    }
}

// Returns 1 with an answer in `result`, 0 on timeout and -1 when stopped. The stop is tested
// first, so it wins over both others.
int FileTransfer::WaitAnswer(int* result) {
    int w = stepEvent_.wait(stepWait_ms_);
    if (!running_.load()) {
        return -1;
    }
    if (w != 0) {
        return 0;
    }
    *result = stepResult_.load();
    return 1;
}

int FileTransfer::Step(int type, const void* record, int length, int* result) {
    // Reset before queueing: this drops a late answer to an earlier request, whereas a reset after
    // queueing could erase the answer to this one.
    stepEvent_.reset();
    // After the reset: a stop that came before it must not be waited out.
    if (!running_.load()) {
        return -1;
    }
    // A refused request is retried until it is queued or the transfer stops; this time does not
    // count towards stepWait_ms_.
    while (hooks_.queueRequest(type, record, length) <= 0) {
        if (!running_.load()) {
            return -1;
        }
        SleepMs(kTransferQueueRetry_ms);
    }
    return WaitAnswer(result);
}

// Outcomes: 2 invalid answer, 3 timeout, 4 version mismatch, 5 cancelled, 6 transfer error, 7
// local file not opened, 8 checksum error, 9 checksum success.
int FileTransfer::RunSteps() {
    int r = 0;
    int w = Step(DARVEL_UPGRADE_FIRMWARE, &record_, sizeof(record_), &r);
    if (w < 0) {
        return 0;
    }
    if (w == 0) {
        DebugOut("Send 1 wait 15s timeout\n");
        return 3;
    }
    if (r == -3) {
        DebugOut("Send 1 return version mismatch, finish next step.\n");
        return 4;
    }
    if (r == kTransferStepInvalid) {
        DebugOut("Send 1 return invalid, finish next step.\n");
        return 2;
    }
    DebugOut("Send 1 OK.\n");

    w = Step(DARVEL_TRANSFER_START, nullptr, 0, &r);
    if (w < 0) {
        return 0;
    }
    if (w == 0) {
        DebugOut("Send 2 wait 15s timeout\n");
        return 3;
    }
    if (r == -8) {
        DebugOut("Send 2 return -8, cancel transfer, finish next step.\n");
        return 5;
    }
    if (r == kTransferStepInvalid) {
        DebugOut("Send 2 return invalid, finish next step.\n");
        return 2;
    }
    DebugOut("Send 2 OK.\n");

    w = Step(DARVEL_TRANSFER_DATA, nullptr, 0, &r);
    if (w < 0) {
        return 0;
    }
    if (w == 0) {
        DebugOut("Send 3 wait 15s timeout\n");
        return 3;
    }
    if (r == -2) {
        DebugOut("Send 3 return transfer error, finish next step.\n");
        return 6;
    }
    if (r == kTransferStepInvalid) {
        DebugOut("Send 3 return invalid, finish next step.\n");
        return 2;
    }
    DebugOut("Send 3 OK.\n");

    int data = SendData();
    if (data != 0) {
        return data < 0 ? 0 : data;
    }

    w = Step(DARVEL_TRANSFER_END, nullptr, 0, &r);
    if (w < 0) {
        return 0;
    }
    if (w == 0) {
        DebugOut("Send 4 wait 15s timeout\n");
        return 3;
    }
    int outcome = 0;
    if (r == kTransferStepInvalid) {
        DebugOut("Send 4 return invalid, finish transmit file.\n");
        outcome = 2;
    } else if (r == -5) {
        DebugOut("Send 4 return check md5 error(all data send finished).\n");
        outcome = 8;
    } else if (r == 2) {
        DebugOut("Send 4 return check md5 success, send data OK, next step is confirm!\n");
        outcome = 9;
    }
    DebugOut("Send 4 OK.\n");
    return outcome;
}

// Returns 0 when the whole file was sent, -1 when stopped, otherwise an outcome code for RunSteps.
// An empty file gives 0 without sending a block.
int FileTransfer::SendData() {
    std::unique_ptr<FILE, FileCloser> file(fopen(record_.localPath, "rb"));
    if (!file) {
        return 7;
    }
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0) {
        return 6;
    }
    const long long sizeAtOpen = static_cast<long long>(st.st_size);
    std::unique_ptr<uint8_t[]> block(new uint8_t[kTransferBlockBytes]);
    long long read = 0;
    int acknowledged = 0;
    while (true) {
        if (!running_.load()) {
            return -1;
        }
        size_t n = fread(block.get(), 1, kTransferBlockBytes, file.get());
        if (n == 0) {
            // A file that shrank or could not be read to its end would leave the device with
            // a short image: that is a transfer error, not a finished transfer.
            if (ferror(file.get()) != 0 || read != sizeAtOpen) {
                DebugOut("Send file data: local file read %lld of %lld bytes, exit send.\n", read,
                         sizeAtOpen);
                return 6;
            }
            return 0;
        }
        read += static_cast<long long>(n);
        // The entry's length covers head and payload, the head's length the payload alone. The
        // latter is 16 bits wide, so kTransferBlockBytes must not exceed 65535.
        CmdQueueEntry entry = {0, kCmdFileData, static_cast<uint32_t>(n + sizeof(CmdHead)), 0, 0};
        CmdHead head = {kStartCodePlain, kCmdFileData, static_cast<uint16_t>(n), 0};
        const CommandQueue::Part parts[] = {
            {&entry, sizeof(entry)}, {&head, sizeof(head)}, {block.get(), n}};
        stepEvent_.reset();
        if (!running_.load()) {
            return -1;
        }
        size_t queued = 0;
        while ((queued = hooks_.queueRaw(parts, 3)) == 0) {
            if (!running_.load()) {
                return -1;
            }
            SleepMs(kTransferQueueRetry_ms);
        }
        DebugOut("Send data to buffer len=%d\n", static_cast<int>(queued));
        int r = 0;
        int w = WaitAnswer(&r);
        if (w < 0) {
            return -1;
        }
        if (w == 0) {
            DebugOut("Send file data wait 15s timeout, exit send.\n");
            return 3;
        }
        if (r == 1) {
            DebugOut("Send a data ok, send next.\n");
            // Progress is the running total of acknowledged bytes: blocks of 1000 and 500 report
            // 1000, then 1500.
            acknowledged += static_cast<int>(n);
            hooks_.report(kTransferTypeProgress, acknowledged);
        } else if (r == kTransferStepInvalid) {
            DebugOut("Send file data return invalid response, exit send.\n");
            return 2;
        } else if (r == -2) {
            DebugOut("Send file data return transfer error, exit send.\n");
            return 6;
        }
    }
}

}  // namespace vantor::darvel
