// Finds a device's alarm photos, snapshots and local recordings in their folder trees.
//
// Layout: <root>/YYYYMMDD/<device folder>/<file>. Only names the writers produce are taken:
// date folders of exactly eight digits naming a real date, the device's folder (its ID
// through the writers' safe-name rule, or the plain ID a recorder of local files uses,
// letter case ignored), and files named as the kind's writer names them. Everything else in
// those folders (other names, links, devices, sub-folders) is passed over, so a file put
// there by hand or by another program can neither show up as a result nor lead the walk out
// of the tree.
//
// Thread: any (no state). Blocking: reads the folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MessageResult.h"

namespace vantor::client {

class MessageFolderWalk {
  public:
    // Bounds against a folder stuffed with files: what one walk lists at most.
    static constexpr size_t kMaxResults = 100000;

    // Results of kind in the range, ordered by the date and time in their names (oldest
    // first). kind: kAlarmPhoto (every alarm code the client stores), kSnapshot or
    // kLocalRecording.
    static std::vector<LocalResult> Walk(const std::string& root, const DateRange& range,
                                         std::string_view device_id, ResultKind kind);

    // The date of a date-folder name, or nothing when it is not eight digits of a real date.
    static std::optional<CalendarDate> ParseDateFolder(std::string_view name);
    // Whether a folder name is the device's folder.
    static bool IsDeviceFolder(std::string_view name, std::string_view device_id);
    // The result a file name stands for (path left empty), or nothing when the kind's writer
    // would not have named a file so.
    static std::optional<LocalResult> ParseFileName(std::string_view name, ResultKind kind);
    // The alarm codes whose photos the client stores.
    static bool IsStoredAlarmCode(int code);
};

}  // namespace vantor::client
