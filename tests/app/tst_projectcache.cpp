/*
 * Drives App::ProjectCache with real project files and checks its three results: the entry list,
 * the index file on disk and the thumbnails in the image cache. A change is handed to a worker and
 * answered by cacheUpdated, so a test waits for that signal or for waitUntilIdle() before it
 * looks. init() deletes the index and the scanned home folder before each test, while the image
 * cache lives on through the run. Tests therefore use different file names, whose paths give
 * different thumbnail keys.
 */
#include "app/ImageCache.h"
#include "app/ProjectCache.h"
#include "project/Project.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

App::ProjectCacheWorker::FileReaders projectCacheReaders()
{
    App::ProjectCacheWorker::FileReaders readers;
    readers.isCompatibleFile = &Project::Project::isCompatibleFile;
    readers.readThumbnail = &Project::Project::readThumbnail;
    return readers;
}

// A real project file with a thumbnail of the given size.
QString projectCacheWriteProject(const QString &path, const QSize &thumbnailSize)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Project::Project project(QSize(200, 100));
    QImage thumbnail(thumbnailSize, QImage::Format_ARGB32);
    thumbnail.fill(Qt::red);
    project.setThumbnail(QPixmap::fromImage(thumbnail));
    // QVERIFY cannot be used here, as it returns without a value and this function has to return a
    // path.
    if (!project.save(path, QVariantMap()))
        qFatal("cannot write project fixture");
    // Entries are found by comparing paths as text, so callers get the absolute form.
    return QFileInfo(path).absoluteFilePath();
}

// The result points into the caller's list: it is valid only while that list lives unchanged, so
// keep the list in a variable and do not pass a temporary. Gives nullptr when no entry has the
// path.
const App::ProjectCacheEntry *projectCacheFind(const QList<App::ProjectCacheEntry> &entries, const QString &path)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).path == path)
            return &entries.at(i);
    }
    return nullptr;
}

} // namespace

class ProjectCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fitThumbnailSize_data();
    void fitThumbnailSize();
    void upsertKeepsHiddenAndStoresThumbnail();
    void thumbnailWrittenLaterKeepsThePlace();
    void unknownKeyChangesNothing();
    void scanFindsNewProjects();
    void malformedIndex_data();
    void malformedIndex();

private:
    // Created by the first init() and handed to each ProjectCache. The tests read thumbnails back
    // through it, under the key that ProjectCache derives from the path.
    std::shared_ptr<App::ImageCache> m_imageCache;
};

void ProjectCacheTest::init()
{
    // An index left by the test before would add its entries to the counts checked here.
    QFile::remove(App::ProjectCache::filePath());
    // The scan test puts its projects below this folder, so HOME must point into the test root and
    // not at the home of whoever runs the tests.
    qputenv("HOME", QFile::encodeName(TestSupport::testRoot() + QStringLiteral("/home")));
    QDir(TestSupport::testRoot() + QStringLiteral("/home")).removeRecursively();
    if (!m_imageCache)
        m_imageCache = std::make_shared<App::ImageCache>();
}

void ProjectCacheTest::fitThumbnailSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("fitted");
    // The box is 400 x 267 and the tighter side decides. For 1200 x 1800 that is the height: 1200
    // * 267 / 1800 = 178. For 4000 x 3000 it is the height again: 4000 * 267 / 3000 = 356.
    QTest::newRow("portrait") << QSize(1200, 1800) << QSize(178, 267);
    // The width decides: 1200 * 400 / 1800 = 266.67, cut to 266 and not rounded up. The thumbnail
    // lookups below ask for 400 x 266 for this reason.
    QTest::newRow("landscape 3:2") << QSize(1800, 1200) << QSize(400, 266);
    QTest::newRow("16:9") << QSize(1920, 1080) << QSize(400, 225);
    QTest::newRow("4:3") << QSize(4000, 3000) << QSize(356, 267);
    QTest::newRow("square") << QSize(500, 500) << QSize(267, 267);
    // A size with a zero side gives the invalid QSize(), so no scale is worked out from it.
    QTest::newRow("empty") << QSize(0, 10) << QSize();
}

void ProjectCacheTest::fitThumbnailSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, fitted);
    QCOMPARE(App::fitThumbnailSize(size, QSize(400, 267)), fitted);
}

