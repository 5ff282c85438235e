/*
 * Exercises the asset manager on real files: importing, refusing pictures the graphics device
 * cannot hold, saving and loading as JSON, relinking missing files, and catching up with outside
 * changes after sleep. Each test makes its own manager and works in a scratch folder that init
 * empties first, with image() supplying small pictures. Two things are shared by the whole
 * process: the device limits, which the tests that set them reset through a scope guard, and the
 * AssetNotifications instance, whose signals are watched with spies created just before the step
 * under test.
 */
#include "app/DeviceLimits.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/AssetObserver.h"
#include "project/AssetRelinkSearch.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <tiffio.h>

// Stands in for the project: the manager reads these two properties for the project folder.
class TestAssetProject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filePath MEMBER filePath)
    Q_PROPERTY(QString lastSavePath MEMBER lastSavePath)

public:
    QString filePath;
    // Stays empty in these tests, so the project folder comes from filePath alone.
    QString lastSavePath;
};

class TestAssetManager : public QObject
{
    Q_OBJECT

private:
    QString m_root;

    // Writes an 8 x 6 picture below the scratch folder, creating folders as needed, and returns
    // its full path. It is not a slot, so QtTest does not run it as a test. A file of that name is
    // overwritten.
    QString image(const QString &relative)
    {
        const QString file = m_root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(file);
        return file;
    }

private Q_SLOTS:
    void init()
    {
        // One folder per test function, emptied before each run. The rows of a data-driven test
        // share the name, so without the removal a later row would find the files of an earlier
        // one.
        m_root = TestSupport::testRoot() + QStringLiteral("/scratch/") + QString::fromLatin1(QTest::currentTestFunction());
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
    }

    void sameFileSameAssetUntilChanged()
    {
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const QString file = image(QStringLiteral("a.png"));
        const Project::AssetItemPtr first = manager->assetForFile(file);
        QCOMPARE(manager->assetForFile(file), first);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // ReadWrite does not truncate, so only the modification time changes and the contents stay
        // the same. Moving it 60 seconds ahead makes the change visible even where file times are
        // coarse.
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        f.close();
        // The new time alone yields a new asset with its own id, although path and pixels are the
        // same.
        QVERIFY(manager->assetForFile(file)->id() != first->id());
    }

    // A picture the graphics device cannot take in one piece is refused at import, naming its size
    // and the device's limit; within the limit, or while no device has said, it is taken.
    void pictureBeyondTheDeviceRefused_data()
    {
        QTest::addColumn<quint64>("largest");
        QTest::addColumn<QString>("refusal");
        // 8 x 6 pixels of three or four bytes: 144 bytes at least, 192 at most.
        QTest::newRow("beyond the device") << quint64(100) << QStringLiteral("\"picture.png\" is 8 x 6 pixels, 1");
        QTest::newRow("within the device") << quint64(4096) << QString();
        QTest::newRow("no device yet") << quint64(0) << QString();
    }
    void pictureBeyondTheDeviceRefused()
    {
        QFETCH(quint64, largest);
        QFETCH(QString, refusal);
        // The limits outlive the test, and a failing QCOMPARE returns at once; the guard forgets
        // the device on that way out too.
        const auto restore = qScopeGuard([] { DeviceLimits::forgetDevice(); });
        // A row's 0 becomes a default DeviceLimits, the state in which no device has said
        // anything. Otherwise the second argument is the limit under test, and the other two are
        // far beyond an 8 x 6 picture.
        DeviceLimits::setDevice(largest > 0 ? DeviceLimits(quint64(1) << 40, largest, QSize(16384, 16384)) : DeviceLimits());
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const QString file = image(QStringLiteral("picture.png"));
        QString told;
        try {
            manager->assetForFile(file);
        } catch (const Project::AssetException &error) {
            told = QString::fromUtf8(error.what());
        }
        if (refusal.isEmpty()) {
            QCOMPARE(told, QString());
            // The count shows whether the import left an asset behind: one when the picture is
            // taken, none when it is refused.
            QCOMPARE(manager->assets().size(), 1);
        } else {
            // The row's text stops after ", 1" because the byte count may be 144 or 192, and both
            // begin with 1. The "100 bytes" here must match the limit in the only row with a
            // refusal.
            QVERIFY2(told.startsWith(refusal) && told.contains(QStringLiteral("more than the 100 bytes the graphics device")),
                     qPrintable(told));
            QCOMPARE(manager->assets().size(), 0);
        }
    }

