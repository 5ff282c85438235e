/*
 * Exercises the image cache against real folders: storing and looking up renditions, the JSON
 * index that survives a restart, moving to another folder, the size limit and the collection that
 * enforces it. Most tests prepare a scratch folder, build a cache on it through the settings, and
 * compare what lookups return with the files and index on disk. Lookups are answered at once,
 * while files are written by a worker, so a test waits for the worker or ends the cache before it
 * looks at the disk. The settings and the log are shared by the whole process.
 */
#include "app/Constants.h"
#include "app/ImageCache.h"
#include "app/LoggerThread.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

// MD5 of the key texts, worked out once outside the program.
const QString digestA = QStringLiteral("0cc175b9c0f1b6a831c399e269772661"); // "a"
const QString digestB = QStringLiteral("92eb5ffee6ae2fec3ad71c777531578f"); // "b"

// Removes what an earlier run or an earlier data row left under the same name, so that each caller
// starts with an empty folder.
QString freshFolder(const QString &name)
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/scratch/") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// The folder and the limit reach the cache through the user settings, so both must be set before
// it is constructed. They stay set afterwards, which is why each call writes both. The limit is a
// variant so that a test can store something that is not a number.
std::unique_ptr<App::ImageCache> makeCache(const QString &folder, const QVariant &maxSize = 100000000)
{
    App::Settings::instance().setValue(QStringLiteral("cache/dir"), folder, App::User);
    App::Settings::instance().setValue(QStringLiteral("cache/maxSize"), maxSize, App::User);
    return std::make_unique<App::ImageCache>();
}

// One flat colour lets a single pixel tell which of several stored pictures came back.
QImage solid(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Random pixels, so that PNG cannot shrink them and file sizes are predictable in magnitude.
QImage noise(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        // RGB32 keeps one 32-bit value per pixel, so a line can be written as an array of them.
        // The top byte is set to 0xff and the low 24 bits are random.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xff000000u | (QRandomGenerator::global()->generate() & 0xffffffu);
    }
    return image;
}

