// events.txt may be cut short by a kill or edited by hand: any bytes must load without harm,
// stay within the bound, and every entry read must write and read back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/alarms/EventFeedStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::client::DeviceEvent;
    using vantor::client::EventFeedStore;
    // Line by line, as the store reads its file.
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        DeviceEvent e;
        if (EventFeedStore::ParseLine(text.substr(start, end - start), &e)) {
            std::string line = EventFeedStore::FormatLine(e);
            line.pop_back();  // the line end
            DeviceEvent back;
            if (!EventFeedStore::ParseLine(line, &back) || back.time_ms != e.time_ms ||
                back.kind != e.kind || back.alarm_code != e.alarm_code || back.count != e.count ||
                back.device_id != e.device_id || back.device_name != e.device_name ||
                back.photo_path != e.photo_path) {
                std::abort();
            }
        }
        start = end + 1;
    }
    // The whole file through Load, with a small bound.
    char path[] = "/tmp/fuzz_event_feed_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    EventFeedStore store(path, 8);
    if (!store.Load() || store.events().size() > 8) {
        unlink(path);
        std::abort();
    }
    unlink(path);
    return 0;
}
