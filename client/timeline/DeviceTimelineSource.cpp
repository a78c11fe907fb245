/*
 * Turns each request for a row and day into one batch of timeline items. A request waits in its
 * row's queue until Pump starts a search for it; Finish then merges what the collector gathered
 * with the client's own files, has the bar lengths estimated and delivers the batch to the cache.
 * Finish also posts the next Pump, so a row works through its queue one day at a time while
 * different rows can search side by side. A serial number ties each completion or timeout to its
 * search. A repeating timer looks after the days that were answered while a device was offline.
 */
#include "DeviceTimelineSource.h"

#include <QFileInfo>
#include <ctime>

#include "RangeCache.h"
#include "RecordLengths.h"
#include "TimelineItem.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/MediaSettings.h"
#include "client/messages/MessageFolderWalk.h"
#include "client/messages/RecordSearchCollector.h"
#include "client/messages/RecordSearchLibrary.h"

namespace vantor::client {

namespace {

// Reads the date at noon rather than at midnight: on a day of 23 or 25 hours, twelve hours after
// its start is still the same date.
CalendarDate DateOf(int64_t day_start_ms) {
    const std::time_t t = static_cast<std::time_t>(day_start_ms / 1000 + 12 * 3600);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Local time of a file's "YYYYMMDD" and "hhmmss" name parts, in ms; -1 when they do not parse.
int64_t LocalMs(const std::string& date, const std::string& time, int milliseconds) {
    if (date.size() != 8 || time.size() != 6) {
        return -1;
    }
    std::tm tm{};
    // std::stoi throws when a part does not begin with a number, so a name of the right length but
    // the wrong content also ends in -1.
    try {
        tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
        tm.tm_mon = std::stoi(date.substr(4, 2)) - 1;
        tm.tm_mday = std::stoi(date.substr(6, 2));
        tm.tm_hour = std::stoi(time.substr(0, 2));
        tm.tm_min = std::stoi(time.substr(2, 2));
        tm.tm_sec = std::stoi(time.substr(4, 2));
    } catch (...) {
        return -1;
    }
    // -1 lets mktime work out whether daylight saving applied on that date; the 0 left by tm{}
    // would claim standard time and shift summer files by an hour.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm)) * 1000 + milliseconds;
}

}  // namespace

DeviceTimelineSource::DeviceTimelineSource(AppContext& app, QObject* context)
    : app_(app), context_(context) {
    online_check_.setInterval(kOnlineCheckMs);
    QObject::connect(&online_check_, &QTimer::timeout, context_, [this] { CheckOnline(); });
    online_check_.start();
}

void DeviceTimelineSource::CheckOnline() {
    if (cache_ == nullptr || offline_days_.empty()) {
        return;
    }
    bool forgot = false;
    // The return value decides what leaves the list: a row without a device goes, a device still
    // out of reach stays for the next tick, and a reachable one goes once its day is forgotten in
    // the cache.
    std::erase_if(offline_days_, [&](const std::pair<int, int64_t>& d) {
        CCDevInfo* dev = device(d.first);
        if (dev == nullptr || !RecordSearchLibrary::Get().Reachable(*dev)) {
            return dev == nullptr;
        }
        cache_->Forget(d.first, d.second);
        forgot = true;
        return true;
    });
    // Called once after the whole pass, however many days were forgotten.
    if (forgot && on_stale) {
        on_stale();
    }
}

DeviceTimelineSource::~DeviceTimelineSource() {
    CloseAll();
}

// Row numbers index devices_, so everything keyed by row is emptied before the devices change.
// serial_ keeps counting, so a completion already posted finds no search with its serial, even if
// the same row has started a new one.
void DeviceTimelineSource::CloseAll() {
    for (auto& [row, s] : running_) {
        s.collector->Close();
    }
    running_.clear();
    queued_.clear();
    offline_days_.clear();
}

void DeviceTimelineSource::SetDevices(std::vector<CCDevInfo*> devices, RangeCache* cache) {
    CloseAll();
    devices_ = std::move(devices);
    cache_ = cache;
}

CCDevInfo* DeviceTimelineSource::device(int row) const {
    return row >= 0 && static_cast<size_t>(row) < devices_.size() ? devices_[row] : nullptr;
}

void DeviceTimelineSource::Ask(int row, int64_t day_start_ms) {
    if (device(row) == nullptr) {
        return;
    }
    queued_[row].push_back(day_start_ms);
    // Started from the event loop: the cache is inside Ensure now.
    QTimer::singleShot(0, context_, [this, row] { Pump(row); });
}

void DeviceTimelineSource::LocalItems(int row, int64_t day, std::vector<TimelineItem>* out) const {
    CCDevInfo* dev = device(row);
    const std::string id = FieldText(dev->identity.device_id);
    const CalendarDate date = DateOf(day);
    const DateRange range{date, date};
    struct Root {
        std::string folder;
        ResultKind kind;
        TimelineKind as;
    };
    const Root roots[] = {
        {DataPaths::Join(MediaSettings::Get().rec_path, "RecordFiles"), ResultKind::kLocalRecording,
         TimelineKind::kRecording},
        {DataPaths::SettingFolder(app_.settings.alarm_path, app_.data_folder, kDefaultAlarmFolder),
         ResultKind::kAlarmPhoto, TimelineKind::kAlarm},
        {DataPaths::SettingFolder(app_.settings.pic_path, app_.data_folder, kDefaultPictureFolder),
         ResultKind::kSnapshot, TimelineKind::kPhoto},
    };
    for (const Root& root : roots) {
        for (const LocalResult& r : MessageFolderWalk::Walk(root.folder, range, id, root.kind)) {
            const int64_t at = LocalMs(r.date, r.time, r.milliseconds);
            if (at < 0) {
                continue;
            }
            TimelineItem item;
            item.kind = root.as;
            item.start_ms = at;
            item.name = r.path;
            item.local = true;
            item.alarm_code = r.alarm_code;
            if (root.as == TimelineKind::kRecording) {
                const qint64 bytes = QFileInfo(QString::fromStdString(r.path)).size();
                item.size_bytes = static_cast<uint32_t>(std::clamp<qint64>(bytes, 0, UINT32_MAX));
                // RecordLengths cuts a bar at the next start in its channel; a number shared with
                // the device's recordings would let the two lists cut each other.
                item.channel = -1;  // apart from the device's own recordings
            }
            out->push_back(std::move(item));
        }
    }
}

void DeviceTimelineSource::Pump(int row) {
    // Several Pump calls can be posted for one row. One that finds a search running can simply
    // return, because Finish posts another.
    if (running_.count(row) != 0 || queued_[row].empty() || cache_ == nullptr) {
        return;
    }
    CCDevInfo* dev = device(row);
    const int64_t day = queued_[row].front();
    queued_[row].pop_front();
    Search& s = running_[row];
    s.day = day;
    s.serial = ++serial_;
    const uint64_t serial = s.serial;
    QObject* context = context_;
    s.collector = RecordSearchCollector::Create([this, context, row, serial] {
        // A library thread, under the collector's lock: only post.
        QMetaObject::invokeMethod(
            context, [this, row, serial] { Finish(row, serial); }, Qt::QueuedConnection);
    });
    RecordSearchLibrary& lib = RecordSearchLibrary::Get();
    const bool reachable = lib.Reachable(*dev);
    const std::vector<int> sources = reachable ? lib.Sources(*dev) : std::vector<int>{};
    // The collector is set up before the first Send, since an answer may arrive on a library
    // thread from then on.
    s.collector->Begin(sources);
    int sent = 0;
    const CalendarDate date = DateOf(day);
    for (int source : sources) {
        sent += lib.Send(*dev, source, DateRange{date, date}, s.collector->token(source)) ? 1 : 0;
    }
    // With no request out there is no completion to wait for, so the day is finished at once with
    // the local files. Only an unreachable device marks it offline and thereby due for
    // CheckOnline. Finish erases the entry s refers to, so s must not be used after the call.
    if (sent == 0) {
        s.offline = !reachable;
        Finish(row, serial);
        return;
    }
    s.wait = std::make_unique<QTimer>();
    s.wait->setSingleShot(true);
    QObject::connect(s.wait.get(), &QTimer::timeout, context_,
                     [this, row, serial] { Finish(row, serial); });
    s.wait->start(kSearchWaitMs);
}

// Reached from the collector's completion, from the timeout, or directly from Pump. The first to
// arrive removes the running_ entry, and a later one for the same search then fails the serial
// test.
void DeviceTimelineSource::Finish(int row, uint64_t serial) {
    auto it = running_.find(row);
    if (it == running_.end() || it->second.serial != serial) {
        return;  // an earlier search's late completion or its timer
    }
    const int64_t day = it->second.day;
    if (it->second.offline) {
        offline_days_.emplace_back(row, day);
    }
    std::vector<DeviceRecording> list = it->second.collector->Take();
    it->second.collector->Close();
    if (it->second.wait != nullptr) {
        // This may run inside the timer's own timeout: it goes once that has returned.
        it->second.wait->stop();
        it->second.wait.release()->deleteLater();
    }
    // Erased before the next Pump, which would otherwise take the row for busy; day was copied
    // above because it goes with the entry.
    running_.erase(it);

    std::vector<TimelineItem> items;
    items.reserve(list.size());
    for (const DeviceRecording& r : list) {
        TimelineItem item;
        item.kind = TimelineKind::kRecording;
        item.start_ms = r.time_s * 1000;
        item.name = r.name;
        item.size_bytes = r.size > 0 ? static_cast<uint32_t>(r.size) : 0;  // as the device says
        item.channel = r.channel;
        item.partition = r.partition;
        items.push_back(std::move(item));
    }
    LocalItems(row, day, &items);
    // Lengths are set before Deliver, which limits and stores them. The 0 selects the default byte
    // rate, for device and local recordings alike.
    RecordLengths::Estimate(&items, 0);
    if (cache_ != nullptr) {
        cache_->Deliver(row, day, std::move(items));
    }
    if (on_data) {
        on_data();
    }
    QTimer::singleShot(0, context_, [this, row] { Pump(row); });
}

}  // namespace vantor::client
