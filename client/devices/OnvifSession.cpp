#include "OnvifSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "OnvifLibrary.h"
#include "client/core/TextField.h"
#include "darvel_records.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

constexpr int kEventConnecting = 0;
constexpr int kEventRefused = 1;
constexpr int kEventLost = 9;
constexpr int kEventNoAnswer = 10;
constexpr int kEventOnline = 100;
constexpr int kCommandTimeoutMs = 8000;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsVideoCodec(const std::string& encoding) {
    return encoding == "H264" || encoding == "H265" || encoding == "HEVC";
}

}  // namespace

OnvifSession::OnvifSession(const DeviceConnectInfo& info) {
    options_.host = FieldText(info.host);
    options_.port = info.port != 0 ? info.port : 80;
    options_.user = FieldText(info.user);
    options_.password = FieldText(info.password);
    options_.timeout_ms = kCommandTimeoutMs;
    worker_ = std::thread([this] { WorkerLoop(); });
}

OnvifSession::~OnvifSession() {
    Silence();
    Shutdown();
}

void OnvifSession::SetCallbacks(const DeviceCallbacks& callbacks) {
    std::unique_lock lock(cb_mu_);
    callbacks_ = callbacks;
}

void OnvifSession::Silence() {
    std::unique_lock lock(cb_mu_);
    live_ = false;
}

