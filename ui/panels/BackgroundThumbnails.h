#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

// The thumbnails of pictures that rows show (the layer list's, the contents panel's, the export tab's
// content rows and the variation selector's), kept in the application's image cache under the keys the
// rows give (ItemThumbnail::cacheKey). A picture is decoded whole to make one, which takes seconds for a
// large one, so a thumbnail not kept yet is read on a thread of this object's own, never on the window's:
// the row is given none at first, is told by `ready` once the thumbnail is kept, and asks again. A key
// stands for one state of a picture's file, so a thumbnail that comes after its row went on to another
// picture is not the one the row asks for then. GUI thread.
class BackgroundThumbnails : public QObject
{
    Q_OBJECT

public:
    // Reads the picture fitted into a square of `side` pixels; a null image when it cannot be read. Runs
    // on the reading thread: it must hold what it reads (the asset, a path), never a document object.
    using Read = std::function<QImage(int side)>;

    // How a kept thumbnail is fitted to the size asked for.
    enum class Fitting {
        // Taken as it is once one of its sides matches, the other reaching past the box if it does (a
        // wide picture shows its middle); a copy scaled to fit is kept with importance 1.
        OneSideMatches,
        // Taken as it is once one side matches and the other lies within; a copy scaled to fit is kept
        // with the importance of the thumbnail read.
        WithinTheBox,
    };

    static BackgroundThumbnails *instance();
    ~BackgroundThumbnails() override;

    // The kept thumbnail of the key for `size` logical pixels in the device pixels of the ratio, marked
    // with it: the largest kept up to twice that size, scaled to fit by the fitting when none fits. Null
    // while one is read (`ready` follows), and for a picture that could not be read.
    QPixmap thumbnail(const QString &key, const QSize &size, qreal ratio, Fitting fitting, const Read &read);
    // Drops the reads not begun, lets the one under way end at its next read of its file, and returns once
    // it has: the program is ending. No read starts after.
    void stop();

signals:
    // The thumbnail of the key is kept, or its picture found unreadable.
    void ready(const QString &key);

private:
    BackgroundThumbnails();
    void startReading(const QString &key, int side, const Read &read);
    void keep(const QString &key, const QImage &image);
    QImage kept(const QString &key, const QSize &deviceSize) const;

    std::unique_ptr<QThreadPool> m_reader;
    QSet<QString> m_reading;
    QSet<QString> m_unreadable;
    // What was read, also where the application keeps no image cache (a tool, a test of one widget).
    QCache<QString, QImage> m_read;
    bool m_stopped = false;
};
