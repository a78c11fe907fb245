/*
 * Runs one download on the calling thread, from the choice of a path to the finished or abandoned
 * file, while library threads deliver events and frames through OnEvent and OnFrame. The callbacks
 * record what happened under mu_ and signal cv_; Run alone decides what follows. An attempt goes
 * through Connect, Ask and WaitForData, and a lost one is closed and repeated from the assembler's
 * resume offset. Once ChoosePath has created the assembler, every return from Run passes through
 * its finish lambda, which closes the instance before it settles the file.
 */
#include "DownloadJob.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "DownloadLibrary.h"
#include "DownloadTarget.h"
#include "platform/sync/LockGuard.h"
#include "platform/tarsil/RecordFolder.h"

namespace pellion {

using vantor::client::kPellionKindDirect;
using vantor::client::PellionRequest;

DownloadJob::DownloadJob(PellionRequest request, Limits limits)
    : request_(std::move(request)), limits_(limits) {
    progress_.size_bytes = request_.size_bytes;
}

DownloadJob::~DownloadJob() {
    // Does nothing after a completed Run, because Disconnect leaves instance_ at -1 once it has
    // closed it.
    Disconnect();
}

void DownloadJob::OnEvent(int event, void* user) {
    auto* self = static_cast<DownloadJob*>(user);
    {
        vantor::LockGuard lock(self->mu_);
        const auto verdict = DownloadLibrary::Classify(self->request_, event);
        if (verdict == DownloadLibrary::Verdict::kNone) {
            return;
        }
        // A loss has a flag of its own, so it cannot overwrite the connection verdict that Connect
        // reads.
        if (verdict == DownloadLibrary::Verdict::kLost) {
            self->lost_ = true;
        } else {
            self->last_verdict_ = static_cast<int>(verdict);
        }
    }
    self->cv_.notify_all();
}

void DownloadJob::OnFrame(const char* frame, int length, void* user) {
    auto* self = static_cast<DownloadJob*>(user);
    bool wake = false;
    {
        vantor::LockGuard lock(self->mu_);
        // finish takes the assembler away before it settles the file, so a late frame finds none
        // and is dropped. A length of zero or less must stop here too, since the cast to size_t
        // would turn -1 into a huge count.
        if (!self->assembler_ || length <= 0) {
            return;
        }
        self->last_frame_ = std::chrono::steady_clock::now();
        const RecordAssembler::Take t = self->assembler_->Add(
            reinterpret_cast<const uint8_t*>(frame), static_cast<size_t>(length));
        self->progress_.received_bytes = self->assembler_->received_bytes();
        // Ordinary frames do not wake Run, which looks again every kProgressInterval_ms anyway; an
        // end, a failure or a complete recording cuts that wait short.
        wake = t == RecordAssembler::Take::kEnd || t == RecordAssembler::Take::kFailed ||
               self->assembler_->complete();
    }
    if (wake) {
        self->cv_.notify_all();
    }
}

void DownloadJob::Cancel() {
    {
        vantor::LockGuard lock(mu_);
        // Nothing resets this flag, so a Cancel that comes before Run still ends it at the first
        // check of its loop.
        cancelled_ = true;
    }
    cv_.notify_all();
}

DownloadJob::Progress DownloadJob::progress() const {
    vantor::LockGuard lock(mu_);
    return progress_;
}

std::string DownloadJob::path() const {
    vantor::LockGuard lock(mu_);
    return path_;
}

std::string DownloadJob::error() const {
    vantor::LockGuard lock(mu_);
    return error_;
}

void DownloadJob::SetPhase(Phase phase, const std::function<void(const Progress&)>& on_progress) {
    Progress p;
    {
        vantor::LockGuard lock(mu_);
        progress_.phase = phase;
        p = progress_;
    }
    // The callback gets a copy and runs without mu_, so a slow one does not hold up OnFrame, and
    // it may call progress() itself.
    if (on_progress) {
        on_progress(p);
    }
}

void DownloadJob::Fail(const std::string& why) {
    vantor::LockGuard lock(mu_);
    // The first reason wins, as later ones tend to follow from it. Run clears error_ before each
    // attempt, so what remains describes the last attempt.
    if (error_.empty()) {
        error_ = why;
    }
}

// Takes mu_ only at the end, because Fail locks it as well. The assembler exists only if this
// returns true, and the rest of Run depends on it.
bool DownloadJob::ChoosePath() {
    const std::string device =
        DownloadTarget::DeviceFolderName(request_.device_id, request_.host, request_.port);
    const std::string folder =
        DownloadTarget::Folder(request_.record_folder, device, request_.time_s, std::time(nullptr));
    if (request_.record_folder.empty() || !tarsil::RecordFolder::makePrivateFolders(folder)) {
        Fail("cannot create the folder " + folder);
        return false;
    }
    const std::string path =
        DownloadTarget::ReservePath(folder, DownloadTarget::FileStem(request_.file_name));
    if (path.empty()) {
        Fail("no free file name in " + folder);
        return false;
    }
    vantor::LockGuard lock(mu_);
    path_ = path;
    assembler_ = std::make_unique<RecordAssembler>(path, request_.size_bytes,
                                                   DownloadLibrary::EndKind(request_));
    return true;
}

bool DownloadJob::Connect(bool* fatal) {
    *fatal = false;
    const bool direct = request_.kind == kPellionKindDirect;
    {
        // Reset before Open, since events of the new instance may arrive as soon as it is started;
        // a reset afterwards could wipe out its verdict.
        vantor::LockGuard lock(mu_);
        last_verdict_ = -1;
        lost_ = false;
    }
    std::string why;
    instance_ =
        DownloadLibrary::Open(request_, &DownloadJob::OnEvent, &DownloadJob::OnFrame, this, &why);
    if (instance_ < 0) {
        Fail(why);
        instance_ = -1;
        return false;
    }
    if (direct) {
        return true;  // the playback request opens its own connection
    }
    // From here to the return mu_ is held, so the cases below set error_ directly instead of
    // calling Fail, which takes the lock itself.
    vantor::LockGuard lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(limits_.connect_timeout_ms),
                 [this] { return cancelled_ || last_verdict_ != -1; });
    using Verdict = DownloadLibrary::Verdict;
    // After a timeout or a cancel the value is still -1, which matches no enumerator and lands in
    // default. A false return leaves the instance open; Run closes it.
    switch (static_cast<Verdict>(last_verdict_)) {
        case Verdict::kOnline:
            return true;
        case Verdict::kRefused:
            *fatal = true;
            error_ = "device " + request_.device_id + " did not accept user \"" + request_.user +
                     "\" and its password";
            return false;
        case Verdict::kInvalidId:
            *fatal = true;
            error_ = "the device ID \"" + request_.device_id + "\" is not valid";
            return false;
        case Verdict::kNotOnline:
            error_ = "device " + request_.device_id + " is not online";
            return false;
        default:
            if (!cancelled_) {
                error_ = "no connection to device " + request_.device_id + " in time";
            }
            return false;
    }
}

