// Where alarm photos and thumbnails go and how they are named.
//
// Layout: <root>/YYYYMMDD/<device folder>/CCCC_YYYYMMDD_hhmmss_<ms>.jpg for an alarm photo
// (alarm code, local time of arrival, milliseconds not padded) and 0000.jpg for the
// thumbnail. The day folder is the day the picture arrives, so a photo after midnight is
// found under the new day. A second photo with the same name gets "_1", "_2", ... before
// ".jpg": neither picture is lost.
//
// Thread: any (no state).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vantor::client {

class AlarmPhotoFiles {
  public:
    // Same-name photos kept apart; a burst beyond this is dropped rather than overwriting.
    static constexpr int kMaxSameName = 100;

    // <root>/YYYYMMDD/<device ID through MediaRules::SafeFolderName>
    static std::string DayFolder(std::string_view root, std::string_view device_id,
                                 const std::tm& local);
    // "CCCC_YYYYMMDD_hhmmss_<ms>" (without ".jpg").
    static std::string PhotoStem(int alarm_code, const std::tm& local, int milliseconds);
    static constexpr std::string_view kThumbnailName = "0000.jpg";

    // Writes data as <folder>/<stem>.jpg, or the first free <stem>_<n>.jpg; creates the
    // folder. The path written, or "" when nothing could be written. The name appears with
    // the whole picture behind it: a kill during the write leaves no empty or cut file.
    static std::string WriteNewPhoto(const std::string& folder, const std::string& stem,
                                     std::string_view data);

    // Whether data is a whole JPEG picture: its start-of-image mark first and its
    // end-of-image mark last (zero bytes after it are padding). A device that answers a
    // snapshot with an error text, a cut picture or garbage must not leave a ".jpg" that no
    // viewer opens.
    static bool IsWholeJpeg(std::string_view data);
};

}  // namespace vantor::client