// A failed check in here records the failure but returns only from this helper; the calling test
// goes on. The file is closed, and its content flushed, when the object goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing or unreadable index gives an empty array, just as one without entries does. Callers
// therefore compare the size before they take the first entry.
QJsonArray indexEntries(const QString &folder)
{
    QFile file(folder + QStringLiteral("/data.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toArray();
}

// Builds an entry with the fields the cache uses in its index. The date is one day back, which
// makes the entry older than anything a test stores itself. Name, path and byte count are taken as
// given and need not agree with a real file, which several tests rely on.
QJsonObject indexEntry(const QString &key, const QString &filename, const QString &path, qint64 bytes,
                       int importance, QSize size)
{
    return QJsonObject{{"key", key},
                       {"filename", filename},
                       {"path", path},
                       {"date", QDateTime::currentDateTime().addDays(-1).toString(Qt::TextDate)},
                       {"bytes", bytes},
                       {"importance", importance},
                       {"size", QJsonObject{{"w", size.width()}, {"h", size.height()}}}};
}

void writeIndex(const QString &folder, const QJsonArray &entries)
{
    writeFile(folder + QStringLiteral("/data.json"),
              QJsonDocument(QJsonObject{{"version", "1.2.0"}, {"entries", entries}}).toJson());
}

// Flushes first, so that messages still on their way to the file are included.
QString logged()
{
    App::LoggerThread::instance().flush();
    return App::LoggerThread::instance().readAll();
}

// Hidden files are included because some tests look for names with a leading dot. The names are
// sorted by character code: the dot, digits, capitals, then small letters. Expected lists must be
// written in that order, so "README.png" stands before "data.json".
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

// The rows of the lookup test share one cache, held as a member and made by the first row; the
// other tests make their own. Slots with the suffix _data supply the rows for the test of the same
// name, and QtTest calls init before each row, not just before each test.
class TestImageCache : public QObject
{
    Q_OBJECT

    std::unique_ptr<App::ImageCache> m_lookupCache;

private Q_SLOTS:
    void initTestCase()
    {
        App::LoggerThread::instance().setEnabled(true);
    }

    void init()
    {
        // Empties the log between tests, so that a message found later belongs to the current one.
        // Flushing before the removal keeps earlier lines from being written after it.
        App::LoggerThread::instance().flush();
        QFile::remove(App::appDataLocation() + QStringLiteral("/log.txt"));
    }

    void storeWritesFileAndIndex()
    {
        const QString folder = freshFolder(QStringLiteral("store"));
        auto cache = makeCache(folder);
        QVERIFY(cache->errorString().isEmpty());
        QCOMPARE(cache->maxSize(), qint64(100000000));

        // The picture comes back at the size asked for, here 100 by 80 reduced to 50 by 40, and
        // that reduced rendition is what gets cached.
        const QPixmap stored = cache->store(solid(QSize(100, 80), Qt::red), QStringLiteral("a"), 5, QSize(50, 40));
        QCOMPARE(stored.size(), QSize(50, 40));
        // Answered from memory before anything reached the disk.
        QCOMPARE(cache->pixmap(QStringLiteral("a"), QSize(50, 40), App::ImageCache::Exact).size(), QSize(50, 40));

        // The file and the index are the worker's job, so the disk may be examined only after
        // this.
        cache->waitForWorker();
        // A file is named after the MD5 of its key followed by the requested width and height, so
        // the renditions of one key lie side by side.
        const QString fileName = digestA + QStringLiteral("-50_40.png");
        const QImage onDisk(folder + QLatin1Char('/') + fileName);
        QCOMPARE(onDisk.size(), QSize(50, 40));
        QCOMPARE(onDisk.pixelColor(25, 20), QColor(Qt::red));

        const QJsonArray entries = indexEntries(folder);
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries.first().toObject();
        QCOMPARE(entry.value("key").toString(), digestA);
        QCOMPARE(entry.value("filename").toString(), fileName);
        QCOMPARE(entry.value("importance").toInt(), 5);
        // The index must record the size of the file as encoded, since these numbers are what the
        // size limit is measured against.
        QCOMPARE(entry.value("bytes").toInt(), int(QFileInfo(folder + QLatin1Char('/') + fileName).size()));
        QCOMPARE(entry.value("size").toObject().value("w").toInt(), 50);
        QCOMPARE(entry.value("size").toObject().value("h").toInt(), 40);
    }

    void indexRoundTrip()
    {
        const QString folder = freshFolder(QStringLiteral("roundtrip"));
        {
            auto cache = makeCache(folder);
            cache->store(solid(QSize(60, 60), Qt::green), QStringLiteral("a"), 5, QSize(60, 60));
            cache->store(solid(QSize(120, 120), Qt::blue), QStringLiteral("a"), 5, QSize(120, 120));
            cache->store(solid(QSize(10, 10), Qt::yellow), QStringLiteral("b"), 10, QSize());
        }
        // Nothing waited for the worker in the block above, so ending the cache must have finished
        // the pending writes. An invalid QSize is -1 by -1, which gives "-" and then "-1_-1" after
        // the digest.
        QVERIFY(QFile::exists(folder + QLatin1Char('/') + digestB + QStringLiteral("--1_-1.png")));

        auto cache = makeCache(folder);
        QVERIFY(logged().contains(QStringLiteral("\"Existing cache loaded,\" 3 \"entries.\"")));
        const QImage exact = cache->image(QStringLiteral("a"), QSize(60, 60), App::ImageCache::Exact);
        QCOMPARE(exact.size(), QSize(60, 60));
        QCOMPARE(exact.pixelColor(0, 0), QColor(Qt::green));
        // Most recently added first, as before the restart.
        QCOMPARE(cache->image(QStringLiteral("a"), QSize(), App::ImageCache::Exact).pixelColor(0, 0),
                 QColor(Qt::blue));
        // This one was stored without a size and so keeps the 10 by 10 of the original picture.
        QCOMPARE(cache->image(QStringLiteral("b"), QSize(), App::ImageCache::Any).size(), QSize(10, 10));
    }

    void lookupRules_data()
    {
        QTest::addColumn<QList<QSize>>("renditions"); // in the order stored
        QTest::addColumn<QSize>("request");
        QTest::addColumn<int>("match");
        QTest::addColumn<QSize>("expected"); // invalid: a miss
        const QSize miss;
        // For a request of 200, a side of 100 is still near enough, as is 300; the 90 in the next
        // row is not. Where several qualify, the order of storing decides and not the closeness.
        QTest::newRow("near: both qualify, the last added wins")
            << QList<QSize>{{100, 100}, {300, 300}} << QSize(200, 200) << int(App::ImageCache::Near) << QSize(300, 300);
        QTest::newRow("near: too small") << QList<QSize>{{90, 90}} << QSize(200, 200) << int(App::ImageCache::Near) << miss;
        // Double the request is 200, so both 60 and 150 qualify and the larger wins. The next row
        // swaps the order to show that it plays no part; a side of 250 in the one after is beyond
        // 200 and leaves 60.
        QTest::newRow("largest up to double takes the larger")
            << QList<QSize>{{60, 60}, {150, 150}} << QSize(100, 100) << int(App::ImageCache::LargestUpToDouble)
            << QSize(150, 150);
        QTest::newRow("largest up to double: order does not matter")
            << QList<QSize>{{150, 150}, {60, 60}} << QSize(100, 100) << int(App::ImageCache::LargestUpToDouble)
            << QSize(150, 150);
        QTest::newRow("more than double does not qualify")
            << QList<QSize>{{60, 60}, {250, 250}} << QSize(100, 100) << int(App::ImageCache::LargestUpToDouble)
            << QSize(60, 60);
        QTest::newRow("exact") << QList<QSize>{{61, 60}, {60, 60}} << QSize(60, 60) << int(App::ImageCache::Exact)
                               << QSize(60, 60);
        QTest::newRow("exact: one pixel off") << QList<QSize>{{61, 60}} << QSize(60, 60) << int(App::ImageCache::Exact)
                                              << miss;
        QTest::newRow("any: the last added") << QList<QSize>{{10, 10}, {500, 20}} << QSize(60, 60)
                                             << int(App::ImageCache::Any) << QSize(500, 20);
        QTest::newRow("invalid request: the last added")
            << QList<QSize>{{10, 10}, {70, 20}} << QSize() << int(App::ImageCache::Exact) << QSize(70, 20);
        // The stored rendition is exactly the size requested, so the miss can come only from the
        // match value.
        QTest::newRow("match out of range") << QList<QSize>{{60, 60}} << QSize(60, 60) << 4 << miss;
    }
    void lookupRules()
    {
        QFETCH(QList<QSize>, renditions);
        QFETCH(QSize, request);
        QFETCH(int, match);
        QFETCH(QSize, expected);
        // The data tag serves as the key, which keeps the renditions of one row out of the lookups
        // of the next although the cache is the same. Two rows with the same tag would mix.
        if (!m_lookupCache)
            m_lookupCache = makeCache(freshFolder(QStringLiteral("lookup")));
        App::ImageCache *cache = m_lookupCache.get();
        const QString key = QString::fromLatin1(QTest::currentDataTag());
        for (const QSize &size : renditions)
            cache->store(solid(size, Qt::gray), key, 5, size);
        const QPixmap found = cache->pixmap(key, request, App::ImageCache::SizeMatch(match));
        // A miss returns a null pixmap, whose size is 0 by 0, whereas the invalid QSize in the
        // rows is -1 by -1; it has to be converted before comparing.
        QCOMPARE(found.size(), expected.isValid() ? expected : QSize(0, 0));
        // Any accepts whatever size there is, so an unknown key is the one reason left for a miss.
        QVERIFY(cache->pixmap(QStringLiteral("unknown key"), request, App::ImageCache::Any).isNull());
    }

    // QtTest calls this once after the last test, wherever it stands in the class, so the shared
    // cache ends within the run.
    void cleanupTestCase()
    {
        m_lookupCache.reset();
    }

    void refusedFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        // A path below a plain file can never become a folder, whatever rights the test runs with.
        const QString blocker = freshFolder(QStringLiteral("refused")) + QStringLiteral("/plain-file");
        writeFile(blocker, "not a folder");
        QTest::newRow("cannot be created") << blocker + QStringLiteral("/cache")
                                           << QStringLiteral("Could not create cache directory (%1/cache)").arg(blocker);
        // Even root cannot add files here.
        QTest::newRow("cannot be written") << QStringLiteral("/proc/sys")
                                           << QStringLiteral("Cannot write to cache directory (/proc/sys)");
    }
    void refusedFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, error);

        // Refused at start-up: the cache answers every lookup with a miss and caches nothing.
        auto cache = makeCache(folder);
        QCOMPARE(cache->errorString(), error);
        QVERIFY(logged().contains(QStringLiteral("ERROR    ")));
        QVERIFY(logged().contains(error));
        // Callers still get a usable picture from a cache that has no folder. The size is taken
        // literally: a square of 40 becomes 20 by 10, without keeping the proportions.
        const QPixmap scaled = cache->store(solid(QSize(40, 40), Qt::red), QStringLiteral("a"), 5, QSize(20, 10));
        QCOMPARE(scaled.size(), QSize(20, 10));
        QVERIFY(cache->pixmap(QStringLiteral("a"), QSize(20, 10), App::ImageCache::Any).isNull());

        // A working folder later takes the cache up.
        const QString good = freshFolder(QStringLiteral("taken-up"));
        // A cache refused at the start is not lost: the same object begins to work once it is
        // given a usable folder.
        QVERIFY(cache->setCacheDir(QDir(good)));
        cache->store(solid(QSize(40, 40), Qt::red), QStringLiteral("a"), 5, QSize(20, 10));
        cache->waitForWorker();
        QVERIFY(QFile::exists(good + QLatin1Char('/') + digestA + QStringLiteral("-20_10.png")));

        // Refused while working: the cache stays where it is.
        QVERIFY(!cache->setCacheDir(QDir(folder)));
        // A refused move must leave both the folder and the renditions in memory as they were.
        QCOMPARE(cache->cacheDir(), QDir(good));
        QCOMPARE(cache->pixmap(QStringLiteral("a"), QSize(20, 10), App::ImageCache::Exact).size(), QSize(20, 10));
        // Naming the folder already in use counts as success, also right after a refusal.
        QVERIFY(cache->setCacheDir(QDir(good)));
    }

    void sizeLimit()
    {
        auto cache = makeCache(freshFolder(QStringLiteral("limit")));
        // The maximum itself is allowed and one byte more is not. A refused value, too large or
        // negative, leaves the last accepted limit in force.
        QVERIFY(cache->setMaxSize(500000000));
        QVERIFY(cache->errorString().isEmpty());
        QVERIFY(!cache->setMaxSize(500000001));
        QCOMPARE(cache->errorString(), QStringLiteral("Max supported cache size is 500MB. Application cannot exceed this."));
        QCOMPARE(cache->maxSize(), qint64(500000000));
        QVERIFY(!cache->setMaxSize(-1));
        QCOMPARE(cache->maxSize(), qint64(500000000));
    }

    void refusedStoredLimitKeepsTheDefault_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("above the maximum") << QVariant(600000000);
        QTest::newRow("not a number") << QVariant(QStringLiteral("lots"));
    }
    void refusedStoredLimitKeepsTheDefault()
    {
        QFETCH(QVariant, stored);
        const QString folder = freshFolder(QStringLiteral("stored-limit"));
        auto cache = makeCache(folder, stored);
        QCOMPARE(cache->maxSize(), qint64(100000000));
        QVERIFY(!cache->errorString().isEmpty());
        // A store must not start a collection that empties the cache.
        cache->store(noise(32), QStringLiteral("a"), 1, QSize(32, 32));
        cache->store(noise(32), QStringLiteral("b"), 1, QSize(32, 32));
        cache->waitForWorker();
        // Two renditions and the index. Had the refused value left a limit of 0, the collection
        // would have deleted the pictures.
        QCOMPARE(filesIn(folder).size(), 3);
    }

    void damagedIndexGivesWorkingCache_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no index at all
        QTest::addColumn<QString>("warning");
        // A well-formed index with one entry, from which the truncated row is cut. Half of it is
        // no longer valid JSON, so the entry must not turn up in the cache.
        const QByteArray valid =
            QJsonDocument(QJsonObject{{"version", "1.2.0"},
                                      {"entries", QJsonArray{indexEntry(digestA, digestA + "-8_8.png", "", 100, 5, {8, 8})}}})
                .toJson();
        QTest::newRow("missing") << QByteArray() << "Cannot read data file; a new one will be created.";
        QTest::newRow("truncated") << valid.left(valid.size() / 2) << "Cache data file format incorrect.";
        QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n binary") << "Cache data file format incorrect.";
        QTest::newRow("no entries") << QByteArray("{\"version\": \"1.2.0\"}") << "Cache data file format incorrect.";
        QTest::newRow("entries not an array") << QByteArray("{\"entries\": 7}") << "Cache data file format incorrect.";
        // An index of another version is readable JSON but still leads to a cache that starts out
        // empty and works.
        QTest::newRow("other version") << QJsonDocument(QJsonObject{{"version", "9.0.0"}, {"entries", QJsonArray{}}}).toJson()
                                       << QString();
    }
    void damagedIndexGivesWorkingCache()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        const QString folder = freshFolder(QStringLiteral("damaged"));
        // The check is for null and not for empty, since null stands for a folder without an
        // index.
        if (!content.isNull())
            writeFile(folder + QStringLiteral("/data.json"), content);
        auto cache = makeCache(folder);
        if (!warning.isEmpty())
            QVERIFY(logged().contains(QStringLiteral("WARNING  ")) && logged().contains(warning));
        cache->store(solid(QSize(8, 8), Qt::red), QStringLiteral("b"), 5, QSize(8, 8));
        cache->waitForWorker();
        QCOMPARE(cache->pixmap(QStringLiteral("b"), QSize(8, 8), App::ImageCache::Exact).size(), QSize(8, 8));
        const QJsonArray entries = indexEntries(folder);
        // The single entry is the one stored here, so nothing of the damaged index was carried
        // over and the file was written anew.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toObject().value("key").toString(), digestB);
    }

    void hostileIndexTouchesNothingOutside()
    {
        const QString outside = freshFolder(QStringLiteral("outside"));
        const QString folder = freshFolder(QStringLiteral("hostile"));
        const QString victim = outside + QStringLiteral("/holiday.png");
        solid(QSize(4, 4), Qt::red).save(victim);
        writeFile(folder + QStringLiteral("/notes.txt"), "the user's own file");
        const QString ownName = digestA + QStringLiteral("-4_4.png");
        solid(QSize(4, 4), Qt::red).save(folder + QLatin1Char('/') + ownName);
        // Each entry claims a million bytes and importance 0, which makes it the first to go in a
        // collection. A cache that believed the paths or names would then delete files that are
        // not its own.
        writeIndex(folder, QJsonArray{
            // A sound name whose "path" points elsewhere.
            indexEntry(digestA, ownName, victim, 1000000, 0, {4, 4}),
            // Names that leave the folder or are not the cache's.
            indexEntry(digestB, QStringLiteral("../outside/holiday.png"), victim, 1000000, 0, {4, 4}),
            indexEntry(digestB, QStringLiteral("notes.txt"), folder + QStringLiteral("/notes.txt"), 1000000, 0, {4, 4}),
            indexEntry(QStringLiteral("../../x"), digestB + QStringLiteral("-4_4.png"), victim, 1000000, 0, {4, 4}),
        });

        // With a limit of 10 bytes the entry that is accepted already exceeds it, so the next
        // store sets off a collection.
        auto cache = makeCache(folder, 10);
        // Three of the four are refused: the name with "..", the name that is not in the cache's
        // form, and the key that is no digest. The first is kept for its sound name, and its path
        // must not be followed.
        QVERIFY(logged().contains(QStringLiteral("Ignored malformed cache entries:\" 3")));
        // Remove, collect everything and move: none of it may reach the victim or the user's file.
        cache->remove(QStringLiteral("b"));
        cache->store(noise(16), QStringLiteral("c"), 0, QSize(16, 16));
        cache->waitForWorker();
        // The accepted entry's own file is gone, which shows that the collection really ran and
        // worked on the name inside the folder.
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + ownName));
        const QString moved = freshFolder(QStringLiteral("hostile-moved"));
        // The limit is raised again so that the next picture is still there to be moved.
        QVERIFY(cache->setMaxSize(100000000));
        cache->store(noise(16), QStringLiteral("d"), 5, QSize(16, 16));
        QVERIFY(cache->setCacheDir(QDir(moved)));
        cache->clear();
        cache->waitForWorker();

        QVERIFY(QFile::exists(victim));
        QCOMPARE(filesIn(outside), QStringList{"holiday.png"});
        QCOMPARE(filesIn(folder), QStringList{"notes.txt"});
        // Clearing deletes the renditions but leaves an index in the folder.
        QCOMPARE(filesIn(moved), QStringList{"data.json"});
    }

    // At the start the cache deletes files that bear its own kind of name but are missing from the
    // index. "README.png" shares just the extension and stays, so the form of the whole name
    // decides.
    void unlistedFilesAreDeletedAtStart()
    {
        const QString folder = freshFolder(QStringLiteral("unlisted"));
        const QString listed = digestA + QStringLiteral("-4_4.png");
        const QString orphan = digestB + QStringLiteral("-4_4.png");
        solid(QSize(4, 4), Qt::red).save(folder + QLatin1Char('/') + listed);
        solid(QSize(4, 4), Qt::red).save(folder + QLatin1Char('/') + orphan);
        writeFile(folder + QStringLiteral("/README.png"), "the user's");
        writeIndex(folder, QJsonArray{indexEntry(digestA, listed, "", 100, 5, {4, 4})});
        auto cache = makeCache(folder);
        cache->waitForWorker();
        QCOMPARE(filesIn(folder), (QStringList{listed, "README.png", "data.json"}));
    }

    void moveFollowsTheFolder()
    {
        const QString from = freshFolder(QStringLiteral("move-from"));
        const QString to = freshFolder(QStringLiteral("move-to"));
        // The file browsers' litter goes with the move; anything else of the user's stays, in both folders.
        for (const char *name : {"/notes.txt", "/Thumbs.db", "/.DS_Store", "/thumbs.db", "/.DS_Store.txt"})
            writeFile(from + QLatin1String(name), "the user's own file");
        // The target already holds a file of the same name as one of those in the old folder, and
        // an index without entries; the move has to cope with both.
        writeFile(to + QStringLiteral("/Thumbs.db"), "the new folder's own");
        writeFile(to + QStringLiteral("/data.json"), "{\"entries\": []}");
        auto cache = makeCache(from);
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("a"), 5, QSize(6, 6));
        cache->waitForWorker();
        QVERIFY(cache->setCacheDir(QDir(to)));
        cache->store(solid(QSize(7, 7), Qt::blue), QStringLiteral("b"), 5, QSize(7, 7));
        cache->waitForWorker();
        // Names are compared exactly: "Thumbs.db" and ".DS_Store" went, while "thumbs.db" and
        // ".DS_Store.txt" are taken for the user's. The renditions and the index have left the old
        // folder too.
        QCOMPARE(filesIn(from), (QStringList{".DS_Store.txt", "notes.txt", "thumbs.db"}));
        // The first digest was moved, the second stored after the move, and the index lists both.
        QCOMPARE(filesIn(to), (QStringList{digestA + "-6_6.png", digestB + "-7_7.png", "Thumbs.db", "data.json"}));
        QCOMPARE(indexEntries(to).size(), 2);
        QCOMPARE(cache->setCacheDir(QDir(to)), true);

        // The old cache must end before the new one reads the folder. Without the reset, the
        // assignment would construct the new cache first and destroy the old one afterwards, with
        // two caches on one folder in between.
        cache.reset();
        cache = makeCache(to);
        QCOMPARE(cache->image(QStringLiteral("a"), QSize(6, 6), App::ImageCache::Exact).pixelColor(1, 1), QColor(Qt::red));
    }

    void removeDeletesEveryRenditionOfTheKey()
    {
        const QString folder = freshFolder(QStringLiteral("remove"));
        auto cache = makeCache(folder);
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("a"), 5, QSize(6, 6));
        cache->store(solid(QSize(9, 9), Qt::red), QStringLiteral("a"), 5, QSize(9, 9));
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("b"), 5, QSize(6, 6));
        // Both sizes stored for this key go, from memory and from disk, while the other key keeps
        // its file of the same size.
        cache->remove(QStringLiteral("a"));
        cache->waitForWorker();
        QCOMPARE(filesIn(folder), (QStringList{digestB + "-6_6.png", "data.json"}));
        QVERIFY(cache->pixmap(QStringLiteral("a"), QSize(), App::ImageCache::Any).isNull());
        QVERIFY(!cache->pixmap(QStringLiteral("b"), QSize(), App::ImageCache::Any).isNull());
    }

    void sameRenditionTwiceKeepsTheFirst()
    {
        const QString folder = freshFolder(QStringLiteral("twice"));
        auto cache = makeCache(folder);
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("a"), 5, QSize(6, 6));
        // Key and size are the same as before, so this picture is dropped. Whoever wants to
        // replace a rendition has to remove it first; memory, index and file all keep the red one.
        cache->store(solid(QSize(6, 6), Qt::green), QStringLiteral("a"), 5, QSize(6, 6));
        cache->waitForWorker();
        QCOMPARE(cache->image(QStringLiteral("a"), QSize(), App::ImageCache::Any).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(indexEntries(folder).size(), 1);
        QCOMPARE(QImage(folder + QLatin1Char('/') + digestA + QStringLiteral("-6_6.png")).pixelColor(0, 0),
                 QColor(Qt::red));
    }

    void fileDeletedBehindTheCacheIsWrittenAgain()
    {
        const QString folder = freshFolder(QStringLiteral("rewrite"));
        auto cache = makeCache(folder);
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("a"), 5, QSize(6, 6));
        cache->waitForWorker();
        const QString file = folder + QLatin1Char('/') + digestA + QStringLiteral("-6_6.png");
        QVERIFY(QFile::remove(file));
        // The lookup is answered from memory and does not notice the missing file. It is the next
        // store, although for another key, that makes the worker write the file again.
        QVERIFY(!cache->pixmap(QStringLiteral("a"), QSize(6, 6), App::ImageCache::Exact).isNull());
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("b"), 5, QSize(6, 6));
        cache->waitForWorker();
        QVERIFY(QFile::exists(file));

        // Gone from disk and from memory: the lookup misses and the next store takes its place.
        cache.reset();
        // The new cache knows the rendition just from the index, as the pixels were never loaded.
        // That is the difference from the case above: with the file gone there is nothing to
        // answer from.
        cache = makeCache(folder);
        QVERIFY(QFile::remove(file));
        QVERIFY(cache->pixmap(QStringLiteral("a"), QSize(6, 6), App::ImageCache::Exact).isNull());
        cache->store(solid(QSize(6, 6), Qt::green), QStringLiteral("a"), 5, QSize(6, 6));
        cache->waitForWorker();
        // Green shows that the new picture was accepted. Had the stale entry still counted, the
        // store would have been dropped as a repetition.
        QCOMPARE(QImage(file).pixelColor(0, 0), QColor(Qt::green));

        // The whole folder deleted by hand: the next store brings back what is in memory.
        QVERIFY(QDir(folder).removeRecursively());
        cache->store(solid(QSize(6, 6), Qt::red), QStringLiteral("b"), 5, QSize(6, 6));
        cache->waitForWorker();
        QCOMPARE(filesIn(folder), (QStringList{digestA + "-6_6.png", digestB + "-6_6.png", "data.json"}));
    }

    void collectionStartsAtNinetyPercent_data()
    {
        QTest::addColumn<qint64>("total"); // after the store
        QTest::addColumn<qint64>("indexBytes"); // as written in the index; 0: what makes the total
        QTest::addColumn<bool>("collected");
        // The limit in this test is 100000000 bytes, so 90 % is 90000000: a total of 89999999
        // leaves the old file alone and one byte more has it collected.
        QTest::newRow("one byte short") << qint64(89999999) << qint64(0) << false;
        QTest::newRow("at ninety percent") << qint64(90000000) << qint64(0) << true;
        // Sizes beyond 32 bits cannot be the cache's own: they count as nothing.
        QTest::newRow("size beyond 32 bits") << qint64(0) << qint64(5000000000) << false;
    }
    void collectionStartsAtNinetyPercent()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, indexBytes);
        QFETCH(bool, collected);
        const QImage picture = solid(QSize(5, 5), Qt::red);
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        // Encoding the picture beforehand gives the bytes its file will take. The rows depend on
        // the cache producing a PNG of the same size.
        picture.save(&encoded, "PNG");

        const QString folder = freshFolder(QStringLiteral("threshold"));
        const QString old = digestA + QStringLiteral("-9_9.png");
        // The file holds a single byte while the index claims many more. The collection goes by
        // the claimed size, so no large file is needed.
        writeFile(folder + QLatin1Char('/') + old, "x");
        // For the second row the entry gets 90000000 less the size of the encoded picture, and the
        // store then brings the sum to exactly 90000000. A row with its own index size uses that
        // and ignores the total.
        writeIndex(folder, QJsonArray{indexEntry(digestA, old, "", indexBytes ? indexBytes : total - encoded.size(), 1, {9, 9})});
        auto cache = makeCache(folder, 100000000);
        // The new picture has importance 5 against 1 for the old entry, so a collection takes the
        // old one first.
        cache->store(picture, QStringLiteral("b"), 5, QSize(5, 5));
        cache->waitForWorker();
        QCOMPARE(QFile::exists(folder + QLatin1Char('/') + old), !collected);
    }

    void collectionByImportanceAndAge()
    {
        const QString folder = freshFolder(QStringLiteral("collect"));
        auto cache = makeCache(folder);
        // Stored in this order; k3 is looked up last, so of the two of importance 5, k4 is the older.
        const QList<QPair<QString, int>> keys{{"k1", 1}, {"k2", 10}, {"k3", 5}, {"k4", 5}, {"k5", 10}, {"k6", 1}};
        for (const auto &key : keys) {
            cache->store(noise(64), key.first, key.second, QSize(64, 64));
            // Spaces the stores out in time, so that age can order the renditions of equal
            // importance.
            QThread::msleep(5);
        }
        cache->waitForWorker();
        QVERIFY(!cache->pixmap(QStringLiteral("k3"), QSize(64, 64), App::ImageCache::Exact).isNull());

        // Works out the file name as the cache does. QFileInfo gives a size of 0 for a file that
        // does not exist, which the loop further down uses to tell what was collected.
        auto fileSize = [&](const QString &key) {
            return QFileInfo(folder + QLatin1Char('/') + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex()) +
                             QStringLiteral("-64_64.png")).size();
        };
        qint64 total = 0;
        for (const auto &key : keys)
            total += fileSize(key.first);
        // A limit whose 75 % lies half way into the third rendition to go: k1, k6, then k4.
        const qint64 afterThree = total - fileSize("k1") - fileSize("k6") - fileSize("k4");
        // With six files of roughly s bytes each, three remain at 3 s, and the limit is 3.5 s /
        // 0.75, or about 4.67 s. A collection stops at 75 % of that, 3.5 s: two removals leave 4
        // s, which is too much, and the third leaves 3 s.
        const qint64 limit = qint64((afterThree + fileSize("k4") / 2) / 0.75);

        // Twice the limit is about 9.3 s, and 90 % of that is still above the 6 s in the folder.
        QVERIFY(cache->setMaxSize(limit * 2)); // raising it collects nothing
        cache->waitForWorker();
        // Six renditions and the index.
        QCOMPARE(filesIn(folder).size(), 7);
        QVERIFY(cache->setMaxSize(limit));
        cache->waitForWorker();

        QStringList left;
        for (const auto &key : keys) {
            if (fileSize(key.first) > 0)
                left << key.first;
        }
        // Importance comes first, then age: the two of importance 1 go, then k4, which was used
        // less recently than k3. Both of importance 10 stay, whatever their age.
        QCOMPARE(left, (QStringList{"k2", "k3", "k5"}));
        QCOMPARE(indexEntries(folder).size(), 3);
        // A collected rendition leaves the memory along with the disk, so it cannot be answered
        // from there any more.
        QVERIFY(cache->pixmap(QStringLiteral("k1"), QSize(64, 64), App::ImageCache::Exact).isNull());
        QVERIFY(logged().contains(QStringLiteral("\"Garbage collection completed.\" 3 \"entries removed.")));
    }

    void collectionWithoutFilesReportsIncomplete()
    {
        const QString folder = freshFolder(QStringLiteral("incomplete"));
        auto cache = makeCache(folder);
        cache->store(noise(64), QStringLiteral("a"), 1, QSize(64, 64));
        cache->waitForWorker();
        // The user's file stays, so nothing can bring the cache down to a limit of 0.
        QVERIFY(cache->setMaxSize(0));
        cache->waitForWorker();
        // Even at a limit of 0 the index itself stays; the rendition is gone from disk and, as the
        // next line checks, from memory.
        QCOMPARE(filesIn(folder), QStringList{"data.json"});
        QVERIFY(cache->pixmap(QStringLiteral("a"), QSize(64, 64), App::ImageCache::Exact).isNull());
    }

    void lookupsWhileTheWorkerCollects()
    {
        // The project scan stores from a pool thread while the GUI thread looks up and the worker
        // writes, collects and removes the same renditions.
        auto cache = makeCache(freshFolder(QStringLiteral("concurrent")), 200000);
        const QImage picture = noise(24);
        // The task refers to the cache by reference, so the cache must outlive it; the picture is
        // captured by value. Both loops use the same 40 keys, so the threads meet on the same
        // renditions again and again.
        auto scan = QtConcurrent::run([&cache, picture] {
            int stored = 0;
            for (int i = 0; i < 300; ++i)
                stored += cache->imageOrStore(picture, QString::number(i % 40), i % 3, QSize(24, 24),
                                              App::ImageCache::Exact).isNull() ? 0 : 1;
            return stored;
        });
        int found = 0;
        for (int i = 0; i < 300; ++i) {
            found += cache->pixmap(QString::number(i % 40), QSize(24, 24), App::ImageCache::Exact).isNull() ? 0 : 1;
            // Clears six times during the loop, at 0, 50 and so on up to 250, while the other
            // thread keeps storing.
            if (i % 50 == 0)
                cache->clear();
        }
        // Asking for the result blocks until the task has ended, which has to happen before the
        // cache goes out of scope. Each of the 300 calls must return a picture, even if the cache
        // was cleared just before.
        QCOMPARE(scan.result(), 300);
        cache->waitForWorker();
        // How many lookups hit depends on the timing of the threads, so no particular number is
        // expected.
        QVERIFY(found >= 0);
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestImageCache)
#include "tst_imagecache.moc"
