/*
 * Derives the JPEG's name from the bitmap's path, then decodes the bitmap and encodes it again
 * under that name, with an empty string reporting failure.
 */
#include "SnapshotCopy.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace vantor::client {

std::string SnapshotCopy::CopyPath(const std::string& bmp_path) {
    constexpr std::string_view kBmp = ".bmp";
    // The match is case-sensitive and needs a name before the suffix: "a/x.bmp" gives "a/x.jpg",
    // but "x.BMP" gives "x.BMP.jpg".
    if (bmp_path.size() > kBmp.size() &&
        bmp_path.compare(bmp_path.size() - kBmp.size(), kBmp.size(), kBmp) == 0) {
        return bmp_path.substr(0, bmp_path.size() - kBmp.size()) + ".jpg";
    }
    return bmp_path + ".jpg";
}

std::string SnapshotCopy::Write(const std::string& bmp_path) {
    // The player's file, read as the format it was written in, whatever its content claims.
    QImageReader reader(QString::fromStdString(bmp_path), "bmp");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return std::string();
    }
    const std::string copy = CopyPath(bmp_path);
    const QString target = QString::fromStdString(copy);
    if (!picture.convertToFormat(QImage::Format_RGB888).save(target, "JPEG", kJpegQuality)) {
        // After a failed save an earlier copy of that name is gone too.
        QFile::remove(target);
        return std::string();
    }
    return copy;
}

}  // namespace vantor::client
