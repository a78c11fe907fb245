// The compact copy of a snapshot: the player writes the picture as an uncompressed .bmp (the
// name the message view and users' scripts look for), about 2.7 MB at 1280x720; beside it the
// same picture goes as a JPEG of the same stem ("..._<ms>.jpg"), which is what a person
// mails or opens on a phone. The BMP stays the snapshot of record; the copy is a convenience,
// so failing to write it loses nothing but the copy.
//
// Thread: any (QImage only, no widgets).
#pragma once

#include <string>

namespace vantor::client {

class SnapshotCopy {
  public:
    static constexpr int kJpegQuality = 90;

    // "<folder>/<stem>.jpg" for "<folder>/<stem>.bmp" (any other name: the name + ".jpg").
    static std::string CopyPath(const std::string& bmp_path);
    // Reads the picture at bmp_path and writes its JPEG copy (replacing one of that name);
    // the copy's path, or empty when the picture does not read or the copy cannot be written
    // (a partial copy is removed).
    static std::string Write(const std::string& bmp_path);
};

}  // namespace vantor::client