void OnvifSession::Shutdown() {
    {
        std::lock_guard lock(q_mu_);
        quit_ = true;
        queue_.clear();
    }
    q_cv_.notify_all();
    {
        std::lock_guard lock(mu_);
        if (reader_) {
            reader_->requestStop();
        }
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    StopReader();
    StopWatcher();
}

void OnvifSession::Queue(std::function<void()> task, bool always) {
    {
        std::lock_guard lock(q_mu_);
        if (quit_ || (!always && queue_.size() >= kMaxQueued)) {
            return;
        }
        queue_.push_back(std::move(task));
    }
    q_cv_.notify_one();
}

void OnvifSession::WorkerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(q_mu_);
            q_cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

// ---- callbacks ----

void OnvifSession::Event(int event) {
    std::shared_lock lock(cb_mu_);
    if (live_ && callbacks_.on_event != nullptr) {
        callbacks_.on_event(event, callbacks_.base_context);
    }
}

void OnvifSession::Param(int type, const char* data, int length) {
    std::shared_lock lock(cb_mu_);
    if (live_ && callbacks_.on_param_data != nullptr) {
        callbacks_.on_param_data(type, data, length, callbacks_.device_context);
    }
}

void OnvifSession::Alarm(int code) {
    std::shared_lock lock(cb_mu_);
    if (live_ && callbacks_.on_alarm != nullptr) {
        callbacks_.on_alarm(code, callbacks_.base_context);
    }
}

void OnvifSession::SetError(const std::string& why) {
    std::lock_guard lock(mu_);
    error_ = why;
}

std::string OnvifSession::lastError() const {
    std::lock_guard lock(mu_);
    return error_;
}

void OnvifSession::streamSize(int* width, int* height) const {
    std::lock_guard lock(mu_);
    *width = reader_ ? reader_->width() : 0;
    *height = reader_ ? reader_->height() : 0;
}

// ---- connection ----

void OnvifSession::Start() {
    Queue([this] { DoConnect(); }, true);
}

void OnvifSession::DoConnect() {
    if (connected_) {
        return;
    }
    Event(kEventConnecting);
    auto client = std::make_unique<onvif::OnvifClient>(options_);
    onvif::OnvifResult r = client->connect();
    std::vector<onvif::MediaProfile> profiles;
    if (r.ok()) {
        r = client->getProfiles(&profiles);
    }
    if (r.ok() && profiles.empty()) {
        r = onvif::OnvifResult::Fail(onvif::OnvifStatus::kNotOffered, "the camera has no profile");
    }
    if (!r.ok()) {
        const std::string why =
            std::string("ONVIF ") + onvif::StatusName(r.status) + ": " + r.message;
        DebugOut("onvif %s:%d: %s\n", options_.host.c_str(), options_.port, why.c_str());
        SetError(why);
        switch (r.status) {
            case onvif::OnvifStatus::kAuthRefused:
                Event(kEventRefused);
                break;
            case onvif::OnvifStatus::kConnectFailed:
            case onvif::OnvifStatus::kTimedOut:
                Event(kEventNoAnswer);
                break;
            default:
                Event(kEventLost);
                break;
        }
        return;
    }
    client_ = std::move(client);
    profiles_ = std::move(profiles);
    presets_.clear();
    imaging_ranges_.reset();
    const onvif::ServiceAddresses& services = client_->services();
    bool ptz_profile = false;
    for (const onvif::MediaProfile& p : profiles_) {
        ptz_profile = ptz_profile || p.ptz;
    }
    offers_ptz_ = !services.ptz.empty() && ptz_profile;
    offers_events_ = !services.events.empty();
    offers_imaging_ = !services.imaging.empty();
    SetError("");
    connected_ = true;
    Event(kEventOnline);
    if (offers_events_) {
        onvif::OnvifClient::Options watch = options_;
        const std::string token = profiles_[static_cast<size_t>(PickProfile(profiles_, 0))].token;
        auto watcher = std::make_unique<onvif::OnvifMotionWatcher>(
            watch, token, [this](const onvif::OnvifMotionWatcher::Motion& m) {
                if (!m.jpeg.empty()) {
                    std::lock_guard lock(mu_);
                    photo_ = m.jpeg;
                    photo_ms_ = SteadyMs();
                }
                Alarm(OnvifLibrary::kMotionAlarm);
            });
        watcher->start();
        std::lock_guard lock(mu_);
        watcher_ = std::move(watcher);
    }
}

void OnvifSession::Stop() {
    connected_ = false;
    {
        std::lock_guard lock(mu_);
        if (reader_) {
            reader_->requestStop();
        }
    }
    // The joins wait for the network: they run on the worker, not the caller's thread.
    Queue(
        [this] {
            StopReader();
            StopWatcher();
            client_.reset();
        },
        true);
}

void OnvifSession::StopReader() {
    std::unique_ptr<RtspReader> reader;
    {
        std::lock_guard lock(mu_);
        reader = std::move(reader_);
    }
    reader.reset();
}

void OnvifSession::StopWatcher() {
    std::unique_ptr<onvif::OnvifMotionWatcher> watcher;
    {
        std::lock_guard lock(mu_);
        watcher = std::move(watcher_);
    }
    if (watcher) {
        watcher->stop();
    }
}

void OnvifSession::Lost(const std::string& why) {
    if (!connected_.exchange(false)) {
        return;  // one report per session
    }
    DebugOut("onvif %s:%d lost: %s\n", options_.host.c_str(), options_.port, why.c_str());
    SetError(why);
    Event(kEventLost);
}

void OnvifSession::CheckPresence(int type) {
    Queue([this, type] {
        if (!connected_ || !client_) {
            return;
        }
        onvif::DeviceInformation info;
        const onvif::OnvifResult r = client_->getDeviceInformation(&info);
        if (!r.ok()) {
            Lost(std::string("ONVIF ") + onvif::StatusName(r.status) + ": " + r.message);
            return;
        }
        static const char kEmpty[4] = {};
        Param(type, kEmpty, sizeof kEmpty);
    });
}

void OnvifSession::Snapshot(int type) {
    Queue([this, type] {
        if (!connected_ || !client_) {
            return;
        }
        std::string jpeg;
        {
            std::lock_guard lock(mu_);
            if (!photo_.empty() && SteadyMs() - photo_ms_ < kFreshPhotoMs) {
                jpeg = std::move(photo_);
                photo_.clear();
            }
        }
        if (jpeg.empty()) {
            const std::string token =
                profiles_[static_cast<size_t>(PickProfile(profiles_, 0))].token;
            const onvif::OnvifResult r = client_->fetchSnapshot(token, &jpeg);
            if (!r.ok()) {
                SetError(std::string("ONVIF snapshot: ") + r.message);
                return;
            }
        }
        Param(type, jpeg.data(), static_cast<int>(jpeg.size()));
    });
}

// ---- imaging ----

std::string OnvifSession::VideoSource() const {
    const int index = PickProfile(profiles_, 0);
    return index >= 0 ? profiles_[static_cast<size_t>(index)].videoSourceToken : std::string();
}

const onvif::ImagingOptions& OnvifSession::ImagingRanges() {
    if (!imaging_ranges_) {
        // A camera without GetOptions (or with a fault for it) takes the common 0-100.
        onvif::ImagingOptions options;
        if (!client_->getImagingOptions(VideoSource(), &options).ok()) {
            options = onvif::ImagingOptions{};
        }
        imaging_ranges_ = options;
    }
    return *imaging_ranges_;
}

void OnvifSession::Imaging(int type) {
    Queue([this, type] {
        if (!connected_ || !client_ || !offers_imaging_) {
            return;
        }
        onvif::ImagingSettings settings;
        const onvif::OnvifResult r = client_->getImagingSettings(VideoSource(), &settings);
        if (!r.ok()) {
            SetError(std::string("ONVIF imaging: ") + r.message);
            return;
        }
        const onvif::ImagingOptions& ranges = ImagingRanges();
        auto to_panel = [](bool has, double v, const onvif::ImagingRange& range) {
            return has ? static_cast<int32_t>(range.fraction(v) * 255.0 + 0.5) : 128;
        };
        DarvelCameraParamsRecord record{};
        record.bright = to_panel(settings.hasBrightness, settings.brightness, ranges.brightness);
        record.contrast = to_panel(settings.hasContrast, settings.contrast, ranges.contrast);
        record.saturation = record.hue = 128;
        Param(type, reinterpret_cast<const char*>(&record), static_cast<int>(sizeof record));
    });
}

void OnvifSession::SetImaging(int control, int value) {
    if (control != 1 && control != 2) {
        return;
    }
    Queue([this, control, value] {
        if (!connected_ || !client_ || !offers_imaging_) {
            return;
        }
        const onvif::ImagingOptions& ranges = ImagingRanges();
        const double f = std::clamp(value, 0, 255) / 255.0;
        const onvif::OnvifResult r =
            control == 1 ? client_->setImagingSettings(VideoSource(), ranges.brightness.value(f),
                                                       std::nullopt)
                         : client_->setImagingSettings(VideoSource(), std::nullopt,
                                                       ranges.contrast.value(f));
        if (!r.ok()) {
            SetError(std::string("ONVIF imaging: ") + r.message);
        }
    });
}

// ---- live video ----

int OnvifSession::PickProfile(const std::vector<onvif::MediaProfile>& profiles, int sub_stream) {
    int best = -1;
    bool best_video = false;
    int64_t best_area = 0;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const onvif::MediaProfile& p = profiles[i];
        const bool video = IsVideoCodec(p.encoding);
        const int64_t area = static_cast<int64_t>(p.width) * p.height;
        bool better = best < 0 || (video && !best_video);
        if (!better && video == best_video) {
            better = sub_stream == 1 ? area < best_area : area > best_area;
        }
        if (better) {
            best = static_cast<int>(i);
            best_video = video;
            best_area = area;
        }
    }
    return best;
}