void ProjectCacheTest::upsertKeepsHiddenAndStoresThumbnail()
{
    // The thumbnail inside this file is red, the one passed to upsert() is blue. The blue pixel
    // checked below thus proves that the passed picture was stored, not the one in the file.
    const QString path = projectCacheWriteProject(TestSupport::testRoot() + QStringLiteral("/work/Poster.brelvo"), QSize(1800, 1200));
    App::ProjectCache cache(projectCacheReaders(), m_imageCache);
    QSignalSpy updated(&cache, &App::ProjectCache::cacheUpdated);
    QPixmap thumbnail(1800, 1200);
    thumbnail.fill(Qt::blue);
    cache.upsert(path, QStringLiteral("Poster"), thumbnail);
    const QString key = App::ProjectCache::keyForPath(path);
    // wait() counts only a signal that arrives during the call. That works because the worker's
    // answer is queued for this thread and delivered once wait() runs the event loop.
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QCOMPARE(cache.entries().size(), 1);
    QCOMPARE(cache.entries().first().key, key);
    QCOMPARE(cache.entries().first().filename, QStringLiteral("Poster"));
    QVERIFY(cache.entries().first().modified.isValid());
    const QImage cached = m_imageCache->image(App::ProjectCache::thumbnailKey(key), QSize(400, 266), App::ImageCache::Exact);
    QCOMPARE(cached.size(), QSize(400, 266));
    QCOMPARE(cached.pixelColor(10, 10), QColor(Qt::blue));

    cache.setHidden(key, true);
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QVERIFY(cache.entries().first().hidden);
    // The same path again must update the one entry, neither adding a second nor resetting the
    // hidden flag.
    cache.upsert(path, QStringLiteral("Poster"), thumbnail);
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QCOMPARE(cache.entries().size(), 1);
    QVERIFY(cache.entries().first().hidden);
    // Saved again without a thumbnail, the file's card shows none, not the one of the save before.
    cache.upsert(path, QStringLiteral("Poster"), QPixmap());
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QVERIFY(m_imageCache->image(App::ProjectCache::thumbnailKey(key), QSize(400, 266), App::ImageCache::Any).isNull());

    // A removed entry whose file still exists comes back with the next write; one whose file is
    // gone stays away.
    cache.remove(key);
    // The removal shows at once, before the worker has answered; its answer then brings the entry
    // back, since the file still exists.
    QVERIFY(cache.isEmpty());
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QCOMPARE(cache.entries().size(), 1);
    // The file has to be gone first: removeDeletedProjects() drops the entry because of that.
    QVERIFY(QFile::remove(path));
    cache.removeDeletedProjects();
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QVERIFY(cache.isEmpty());
    QVERIFY(cache.stopAndWait(TestLimits::waitMs()));
}

// A thumbnail written into the file after its save shows on the card, and the entry stays where it was
// in the list: opened when it was, still hidden.
void ProjectCacheTest::thumbnailWrittenLaterKeepsThePlace()
{
    const QString path = projectCacheWriteProject(TestSupport::testRoot() + QStringLiteral("/work/Late.brelvo"), QSize(300, 200));
    App::ProjectCache cache(projectCacheReaders(), m_imageCache);
    QSignalSpy updated(&cache, &App::ProjectCache::cacheUpdated);
    // Saved without a picture, so the green found at the end can only come from
    // thumbnailWritten(); the file itself holds a red one.
    cache.upsert(path, QStringLiteral("Late"), QPixmap());
    QVERIFY(updated.wait(TestLimits::waitMs()));
    const QString key = App::ProjectCache::keyForPath(path);
    // A day back, so an entry stamped with the present time would not match. Whole seconds, so the
    // comparison still holds if milliseconds are lost in the index.
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 86400);
    // Each is handed over from the table as the index last gave it: one after the other.
    cache.setOpened(key, opened);
    BRELVO_TRY_COMPARE(cache.entries().first().opened, opened);
    cache.setHidden(key, true);
    BRELVO_TRY_VERIFY(cache.entries().first().hidden);
    QCOMPARE(cache.entries().first().opened, opened);

    QPixmap thumbnail(300, 200);
    thumbnail.fill(Qt::green);
    cache.thumbnailWritten(path, QStringLiteral("Late"), thumbnail);
    // The file's index as the worker wrote it.
    QVERIFY(cache.waitUntilIdle(TestLimits::waitMs()));
    // Read again from disk, so the checks cover what was stored and not just what this object
    // remembers. Loading before the worker is idle could pick up the index from before the write.
    cache.load();
    QCOMPARE(cache.entries().size(), 1);
    QCOMPARE(cache.entries().first().opened, opened);
    QVERIFY(cache.entries().first().hidden);
    // 300 x 200 is also 3:2 and smaller than the box, yet it is found at 400 x 266: small
    // thumbnails are scaled up.
    const QImage cached = m_imageCache->image(App::ProjectCache::thumbnailKey(key), QSize(400, 266), App::ImageCache::Exact);
    QCOMPARE(cached.pixelColor(10, 10), QColor(Qt::green));
    QVERIFY(cache.stopAndWait(TestLimits::waitMs()));
}

