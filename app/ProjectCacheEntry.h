#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QFileInfo;

namespace App {

class ImageCache;

// One project file known to the home screen's list.
class ProjectCacheEntry
{
public:
    // The key: MD5 of the project file's absolute path.
    QString key;
    QString filename;
    QString path;
    QDateTime created;
    QDateTime opened;
    QDateTime modified;
    bool hidden = false;

    bool operator==(const ProjectCacheEntry &other) const { return key == other.key && path == other.path; }
    bool operator!=(const ProjectCacheEntry &other) const { return !(*this == other); }

    QJsonObject toJson() const;
    // created and modified come from the file system; they stay invalid when the file is gone.
    static ProjectCacheEntry fromJson(const QJsonObject &json);
    // Reads created and modified from the file system again, as fromJson does.
    void readFileDates();
    // The entry of a project open in the program; its thumbnail replaces the cached one.
    static ProjectCacheEntry fromProject(const QString &key, const QString &filePath, const QString &name,
                                         const QPixmap &thumbnail, ImageCache *imageCache);
    // The entry of a file found by the folder scan; runs off the GUI thread.
    static ProjectCacheEntry fromFile(const QString &key, const QFileInfo &file,
                                      const std::function<QImage(const QString &)> &readThumbnail,
                                      ImageCache *imageCache);
};

// size scaled to fit into bound, keeping its aspect ratio; every side truncated toward zero.
QSize fitThumbnailSize(const QSize &size, const QSize &bound);

} // namespace App