void OnvifSession::StartStream(int sub_stream, FrameCallback callback, void* user) {
    Queue([this, sub_stream, callback, user] { DoStartStream(sub_stream, callback, user); }, true);
}

void OnvifSession::DoStartStream(int sub_stream, FrameCallback callback, void* user) {
    StopReader();
    if (!connected_ || !client_) {
        return;
    }
    const int index = PickProfile(profiles_, sub_stream);
    std::string uri;
    const onvif::OnvifResult r =
        client_->getStreamUri(profiles_[static_cast<size_t>(index)].token, &uri);
    if (!r.ok()) {
        Lost(std::string("ONVIF stream address: ") + r.message);
        return;
    }
    RtspReader::Options o;
    o.url = RtspReader::WithCredentials(uri, options_.user, options_.password);
    o.tcp = !udp_ || fell_back_;
    o.note = [this](const std::string& note) {
        DebugOut("onvif %s:%d: %s\n", options_.host.c_str(), options_.port, note.c_str());
        fell_back_ = true;
    };
    const uint32_t generation = ++reader_generation_;
    auto reader = std::make_unique<RtspReader>(
        o,
        [this, callback, user](const char* frame, int length) {
            std::shared_lock lock(cb_mu_);
            if (live_ && callback != nullptr) {
                callback(frame, length, user);
            }
        },
        [this, generation](const std::string& why) {
            // From the reader's own thread: the report goes through the worker, which may
            // join the reader.
            Queue(
                [this, generation, why] {
                    if (generation == reader_generation_.load()) {
                        Lost(why);
                    }
                },
                true);
        });
    reader->start();
    std::lock_guard lock(mu_);
    reader_ = std::move(reader);
}