void DownloadJob::Disconnect() {
    if (instance_ < 0) {
        return;
    }
    DownloadLibrary::Close(request_, instance_);
    instance_ = -1;
}

DownloadJob::WaitEnd DownloadJob::WaitForData(
    const std::function<void(const Progress&)>& on_progress) {
    const auto stall = std::chrono::milliseconds(limits_.stall_timeout_ms);
    vantor::LockGuard lock(mu_);
    // The stall clock starts with the request, so time spent connecting or pausing is not counted.
    // With the default limit of 4000 ms and a look every 200 ms, silence is noticed after roughly
    // 4.0 to 4.2 seconds.
    last_frame_ = std::chrono::steady_clock::now();
    const uint64_t received_at_start = assembler_->received_bytes();
    for (;;) {
        cv_.wait_for(lock, std::chrono::milliseconds(kProgressInterval_ms), [this] {
            return cancelled_ || lost_ || assembler_->complete() || !assembler_->error().empty();
        });
        // The order of these checks decides when several hold at once: a cancel comes before
        // everything, and a complete recording comes before a loss, so a connection that drops
        // right after the end does not cause another attempt.
        if (cancelled_) {
            return WaitEnd::kCancelled;
        }
        if (!assembler_->error().empty()) {
            error_ = assembler_->error();
            return WaitEnd::kFailed;
        }
        if (assembler_->complete()) {
            // An end short of the listed size is asked for again from where it stopped: the
            // stream of a cut session ends too, and taking it as the end left half a recording
            // under the final name. An attempt that brought nothing new before its end means
            // the device has no more than it sent.
            if (assembler_->ended_short() && assembler_->received_bytes() > received_at_start) {
                return WaitEnd::kLost;
            }
            return WaitEnd::kComplete;
        }
        if (lost_ || std::chrono::steady_clock::now() - last_frame_ > stall) {
            return WaitEnd::kLost;
        }
        if (on_progress) {
            // Copied under the lock and reported without it, for the same reason as in SetPhase.
            // The loop then checks all conditions afresh, as they may have changed meanwhile.
            const Progress p = progress_;
            lock.unlock();
            on_progress(p);
            lock.lock();
        }
    }
}

