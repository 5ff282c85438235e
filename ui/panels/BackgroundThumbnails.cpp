#include "ui/panels/BackgroundThumbnails.h"

#include "app/ImageCache.h"
#include "project/StoppableDecode.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtMath>

namespace {

// The side of the square a thumbnail is read into, at ratio 1.
constexpr int backgroundThumbnailSourceSide = 60;
constexpr int backgroundThumbnailImportance = 5;
constexpr int backgroundThumbnailScaledImportance = 1;
// Thumbnails read kept in memory beside the image cache.
constexpr int backgroundThumbnailsRemembered = 256;

} // namespace

BackgroundThumbnails *BackgroundThumbnails::instance()
{
    static QPointer<BackgroundThumbnails> thumbnails;
    if (!thumbnails) {
        thumbnails = new BackgroundThumbnails;
        // The reading thread is the application's to end: it goes with it.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            thumbnails->setParent(application);
            QObject::connect(application, &QCoreApplication::aboutToQuit, thumbnails, &BackgroundThumbnails::stop);
        }
    }
    return thumbnails;
}

BackgroundThumbnails::BackgroundThumbnails()
    : m_reader(std::make_unique<QThreadPool>())
    , m_read(backgroundThumbnailsRemembered)
{
    // One picture decoded at a time: a large one takes gigabytes while it is decoded.
    m_reader->setMaxThreadCount(1);
}

BackgroundThumbnails::~BackgroundThumbnails()
{
    stop();
}

QPixmap BackgroundThumbnails::thumbnail(const QString &key, const QSize &size, qreal ratio, Fitting fitting, const Read &read)
{
    const QSize deviceSize = (QSizeF(size) * ratio).toSize();
    QImage image = kept(key, deviceSize);
    // One kept for a screen of a lower ratio would be drawn blurred: a sharper one is read, and the one
    // kept shows meanwhile.
    if (image.isNull() || (image.width() < deviceSize.width() && image.height() < deviceSize.height())) {
        if (!m_unreadable.contains(key))
            startReading(key, qCeil(backgroundThumbnailSourceSide * ratio), read);
        if (image.isNull())
            return QPixmap();
    }
    const bool fits = fitting == Fitting::OneSideMatches
                          ? image.width() == deviceSize.width() || image.height() == deviceSize.height()
                          : (image.width() == deviceSize.width() && image.height() <= deviceSize.height())
                                || (image.height() == deviceSize.height() && image.width() <= deviceSize.width());
    if (!fits) {
        image = image.scaled(deviceSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared()) {
            cache->storeImage(image, key,
                              fitting == Fitting::OneSideMatches ? backgroundThumbnailScaledImportance
                                                                 : backgroundThumbnailImportance,
                              image.size());
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QImage BackgroundThumbnails::kept(const QString &key, const QSize &deviceSize) const
{
    const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared();
    const QImage cached = cache ? cache->image(key, deviceSize, App::ImageCache::LargestUpToDouble) : QImage();
    if (!cached.isNull())
        return cached;
    const QImage *read = m_read.object(key);
    return read ? *read : QImage();
}

void BackgroundThumbnails::startReading(const QString &key, int side, const Read &read)
{
    if (m_stopped || m_reading.contains(key))
        return;
    m_reading.insert(key);
    // Taken in on the window's thread. This object waits for its reading thread before it goes, so the
    // call lands on it, or is dropped with it.
    m_reader->start([this, key, side, read] {
        const QImage image = Project::StoppableDecode::stopped() ? QImage() : read(side);
        QMetaObject::invokeMethod(this, [this, key, image] { keep(key, image); }, Qt::QueuedConnection);
    });
}

void BackgroundThumbnails::keep(const QString &key, const QImage &image)
{
    m_reading.remove(key);
    if (m_stopped)
        return;
    if (image.isNull()) {
        m_unreadable.insert(key);
    } else {
        m_read.insert(key, new QImage(image));
        if (const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared())
            cache->storeImage(image, key, backgroundThumbnailImportance, image.size());
    }
    emit ready(key);
}

void BackgroundThumbnails::stop()
{
    m_stopped = true;
    m_reader->clear();
    // The read under way ends at its next read of its file.
    Project::StoppableDecode::stopAll();
    m_reader->waitForDone();
}