    // While the graphics device is still being set up, a picture is refused only when it is more than
    // every device holds in one piece, and then as one to try again: once the device is set up, the same
    // picture is taken if the device holds it.
    void pictureWhileTheDeviceIsSetUp()
    {
        const auto restore = qScopeGuard([] { DeviceLimits::forgetDevice(); });
        // 10000 x 9000 RGB, 270000000 bytes decoded: past the 256 MiB every device holds.
        const QString file = m_root + QStringLiteral("/large.tif");
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
        QVERIFY(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 10000);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 9000);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        // Compression keeps the file small on disk, as the rows are identical; the limit is about
        // the decoded size.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
        // One row is 10000 pixels x 3 samples = 30000 bytes, and the same buffer serves for all
        // 9000 rows.
        const QByteArray row(30000, char(90));
        bool written = true;
        // The loop stops at the first row that fails. libtiff takes a non-const buffer, hence the
        // cast.
        for (uint32_t y = 0; written && y < 9000; ++y)
            written = TIFFWriteScanline(tiff, const_cast<char *>(row.constData()), y, 0) == 1;
        // TIFFClose returns nothing, so the directory is written by an explicit call whose failure
        // can be seen.
        written = written && TIFFWriteDirectory(tiff) == 1;
        TIFFClose(tiff);
        // Checked only after TIFFClose, so that a failure does not leave the file open.
        QVERIFY(written);

        DeviceLimits::expectDevice();
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        QString told;
        try {
            // The small picture goes first in the same try block: the message below names
            // large.tif, which shows that this one passed while the device was still awaited.
            manager->assetForFile(image(QStringLiteral("small.png")));
            manager->assetForFile(file);
        } catch (const Project::AssetException &error) {
            told = QString::fromUtf8(error.what());
        }
        QVERIFY2(told.startsWith(QStringLiteral("\"large.tif\" is 10000 x 9000 pixels"))
                     && told.contains(QStringLiteral("not set up yet")) && told.endsWith(QStringLiteral("Try again in a moment.")),
                 qPrintable(told));
        // Only small.png is held; the refused picture left no asset that could get in the way of
        // the second attempt.
        QCOMPARE(manager->assets().size(), 1);

