/*
 * Exercises the dialogs for importing several images, relinking moved ones and listing missing
 * fonts, by pressing their buttons and keys as a user would. A dialog run through the
 * DialogManager can hold up the caller, so each test first arms a timer with whenShown, which acts
 * on the dialog once it is visible, and then queues it. Values seen inside the dialog are written
 * to locals and compared afterwards. ErrorBoxes runs alongside to close message boxes and keep
 * their texts. Pictures are written to a folder per test function, and results are read from the
 * project, its undo stack and its assets.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "tests/support/StandInCanvasDevice.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/DialogManager.h"
#include "ui/shell/MissingFontsDialog.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/RelinkImageDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/MessageDialog.h"
#include "app/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVector2D>
#include <QWidgetAction>
#include <QtTest>

#include <functional>

// Lets a list of sizes be kept in a QVariant, which the test data columns need.
Q_DECLARE_METATYPE(QList<QSize>)

namespace {

// Runs action on the next visible top-level widget of type T, from a timer, as a user acts on a
// dialog that runs modally.
template <typename T>
void whenShown(std::function<void(T *)> action)
{
    // The timer has no parent and frees itself only after a match. Arm it before the call that
    // opens the dialog, as that call may not return until the dialog closes.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<T *>(widget);
            if (dialog && dialog->isVisible()) {
                // Stopped before the action runs, since the action may start an event loop of its
                // own, in which another tick would act on the dialog a second time. Deletion is
                // put off because this code is running from the timer's own signal.
                poll->stop();
                poll->deleteLater();
                action(dialog);
                // The action may have closed or deleted widgets that are still in the list, so the
                // loop must not go on.
                return;
            }
        }
    });
    poll->start();
}

// Closes every error box that shows until the returned counter is dropped, keeping their messages.
struct ErrorBoxes
{
    QStringList messages;
    QTimer poll;
    ErrorBoxes()
    {
        poll.setInterval(5);
        // The timer is a member, so the connection ends with the object and the captured pointer
        // is not used after it.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<MessageDialog *>(widget);
                if (box && box->isVisible()) {
                    // Read before the box is rejected, after which it may be gone. Rejecting hides
                    // the box, so the next tick does not record it again.
                    messages.append(box->findChild<QLabel *>(QStringLiteral("message"))->text());
                    box->reject();
                }
            }
        });
        poll.start();
    }
};

// Creates the folder if needed and returns the path, so that calls can stand directly in a file
// list. The suffix of the path decides the image format.
QString writeImage(const QString &path, const QSize &size, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return path;
}

// Writes the PNG signature followed by plain text: the file passes for a PNG by its name and first
// bytes but cannot be decoded. The folder must exist already.
QString writeDamaged(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("\x89PNG\r\n\x1a\n this is no image");
    return path;
}

// The first click of a double click, then the second that the system reports as a double click.
void doubleClick(QListView *list, int row)
{
    // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Sends the press without a release: the buttons of these dialogs are expected to act as soon as
// they go down.
void pressButton(QWidget *dialog, const char *name)
{
    QTest::mousePress(dialog->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
}

} // namespace

class ImportDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void multiImportSkipsADamagedFileInOneUndoStep_data();
    void multiImportSkipsADamagedFileInOneUndoStep();
    void largestSizeIsLargerInBothDirections_data();
    void largestSizeIsLargerInBothDirections();
    void resizeToFitSetsTheCanvasInTheSameStep_data();
    void resizeToFitSetsTheCanvasInTheSameStep();
    void escapeImportsNothing();
    void singleLayerStandsOutAsTheMainChoice();
    void projectClosedWhileItsPicturesAreReadGetsNone();
    void relinkOneFindsTheRest_data();
    void relinkOneFindsTheRest();
    void relinkIgnoresUnsupportedFiles();
    void missingFontsListEveryPairAndClosesOnPress();
    void missingFontsFollowTheSizeUnit();

private:
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    void runImport(MultiImageImportDialog *dialog, const std::function<void(MultiImageImportDialog *)> &act);

    QString m_root;
    // The parent of every dialog here. It lives as long as the test object, and init() sizes and
    // shows it again before each row.
    QWidget m_window;
};

void ImportDialogsTest::init()
{
    // Named after the test function, so the rows of one test share the folder. It is emptied
    // before each row, and no row sees the files of the one before.
    m_root = TestSupport::testRoot() + QStringLiteral("/scratch/") + QLatin1String(QTest::currentTestFunction());
    QDir(m_root).removeRecursively();
    QDir().mkpath(m_root);
    m_window.resize(900, 700);
    TestSupport::showActive(&m_window);
}

// Shows the dialog through the DialogManager and has act operate it. act has to make a choice or
// dismiss the dialog, because nothing else here closes it.
void ImportDialogsTest::runImport(MultiImageImportDialog *dialog, const std::function<void(MultiImageImportDialog *)> &act)
{
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    // Armed first, because queueing may already run the dialog.
    whenShown<MultiImageImportDialog>(act);
    DialogManager::instance()->queueDialog(QStringLiteral("multi-import-import"), dialog);
}

void ImportDialogsTest::multiImportSkipsADamagedFileInOneUndoStep_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("a layer per file") << QByteArray("multipleLayerButton");
    QTest::newRow("single layer") << QByteArray("singleLayerButton");
}

void ImportDialogsTest::multiImportSkipsADamagedFileInOneUndoStep()
{
    QFETCH(QByteArray, button);
    Project::Project project(QSize(800, 600));
    auto *existing = new Project::ImageLayer(project.assetManager().lock()->assetForFile(
        writeImage(path(QStringLiteral("existing.png")), QSize(10, 10), Qt::white)), &project);
    project.addLayer(existing, 0);
    // Leaves only the import's own step to be counted below.
    project.undoStack()->clear();
    const QStringList files{writeImage(path(QStringLiteral("a.png")), QSize(40, 30), Qt::red),
                            writeDamaged(path(QStringLiteral("broken.png"))),
                            writeImage(path(QStringLiteral("c.png")), QSize(60, 20), Qt::blue)};

    // In place before the import starts, so that a box shown during it is closed and does not hold
    // up the test.
    ErrorBoxes errors;
    auto *dialog = new MultiImageImportDialog(files, &project, &m_window);
    // The label counts the files handed in. The damaged one is included, as it has not been found
    // out yet.
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("multipleLayerButton"))->text(), QStringLiteral("3 layers"));
    runImport(dialog, [&](MultiImageImportDialog *shown) { pressButton(shown, button.constData()); });
    BRELVO_TRY_COMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.first().contains(files.at(1)), qPrintable(errors.messages.first()));

    QCOMPARE(project.undoStack()->count(), 1);
    const QList<Project::Layer *> layers = project.layers();
    // Three layers are the two readable pictures and the existing one. The other button gives two:
    // one new layer holding both pictures, and the existing one.
    if (button == "multipleLayerButton") {
        QCOMPARE(layers.size(), 3);
        // Side by side at the insertion position, in the order chosen.
        for (int i = 0; i < 2; ++i) {
            auto *item = static_cast<Project::ImageLayerItem *>(static_cast<Project::ImageLayer *>(layers.at(i))->items().first());
            // Doubling the index skips the damaged file: layer 0 is file 0, a.png, and layer 1 is
            // file 2, c.png.
            QCOMPARE(item->asset()->fileName(), files.at(2 * i));
        }
        QCOMPARE(layers.last(), existing);
    } else {
        QCOMPARE(layers.size(), 2);
        QCOMPARE(static_cast<Project::ImageLayer *>(layers.first())->items().size(), 2);
    }
    // One undo has to take away all that was imported and leave the layer that was there before.
    project.undoStack()->undo();
    QCOMPARE(project.layers(), QList<Project::Layer *>{existing});
}

void ImportDialogsTest::largestSizeIsLargerInBothDirections_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QSize>("largest");
    // 1600 x 1000 beats 1200 x 800 on both sides. 1500 x 2000 is taller but narrower than 1600, so
    // it does not replace it.
    QTest::newRow("taller but not wider loses") << QList<QSize>{{1200, 800}, {1600, 1000}, {1500, 2000}} << QSize(1600, 1000);
    // The second has 15 million pixels against 12 million, but it is narrower. Area plays no part,
    // so the order of the files can decide the result.
    QTest::newRow("first wins over a larger area") << QList<QSize>{{4000, 3000}, {3000, 5000}} << QSize(4000, 3000);
    QTest::newRow("equal side does not replace") << QList<QSize>{{800, 600}, {800, 900}} << QSize(800, 600);
    QTest::newRow("grows step by step") << QList<QSize>{{10, 10}, {20, 20}, {30, 30}} << QSize(30, 30);
    // With no sizes the result is an invalid QSize, which callers can tell from a real one.
    QTest::newRow("nothing readable") << QList<QSize>{} << QSize(-1, -1);
}

void ImportDialogsTest::largestSizeIsLargerInBothDirections()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QSize, largest);
    QCOMPARE(MultiImageImportDialog::largestSize(sizes), largest);
}

void ImportDialogsTest::resizeToFitSetsTheCanvasInTheSameStep_data()
{
    QTest::addColumn<int>("deviceSide");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("scale");
    // The readable files are 120 x 80, 160 x 100 and 150 x 200. The second beats the first on both
    // sides and the third is narrower than 160, so the canvas becomes 160 x 100. A device side of
    // 0 sets no limit in this row.
    QTest::newRow("the largest picture's size") << 0 << QSize(160, 100) << 1.0f;
    // 100 x 100 / 160 = 62.5: every picture scaled by 100 / 160, the largest covering the canvas.
    QTest::newRow("larger than the device draws") << 100 << QSize(100, 62) << 0.625f;
}

void ImportDialogsTest::resizeToFitSetsTheCanvasInTheSameStep()
{
    QFETCH(int, deviceSide);
    QFETCH(QSize, canvas);
    QFETCH(float, scale);
    const TestSupport::StandInCanvasDevice device(deviceSide);
    Project::Project project(QSize(2000, 2000));
    const QStringList files{writeImage(path(QStringLiteral("a.png")), QSize(120, 80), Qt::red),
                            writeDamaged(path(QStringLiteral("broken.png"))),
                            writeImage(path(QStringLiteral("b.png")), QSize(160, 100), Qt::green),
                            writeImage(path(QStringLiteral("c.png")), QSize(150, 200), Qt::blue)};
    ErrorBoxes errors;
    runImport(new MultiImageImportDialog(files, &project, &m_window), [](MultiImageImportDialog *shown) {
        QCheckBox *resize = shown->findChild<QCheckBox *>(QStringLiteral("input_resizeToFit"));
        // Aimed near the left edge, where the check mark sits in a left-to-right layout, so the
        // click does not depend on how wide the text is.
        QTest::mouseClick(resize, Qt::LeftButton, Qt::NoModifier, QPoint(8, resize->height() / 2));
        pressButton(shown, "multipleLayerButton");
    });
    BRELVO_TRY_COMPARE(errors.messages.size(), 1);
    QCOMPARE(QSize(project.width(), project.height()), canvas);
    QCOMPARE(project.layers().size(), 3);
    const QList<Project::Layer *> layers = project.layers();
    // The scale stays 100 / 160 = 0.625 on both axes. It is not worked out again from the canvas
    // height of 62, which would give 0.62 and distort the pictures.
    for (const Project::Layer *layer : layers)
        QCOMPARE(layer->scale(), QVector2D(scale, scale));
    // The new canvas size and the three layers share one step, so a single undo brings back 2000 x
    // 2000 and no layers.
    QCOMPARE(project.undoStack()->count(), 1);
    project.undoStack()->undo();
    QCOMPARE(QSize(project.width(), project.height()), QSize(2000, 2000));
    QVERIFY(project.layers().isEmpty());
}

void ImportDialogsTest::escapeImportsNothing()
{
    Project::Project project(QSize(800, 600));
    const QStringList files{writeImage(path(QStringLiteral("a.png")), QSize(40, 30), Qt::red),
                            writeImage(path(QStringLiteral("b.png")), QSize(40, 30), Qt::blue)};
    runImport(new MultiImageImportDialog(files, &project, &m_window),
              [](MultiImageImportDialog *shown) { QTest::keyClick(shown, Qt::Key_Escape); });
    // Leaving by Escape must change neither the layers nor the undo stack, so there is no empty
    // step to undo either.
    QVERIFY(project.layers().isEmpty());
    QCOMPARE(project.undoStack()->count(), 0);
}

// In the program's look the main choice, one layer, is drawn in the focus colour and the other is not.
void ImportDialogsTest::singleLayerStandsOutAsTheMainChoice()
{
    Project::Project project(QSize(800, 600));
    const QStringList files{writeImage(path(QStringLiteral("a.png")), QSize(40, 30), Qt::red),
                            writeImage(path(QStringLiteral("b.png")), QSize(40, 30), Qt::blue),
                            writeImage(path(QStringLiteral("c.png")), QSize(40, 30), Qt::green)};
    auto *dialog = new MultiImageImportDialog(files, &project, &m_window);
    // Set on the dialog itself, so its buttons are drawn in the program's colours whatever style
    // the test application has.
    dialog->setStyleSheet(StyleHelper::shared()->styleSheet());
    QColor single;
    QColor multiple;
    runImport(dialog, [&](MultiImageImportDialog *shown) {
        // Left of the text, half way down: the button's own background.
        const auto background = [shown](const char *name) {
            auto *button = shown->findChild<QPushButton *>(QLatin1String(name));
            const QImage image = button->grab().toImage();
            // The grabbed image is measured in device pixels. Three logical pixels from the left
            // become 6 at a ratio of 2, while the image's height is in device pixels already and
            // is only halved.
            return image.pixelColor(qRound(3 * image.devicePixelRatioF()), image.height() / 2);
        };
        single = background("singleLayerButton");
        multiple = background("multipleLayerButton");
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    // A default QColor is invalid, so this waits until the colours have really been taken from the
    // shown dialog.
    BRELVO_TRY_VERIFY(single.isValid());
    QCOMPARE(single, StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground));
    QVERIFY2(multiple != single, qPrintable(multiple.name()));
    QVERIFY(project.layers().isEmpty());
}

// The pictures are read off the window's thread, the window answering meanwhile; the user's input waits
// until they are read, but the program's own requests do not (an automation client's, a file opened from
// outside). One that closes the unmodified project and deletes it while the pictures are read leaves the
// import nothing to add: nothing goes into the project gone, and nothing is told of it.
void ImportDialogsTest::projectClosedWhileItsPicturesAreReadGetsNone()
{
    // On the heap because the queued call below deletes it in the middle of the import. The
    // QPointer turns null when that happens.
    auto *project = new Project::Project(QSize(800, 600));
    const QPointer<Project::Project> watched = project;
    const QStringList files{writeImage(path(QStringLiteral("a.png")), QSize(40, 30), Qt::red),
                            writeDamaged(path(QStringLiteral("broken.png"))),
                            writeImage(path(QStringLiteral("c.png")), QSize(60, 20), Qt::blue)};
    ErrorBoxes errors;
    // Starts at -1 so that the zeros expected below can only come from the queued call.
    int layersWhenClosed = -1;
    int stepsWhenClosed = -1;
    bool closed = false;
    runImport(new MultiImageImportDialog(files, project, &m_window), [&](MultiImageImportDialog *shown) {
        // Queued ahead of the press, so it does not run within this callback's own code but once
        // the import lets events through.
        QMetaObject::invokeMethod(
            &m_window,
            [&] {
                layersWhenClosed = project->layerCount();
                stepsWhenClosed = project->undoStack()->count();
                delete project;
                closed = true;
            },
            Qt::QueuedConnection);
        pressButton(shown, "multipleLayerButton");
    });
    BRELVO_TRY_VERIFY(closed);
    QVERIFY(!watched);
    // No layers and no undo steps at the time of closing show that the project went before the
    // import had added anything.
    QCOMPARE(layersWhenClosed, 0);
    QCOMPARE(stepsWhenClosed, 0);
    // Lets everything still queued run before the check for messages. The list holds a damaged
    // file, which would bring up an error box if the import still reported on the deleted project.
    QVERIFY(TestLimits::handleQueuedEvents());
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
}

void ImportDialogsTest::relinkOneFindsTheRest_data()
{
    QTest::addColumn<QString>("thirdFolder");
    QTest::addColumn<int>("stillMissing");
    QTest::newRow("all moved together") << QStringLiteral("moved") << 0;
    QTest::newRow("one moved out of reach") << QStringLiteral("<outside>") << 1;
}

// A saved project whose three pictures were moved: relinking the first through the file dialog lets
// the project find the others in the same folder, and the dialog closes once none is missing.
void ImportDialogsTest::relinkOneFindsTheRest()
{
    QFETCH(QString, thirdFolder);
    QFETCH(int, stillMissing);
    // A folder beside the test's own tree, further up than the search climbs.
    QTemporaryDir outside;
    // The data row can only hold a marker, since the temporary folder's path is not known until
    // the test runs. The folder is removed along with its object, which therefore has to last
    // through the test.
    if (thirdFolder == QLatin1String("<outside>"))
        thirdFolder = outside.path();
    else
        thirdFolder = path(thirdFolder);
    const QStringList names{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")};
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    const QString projectPath = path(QStringLiteral("project/shoot.brelvo"));
    QDir().mkpath(path(QStringLiteral("project")));
    {
        // The block destroys this project before the files are moved, so the one opened later
        // knows the pictures only from the saved file.
        Project::Project saved(QSize(64, 48));
        for (int i = 0; i < names.size(); ++i) {
            // The widths are 16, 17 and 18 and the height is 12, which the check of the online
            // assets at the end relies on.
            const QString file = writeImage(path(QStringLiteral("shoot/") + names.at(i)), QSize(16 + i, 12), colors.at(i));
            saved.addLayer(new Project::ImageLayer(saved.assetManager().lock()->assetForFile(file), &saved), 0);
        }
        QVERIFY(Project::ProjectFile::save(saved, projectPath, {}));
    }
    QDir().mkpath(path(QStringLiteral("moved")));
    QDir().mkpath(thirdFolder);
    QVERIFY(QFile::rename(path(QStringLiteral("shoot/a.png")), path(QStringLiteral("moved/a.png"))));
    QVERIFY(QFile::rename(path(QStringLiteral("shoot/b.png")), path(QStringLiteral("moved/b.png"))));
    // The temporary folder may lie on another file system. QFile::rename then copies the file and
    // removes the old one, where a plain rename would fail.
    QVERIFY(QFile::rename(path(QStringLiteral("shoot/c.png")), thirdFolder + QStringLiteral("/c.png")));

    Project::Project project(QSize(1, 1));
    QVariantMap viewer;
    QVERIFY(Project::ProjectFile::open(project, projectPath, viewer));
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    // All three saved paths are now stale, so each picture opens as offline.
    QCOMPARE(assets->offlineAssets().size(), 3);

    auto *dialog = new RelinkImageDialog(assets->offlineAssets(), &project, &m_window);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    QString fileDialogTitle;
    QStringList filters;
    QString startFolder;
    QStringList rowsBefore;
    int rowsAfter = -1;
    // Acts as the user does; anything unexpected closes the dialog so the checks below report it.
    whenShown<RelinkImageDialog>([&](RelinkImageDialog *shown) {
        // Clicks are aimed by the positions of the rows, so the window has to be on screen first.
        if (!TestLimits::waitForWindowExposed(shown))
            return shown->reject();
        QListView *list = shown->findChild<QListView *>(QStringLiteral("relinkItemList"));
        for (int row = 0; row < list->model()->rowCount(); ++row)
            rowsBefore.append(list->model()->index(row, 0).data().toString());
        // The row is found by its path, as the order of the rows is not part of what is tested.
        // The list is sorted before it is compared for the same reason.
        const int row = rowsBefore.indexOf(path(QStringLiteral("shoot/a.png")));
        if (row < 0) {
            shown->reject();
            return;
        }
        // Armed before the double click, which opens the file dialog and may not return until that
        // is closed.
        whenShown<QFileDialog>([&](QFileDialog *files) {
            fileDialogTitle = files->windowTitle();
            filters = files->nameFilters();
            startFolder = files->directory().absolutePath();
            // This is the name Qt gives the input line of its own file dialog. A native system
            // dialog would not have it.
            QLineEdit *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(path(QStringLiteral("moved/a.png")));
            QTest::keyClick(name, Qt::Key_Return);
        });
        doubleClick(list, row);
        // With a picture still missing the dialog stays open, so the test records the rows left
        // and closes it. With none missing nothing is pressed here, and the dialog has to close by
        // itself.
        if (stillMissing > 0) {
            (void)TestLimits::waitFor([&] { return list->model()->rowCount() == stillMissing; });
            // A row more taken away is gone once what the relinking queued is handled.
            (void)TestLimits::handleQueuedEvents();
            rowsAfter = list->model()->rowCount();
            QTest::mousePress(shown->findChild<QPushButton *>(QStringLiteral("inputCancel")), Qt::LeftButton);
        }
    });
    QPointer<RelinkImageDialog> guard(dialog);
    DialogManager::instance()->queueDialog(QStringLiteral("relink-images"), dialog);
    // Waits for the dialog to be deleted, not just hidden: the QPointer turns null only then.
    BRELVO_TRY_VERIFY(!guard);
    rowsBefore.sort();
    QCOMPARE(rowsBefore, (QStringList{path(QStringLiteral("shoot/a.png")), path(QStringLiteral("shoot/b.png")),
                                      path(QStringLiteral("shoot/c.png"))}));

    QCOMPARE(fileDialogTitle, QStringLiteral("Select a file to relink \"%1\"").arg(path(QStringLiteral("shoot/a.png"))));
    // The pattern is the part of the missing file's name after its first dot: a.png gives *png,
    // and portrait.final.png in the next test gives *final.png.
    QCOMPARE(filters, QStringList{QStringLiteral("Matching files (*png)")});
    // The file dialog starts where the picture used to be. That folder still exists, though its
    // files have been moved out.
    QCOMPARE(startFolder, path(QStringLiteral("shoot")));
    QCOMPARE(assets->offlineAssets().size(), stillMissing);
    if (stillMissing)
        QCOMPARE(rowsAfter, stillMissing);
    for (const Project::AssetItemPtr &asset : assets->assets()) {
        // Assets still offline are passed over. Those found again must have the sizes written
        // above, 16 to 18 wide and 12 high.
        if (asset->isOnline())
            QVERIFY2(asset->width() >= 16 && asset->height() == 12, qPrintable(asset->fileName()));
    }
}

void ImportDialogsTest::relinkIgnoresUnsupportedFiles()
{
    Project::Project project(QSize(64, 48));
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    // The folder was not created, so the asset is offline from the start.
    const Project::AssetItemPtr missing = assets->assetForFile(path(QStringLiteral("gone/portrait.final.png")));
    QFile text(path(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    auto *dialog = new RelinkImageDialog(assets->offlineAssets(), &project, &m_window);
    QStringList filters;
    int rows = -1;
    whenShown<RelinkImageDialog>([&](RelinkImageDialog *shown) {
        if (!TestLimits::waitForWindowExposed(shown))
            return shown->reject();
        QListView *list = shown->findChild<QListView *>(QStringLiteral("relinkItemList"));
        whenShown<QFileDialog>([&](QFileDialog *files) {
            filters = files->nameFilters();
            QLineEdit *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The name is typed, since the filter would not list a text file. It exists, so the
            // file dialog accepts it, and the refusal has to come from the relinking.
            name->setText(path(QStringLiteral("notes.txt")));
            QTest::keyClick(name, Qt::Key_Return);
        });
        doubleClick(list, 0);
        // Read before the dialog is dismissed: the picture must still be listed as missing after
        // the failed attempt.
        rows = list->model()->rowCount();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    DialogManager::instance()->queueDialog(QStringLiteral("relink-images"), dialog);
    // Compared without waiting, so queueDialog has to have run the dialog to its end by now.
    QCOMPARE(filters, QStringList{QStringLiteral("Matching files (*final.png)")});
    QCOMPARE(rows, 1);
    QVERIFY(!missing->isOnline());
    // The refused file must not have left its path in the asset either.
    QCOMPARE(missing->fileName(), path(QStringLiteral("gone/portrait.final.png")));
}

void ImportDialogsTest::missingFontsListEveryPairAndClosesOnPress()
{
    // Each pair holds the place of use first and the font second, so Title and Foo read "Foo (used
    // on Title)". The repeated pair keeps a row of its own: three pairs give three rows.
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("Title"), QStringLiteral("Foo")},
                                                {QStringLiteral("Title"), QStringLiteral("Foo")},
                                                {QStringLiteral("Footer"), QStringLiteral("Foo")}};
    // Each button gets a dialog of its own, since the press closes it.
    for (const char *button : {"inputOk", "closeButton"}) {
        MissingFontsDialog dialog(pairs, &m_window);
        QAbstractItemModel *model = dialog.findChild<QListView *>(QStringLiteral("missingFontList"))->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Foo (used on Title)"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Foo (used on Title)"));
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("Foo (used on Footer)"));
        dialog.show();
        QVERIFY(TestLimits::waitForWindowExposed(&dialog));
        // The press alone closes it.
        QTest::mousePress(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // The close button counts as accepting too, so callers cannot tell the two apart by the
        // result.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

void ImportDialogsTest::missingFontsFollowTheSizeUnit()
{
    MissingFontsDialog dialog({{QStringLiteral("Title"), QStringLiteral("Foo")}}, &m_window);
    QCOMPARE(dialog.size(), QSize(420, 320));
    StyleHelper::shared()->setDpiScale(1.5);
    // The open dialog follows the change without being built again: 420 x 1.5 = 630 and 320 x 1.5
    // = 480.
    QCOMPARE(dialog.size(), QSize(630, 480));
    // These grow by the same factor: an icon side of 12 becomes 18, and a spacing of 10 becomes
    // 15.
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->iconSize(), QSize(18, 18));
    QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("contents"))->layout()->spacing(), 15);
    // The helper is shared by the whole program, so the scale is put back for whatever uses it
    // next.
    StyleHelper::shared()->setDpiScale(1.0);
}

BRELVO_TEST_MAIN_WITH(QApplication, ImportDialogsTest)
#include "tst_importdialogs.moc"