DownloadJob::Result DownloadJob::Run(const std::function<void(const Progress&)>& on_progress) {
    // No assembler exists on this path, so it must not go through finish, which dereferences it.
    if (!ChoosePath()) {
        SetPhase(Phase::kFailed, on_progress);
        return Result::kFailed;
    }
    // Takes mu_ itself, so it must be called without it. The assembler is moved out under the lock
    // and the file work is done outside it. A Finish that fails turns kDone into kFailed, so
    // success is reported only for a file that was really completed.
    auto finish = [&](Result r, Phase phase) {
        Disconnect();
        std::unique_ptr<RecordAssembler> a;
        {
            vantor::LockGuard lock(mu_);
            a = std::move(assembler_);
        }
        if (r == Result::kDone && !a->Finish()) {
            Fail(a->error());
            r = Result::kFailed;
            phase = Phase::kFailed;
        } else if (r != Result::kDone) {
            a->Abandon();
        }
        SetPhase(phase, on_progress);
        return r;
    };

    int failed_attempts = 0;
    int resumes = 0;
    uint64_t received_before = 0;
    for (;;) {
        {
            vantor::LockGuard lock(mu_);
            if (cancelled_) {
                // Released by hand because finish locks mu_ again.
                lock.unlock();
                return finish(Result::kCancelled, Phase::kCancelled);
            }
            error_.clear();
        }
        SetPhase(Phase::kConnecting, on_progress);
        bool fatal = false;
        bool sent = false;
        if (Connect(&fatal)) {
            uint64_t offset = 0;
            {
                vantor::LockGuard lock(mu_);
                offset = assembler_->resume_offset();
            }
            sent = DownloadLibrary::Ask(request_, instance_, offset);
            if (!sent) {
                Fail("the device could not be asked for " + request_.file_name);
            }
        }
        if (sent) {
            SetPhase(Phase::kReceiving, on_progress);
            switch (WaitForData(on_progress)) {
                case WaitEnd::kComplete:
                    // Must come before finish, which destroys the instance this request is sent
                    // through.
                    DownloadLibrary::StopAsking(request_, instance_);
                    return finish(Result::kDone, Phase::kDone);
                case WaitEnd::kFailed:
                    return finish(Result::kFailed, Phase::kFailed);
                case WaitEnd::kCancelled:
                    return finish(Result::kCancelled, Phase::kCancelled);
                case WaitEnd::kLost:
                    Fail("the connection to " + request_.Label() + " was lost");
                    break;
            }
        }
        // The old instance is closed before BeginResume prepares the assembler for the next one.
        // This also covers a failed Connect or Ask.
        Disconnect();
        if (fatal) {
            return finish(Result::kFailed, Phase::kFailed);
        }
        uint64_t received_now;
        {
            vantor::LockGuard lock(mu_);
            received_now = assembler_->received_bytes();
            assembler_->BeginResume();
            progress_.resumes = ++resumes;
        }
        // Progress is measured across attempts: one that raised the total sets the count to 0, any
        // other adds 1. With the default limit of 5, five attempts in a row without new data end
        // the job, however many good ones came before.
        failed_attempts = received_now > received_before ? 0 : failed_attempts + 1;
        received_before = received_now;
        if (failed_attempts >= limits_.max_failed_attempts || resumes > limits_.max_resumes) {
            return finish(Result::kFailed, Phase::kFailed);
        }
        SetPhase(Phase::kWaiting, on_progress);
        vantor::LockGuard lock(mu_);
        // The pause grows with the count: 0 ms after an attempt that brought data, then 500, 1000,
        // 1500 and 2000 ms with the defaults. Cancel ends it early, and the check at the top of
        // the loop then finishes the job.
        cv_.wait_for(lock, std::chrono::milliseconds(limits_.retry_pause_ms * failed_attempts),
                     [this] { return cancelled_; });
    }
}

}  // namespace pellion