void OnvifSession::StopStream() {
    ++reader_generation_;
    {
        std::lock_guard lock(mu_);
        if (reader_) {
            reader_->requestStop();
        }
    }
    Queue([this] { StopReader(); }, true);
}

// ---- PTZ ----

std::string OnvifSession::PresetName(int index) {
    return "Preset " + std::to_string(index + 1);
}

int OnvifSession::Ptz(int command) {
    if (!connected_ || !offers_ptz_) {
        return 0;
    }
    Queue([this, command] { DoPtz(command); });
    return 1;
}

void OnvifSession::DoPtz(int command) {
    if (!connected_ || !client_) {
        return;
    }
    int index = -1;
    for (size_t i = 0; i < profiles_.size(); ++i) {
        if (profiles_[i].ptz) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        return;
    }
    const std::string& token = profiles_[static_cast<size_t>(index)].token;
    constexpr double s = OnvifLibrary::kPanSpeed;
    onvif::OnvifResult r;
    switch (command) {
        case OnvifLibrary::kUp:
            r = client_->continuousMove(token, 0, s, 0);
            break;
        case OnvifLibrary::kDown:
            r = client_->continuousMove(token, 0, -s, 0);
            break;
        case OnvifLibrary::kLeft:
            r = client_->continuousMove(token, -s, 0, 0);
            break;
        case OnvifLibrary::kRight:
            r = client_->continuousMove(token, s, 0, 0);
            break;
        case OnvifLibrary::kLeftUp:
            r = client_->continuousMove(token, -s, s, 0);
            break;
        case OnvifLibrary::kRightUp:
            r = client_->continuousMove(token, s, s, 0);
            break;
        case OnvifLibrary::kLeftDown:
            r = client_->continuousMove(token, -s, -s, 0);
            break;
        case OnvifLibrary::kRightDown:
            r = client_->continuousMove(token, s, -s, 0);
            break;
        case OnvifLibrary::kUp + 1:
        case OnvifLibrary::kDown + 1:
        case OnvifLibrary::kLeft + 1:
        case OnvifLibrary::kRight + 1:
        case OnvifLibrary::kStopWithoutPlayer:
            r = client_->stop(token);
            break;
        case OnvifLibrary::kCentre:
            r = client_->gotoHome(token);
            break;
        default:
            if (command >= OnvifLibrary::kPresetBase &&
                command < OnvifLibrary::kPresetBase + 2 * OnvifLibrary::kPresetCount) {
                const int preset = (command - OnvifLibrary::kPresetBase) / 2;
                const bool go = (command - OnvifLibrary::kPresetBase) % 2 == 1;
                const std::string name = PresetName(preset);
                r = client_->getPresets(token, &presets_);
                std::string found;
                if (r.ok()) {
                    for (const onvif::PtzPreset& p : presets_) {
                        if (p.name == name) {
                            found = p.token;  // the newest of that name
                        }
                    }
                    if (go && !found.empty()) {
                        r = client_->gotoPreset(token, found);
                    } else if (!go) {
                        std::string made;
                        r = client_->setPreset(token, name, &made);
                    }
                }
            }
            break;
    }
    if (!r.ok()) {
        SetError(std::string("ONVIF PTZ: ") + r.message);
    }
}

}  // namespace vantor::client