        // 2 GiB in one piece is well above the 270000000 bytes needed, so the same file now gets
        // in.
        DeviceLimits::setDevice(DeviceLimits(quint64(8) << 30, quint64(2) << 30, QSize(16384, 16384)));
        QCOMPARE(manager->assetForFile(file)->width(), 10000);
        QCOMPARE(manager->assets().size(), 2);
    }

    void jsonRoundTripFollowsTheProjectFolder()
    {
        TestAssetProject project;
        // Only the path matters: no project file is written here, and the folder in it is what
        // file names are made relative to.
        project.filePath = m_root + QStringLiteral("/shoot/job.brelvo");
        auto manager = std::make_shared<Project::AssetManager>(&project);
        const auto asset = manager->assetForFile(image(QStringLiteral("shoot/img/a.png")));
        const QJsonObject json = manager->toJson({asset->id()});
        const QJsonObject entry = json.value(asset->id().toString()).toObject();
        QCOMPARE(entry.value(QStringLiteral("filename")).toString(), QStringLiteral("img/a.png"));
        // toBool(false) makes a missing key fail the check as well, so the flag has to be written
        // out.
        QCOMPARE(entry.value(QStringLiteral("color-management")).toBool(false), true);

        // Moved with its images: found through the relative name. Keys are not read, "id" is.
        QVERIFY(QDir().rename(m_root + QStringLiteral("/shoot"), m_root + QStringLiteral("/moved")));
        TestAssetProject moved;
        moved.filePath = m_root + QStringLiteral("/moved/job.brelvo");
        auto reader = std::make_shared<Project::AssetManager>(&moved);
        QJsonObject renamed;
        QJsonObject withoutFlag = entry;
        // With the key gone, the loaded asset must report no colour management, which is the value
        // for a project that lacks the flag.
        withoutFlag.remove(QStringLiteral("color-management"));
        renamed.insert(QStringLiteral("whatever"), withoutFlag);
        reader->fromJson(renamed);
        // Looked up by the old id although the entry's key was "whatever", so the id must have
        // come from inside the entry.
        const auto loaded = std::static_pointer_cast<Project::AssetItemImage>(reader->assetById(asset->id()));
        QVERIFY(loaded);
        QVERIFY(loaded->isOnline());
        QVERIFY(!loaded->isColorManaged());
        QCOMPARE(loaded->width(), 8);
    }

    // A project whose image was replaced by something unreadable still opens; the asset is broken, and
    // drawn as a file that cannot be read.
    void unreadableImageInProjectStillOpens()
    {
        TestAssetProject project;
        project.filePath = m_root + QStringLiteral("/job.brelvo");
        QFile bad(m_root + QStringLiteral("/bad.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The name says PNG but the bytes do not, so the file exists and fails only when it is
        // decoded.
        bad.write("not an image at all");
        bad.close();
        QJsonObject entry{{QStringLiteral("id"), QUuid::createUuid().toString()}, {QStringLiteral("filename"), QStringLiteral("bad.png")}};
        auto manager = std::make_shared<Project::AssetManager>(&project);
        manager->fromJson(QJsonObject{{QStringLiteral("x"), entry}});
        // value(0) gives a null pointer on an empty list, so an asset dropped while loading fails
        // the next check instead of reading past the end.
        const auto asset = std::static_pointer_cast<Project::AssetItemImage>(manager->assets().value(0));
        QVERIFY(asset);
        QVERIFY(asset->isBroken());
        const Project::AssetPixels pixels = asset->loadPixels();
        QVERIFY(!pixels.isNull());
        // Pixels come back even for a broken asset, and their layout tells an unreadable file,
        // with both flags false, from a missing one.
        QVERIFY(!pixels.layout().supported && !pixels.layout().missing);
    }

    void relinkRefusals_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing") << QStringLiteral("none.png") << false;
        QTest::newRow("text file") << QStringLiteral("notes.txt") << false;
        QTest::newRow("upper-case extension") << QStringLiteral("B.PNG") << true;
    }
    void relinkRefusals()
    {
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        // gone.png is never created: importing a path without a file does not throw but gives an
        // offline asset, which is what relinking starts from.
        const auto asset = manager->assetForFile(m_root + QStringLiteral("/gone.png"));
        QFile text(m_root + QStringLiteral("/notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        image(QStringLiteral("B.PNG"));
        QSignalSpy relinked(Project::AssetNotifications::instance(), &Project::AssetNotifications::relinkSuccess);
        // The first flag is false, so no search for neighbours is asked for, unlike in
        // autoRelinkFindsNeighboursWithoutFollowingLinks. The row's target alone decides the
        // result.
        QCOMPARE(manager->relinkAsset(asset->id(), m_root + QLatin1Char('/') + target, false, false), accepted);
        QCOMPARE(relinked.count(), accepted ? 1 : 0);
        // A refused target must leave the asset offline, so return value, signal count and state
        // have to agree.
        QCOMPARE(asset->isOnline(), accepted);
    }

    // A relinked to the backup; B sits beside it and C in a sibling folder found from the parent.
    // A symbolic link looping back up the tree must not hang the search.
    void autoRelinkFindsNeighboursWithoutFollowingLinks()
    {
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const auto a = manager->assetForFile(m_root + QStringLiteral("/shoot/day1/a.png"));
        const auto b = manager->assetForFile(m_root + QStringLiteral("/shoot/day1/b.png"));
        const auto c = manager->assetForFile(m_root + QStringLiteral("/shoot/day2/c.png"));
        QCOMPARE(manager->offlineAssets().size(), 3);
        const QString newA = image(QStringLiteral("backup/day1/a.png"));
        image(QStringLiteral("backup/day1/b.png"));
        image(QStringLiteral("backup/day2/c.png"));
        // backup/day1/loop leads back to backup, so a search that followed it would go round
        // through loop/day1/loop and so on.
        QVERIFY(QFile::link(m_root + QStringLiteral("/backup"), m_root + QStringLiteral("/backup/day1/loop")));

        // Only A is relinked by the call itself; the first flag starts the search for the others,
        // which goes on after the call returns.
        QVERIFY(manager->relinkAsset(a->id(), newA, true, false));
        Project::AssetRelinkSearch *search = manager->relinkSearch();
        QVERIFY(search);
        QSignalSpy applied(search, &Project::AssetRelinkSearch::applied);
        // wait() runs the event loop until the signal arrives or the time is up. The spy is
        // attached after the search began, so the test relies on applied being sent from that
        // loop.
        QVERIFY(applied.wait(TestLimits::waitMs()));
        // Two stands for B and C; A, relinked directly, is not counted.
        QCOMPARE(applied.at(0).at(0).toInt(), 2);
        QVERIFY(b->isOnline());
        QVERIFY(c->isOnline());
        // The plain path is expected. Through the link the same file would also be reachable as
        // backup/day1/loop/day2/c.png.
        QCOMPARE(c->fileName(), m_root + QStringLiteral("/backup/day2/c.png"));
        QVERIFY(!manager->hasOfflineAssets());
    }

    void climbStopsAtCommonFolderOrHome_data()
    {
        QTest::addColumn<QString>("newFolder");
        QTest::addColumn<QString>("common");
        QTest::addColumn<QString>("limit");
        QTest::newRow("common folder") << "/data/proj/new" << "/data/proj" << "/data/proj";
        QTest::newRow("no common folder, under home") << "/home/u/pics/x" << "" << "/home/u";
        // A common folder of "/" counts as nothing shared. /mnt/x/y is not under the home folder
        // either, so the limit is empty.
        QTest::newRow("nothing shared, outside home") << "/mnt/x/y" << "/" << "";
    }
    void climbStopsAtCommonFolderOrHome()
    {
        QFETCH(QString, newFolder);
        QFETCH(QString, common);
        QFETCH(QString, limit);
        // The home folder is passed in, so the result does not depend on the account running the
        // test, and none of these paths is created.
        QCOMPARE(Project::AssetRelinkSearch::climbLimit(newFolder, common, QStringLiteral("/home/u")), limit);
    }

    // Sleeping through an outside edit: wake refreshes only that asset and tells its observers;
    // a file replaced by a non-image is reported and the asset turns broken, never an escaping exception.
    void wakeRefreshesChangedFiles()
    {
        struct Observer : Project::AssetObserver {
            int calls = 0;
            void assetRefreshed() override { ++calls; }
        };
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const QString changed = image(QStringLiteral("changed.png"));
        // The same pointer is kept throughout: wake refreshes the asset in place, whereas asking
        // assetForFile for a changed file gives a new one.
        const auto asset = std::static_pointer_cast<Project::AssetItemImage>(manager->assetForFile(changed));
        const auto other = manager->assetForFile(image(QStringLiteral("same.png")));
        Observer observer, otherObserver;
        asset->addObserver(&observer);
        other->addObserver(&otherObserver);
        manager->sleep();
        QVERIFY(manager->isSleeping());
        // A new size lets the width check below tell a real reload, 20 instead of 8, from a mere
        // notification.
        QImage bigger(20, 10, QImage::Format_RGB32);
        bigger.fill(Qt::red);
        QVERIFY(bigger.save(changed));
        QFile f(changed);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
        f.close();
        manager->wake();
        QCOMPARE(observer.calls, 1);
        QCOMPARE(otherObserver.calls, 0);
        QCOMPARE(asset->width(), 20);

        manager->sleep();
        // Truncate leaves nothing of the picture, so the file now holds only text under its .png
        // name.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("now a text file");
        f.setFileTime(QDateTime::currentDateTime().addSecs(240), QFileDevice::FileModificationTime);
        f.close();
        QSignalSpy errors(Project::AssetNotifications::instance(), &Project::AssetNotifications::error);
        manager->wake();
        // One error for one bad file. Nothing here catches exceptions, so one leaving wake would
        // fail the test.
        QCOMPARE(errors.count(), 1);
        QVERIFY(asset->isBroken());
        // Observers hear of the asset turning broken too: one call from the first wake, one from
        // this.
        QCOMPARE(observer.calls, 2);
        // The assets were given pointers to observers on the stack, which go out of scope first,
        // so they are taken off before the test ends.
        asset->removeObserver(&observer);
        other->removeObserver(&otherObserver);
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestAssetManager)
#include "tst_assetmanager.moc"