void ProjectCacheTest::unknownKeyChangesNothing()
{
    App::ProjectCache cache(projectCacheReaders(), m_imageCache);
    QSignalSpy updated(&cache, &App::ProjectCache::cacheUpdated);
    cache.setOpened(App::ProjectCache::keyForPath(QStringLiteral("/nowhere.brelvo")), QDateTime::currentDateTime());
    cache.setHidden(QStringLiteral("0123"), true);
    // A write asked for would have been written, and its answer queued, before the worker is idle.
    QVERIFY(cache.waitUntilIdle(TestLimits::waitMs()));
    // A signal still in the queue would not be counted, and the zero below would then prove
    // nothing.
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(updated.count(), 0);
    // init() deleted the index, so its mere existence would show that something was written.
    QVERIFY(!QFile::exists(App::ProjectCache::filePath()));
}

void ProjectCacheTest::scanFindsNewProjects()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/home");
    // The name shown for this file is "summer": it is cut at the first dot, not at the last one.
    const QString found = projectCacheWriteProject(home + QStringLiteral("/jobs/summer.final.brelvo"), QSize(40, 30));
    // Lies in a folder whose name starts with a dot, which the scan leaves out.
    projectCacheWriteProject(home + QStringLiteral("/.hidden/secret.brelvo"), QSize(40, 30));
    QDir().mkpath(home + QStringLiteral("/jobs"));
    // Has the right extension but not the content of a project. The count of one below covers both
    // this file and the hidden one.
    QFile notProject(home + QStringLiteral("/jobs/notes.brelvo"));
    QVERIFY(notProject.open(QIODevice::WriteOnly));
    notProject.write("plain text");
    notProject.close();

    App::ProjectCache cache(projectCacheReaders(), m_imageCache);
    QSignalSpy updated(&cache, &App::ProjectCache::cacheUpdated);
    cache.scanForNewProjects();
    QVERIFY(updated.wait(TestLimits::waitMs()));
    const QList<App::ProjectCacheEntry> entries = cache.entries();
    QCOMPARE(entries.size(), 1);
    const App::ProjectCacheEntry *entry = projectCacheFind(entries, found);
    QVERIFY(entry);
    QCOMPARE(entry->filename, QStringLiteral("summer"));
    QVERIFY(!entry->hidden);
    // 40 x 30 is 4:3, so the height decides: 40 * 267 / 30 = 356.
    QVERIFY(!m_imageCache->image(App::ProjectCache::thumbnailKey(entry->key), QSize(356, 267), App::ImageCache::Exact).isNull());

    // Nothing new: nothing written.
    updated.clear();
    cache.scanForNewProjects();
    // There is no signal to wait for when nothing changes, hence the wait for an idle worker.
    QVERIFY(cache.waitUntilIdle(TestLimits::waitMs()));
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(updated.count(), 0);
    QVERIFY(cache.stopAndWait(TestLimits::waitMs()));
}

void ProjectCacheTest::malformedIndex_data()
{
    QTest::addColumn<QByteArray>("content");
    // Three kinds of damage: text that does not parse, valid JSON that is no object, and an object
    // without the entries. Each has to be taken as an empty index.
    QTest::newRow("not json") << QByteArray("{ broken");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("no entries") << QByteArray(R"({"version": "1.2.0"})");
}

void ProjectCacheTest::malformedIndex()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(QFileInfo(App::ProjectCache::filePath()).absolutePath());
    QFile file(App::ProjectCache::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    App::ProjectCache cache(projectCacheReaders(), m_imageCache);
    QVERIFY(cache.isEmpty());
    // The next write replaces the damaged index with a whole one.
    const QString path = projectCacheWriteProject(TestSupport::testRoot() + QStringLiteral("/work/Mend.brelvo"), QSize(40, 30));
    QSignalSpy updated(&cache, &App::ProjectCache::cacheUpdated);
    cache.upsert(path, QStringLiteral("Mend"), QPixmap());
    QVERIFY(updated.wait(TestLimits::waitMs()));
    QCOMPARE(cache.entries().size(), 1);
    QFile index(App::ProjectCache::filePath());
    QVERIFY(index.open(QIODevice::ReadOnly));
    // Text that does not parse, or is not an object, gives an empty object here, so this one check
    // fails for any of the damaged forms.
    QVERIFY(QJsonDocument::fromJson(index.readAll()).object().contains(QStringLiteral("entries")));
    QVERIFY(cache.stopAndWait(TestLimits::waitMs()));
}

// QPixmap needs a GUI application, so a QCoreApplication would not do.
BRELVO_TEST_MAIN_WITH(QApplication, ProjectCacheTest)
#include "tst_projectcache.moc"
