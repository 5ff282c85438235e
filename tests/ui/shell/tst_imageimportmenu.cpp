/*
 * Checks which folder each entry of the image import menu asks to open. Triggering an entry makes
 * the menu emit openDirectory with a path, and a spy on that signal is how the tests see the
 * choice. The answers depend on state outside the menu: the stored import folder, the place the
 * project was saved and the user's home folder, which the tests set up first.
 */
#include "app/Settings.h"
#include "project/Project.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/ImageImportMenu.h"
#include "ui/widgets/MenuHeading.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

class ImageImportMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void entriesNameTheirFolders();
    void imageFromFolderStartsInPicturesOrElseTheHomeFolder();
};

void ImageImportMenuTest::entriesNameTheirFolders()
{
    QWidget owner;
    Project::Project project(QSize(100, 100));
    // The project needs a file on disk before "Project folder" has a folder to name.
    const QString saved = TestSupport::testRoot() + QStringLiteral("/work/poster.brelvo");
    QDir().mkpath(TestSupport::testRoot() + QStringLiteral("/work"));
    QVERIFY(project.save(saved, QVariantMap()));
    ImageImportMenu menu(&project, &owner);
    QSignalSpy opened(&menu, &ImageImportMenu::openDirectory);

    // Finds an entry by its exact text and gives null if there is none. The result is triggered at
    // once below, so the texts have to match the menu's.
    const auto entry = [&menu](const QString &text) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    const QString pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);

    // Once images were imported, the folder of the last import.
    App::Settings::instance().setValue(QStringLiteral("project/importDir"), QStringLiteral("/srv/shoot"), App::User);
    // The setting was written after the menu was built, so the menu has to go by the current
    // value.
    entry(QStringLiteral("Image from folder"))->trigger();
    QCOMPARE(opened.takeLast().at(0).toString(), QStringLiteral("/srv/shoot"));

    entry(QStringLiteral("Project folder"))->trigger();
    QCOMPARE(opened.takeLast().at(0).toString(), QFileInfo(saved).absolutePath());
    entry(QStringLiteral("Pictures folder"))->trigger();
    QCOMPARE(opened.takeLast().at(0).toString(), pictures);

    // The headings are in upper case and cannot be chosen; the root volume is offered.
    int headings = 0;
    for (QAction *action : menu.actions()) {
        if (auto *heading = qobject_cast<MenuHeading *>(action)) {
            ++headings;
            QVERIFY(!heading->isEnabled());
        }
    }
    QCOMPARE(headings, 2);
    bool rootOffered = false;
    for (QAction *action : menu.actions()) {
        // Each enabled entry that is no heading has to emit openDirectory, since takeLast() needs
        // a recorded signal to take.
        if (!action->isSeparator() && !qobject_cast<MenuHeading *>(action) && action->isEnabled()) {
            action->trigger();
            rootOffered = rootOffered || opened.takeLast().at(0).toString() == QStringLiteral("/");
        }
    }
    QVERIFY(rootOffered);
}

// The first time, with no folder of a last import: the user's Pictures folder, and the home folder
// where the home has none, never the program's working folder.
void ImageImportMenuTest::imageFromFolderStartsInPicturesOrElseTheHomeFolder()
{
    const QByteArray realHome = qgetenv("HOME");
    // Runs on leaving the function, also when a failed check returns early, so later tests get the
    // real home back.
    const auto restoreHome = qScopeGuard([realHome] { qputenv("HOME", realHome); });
    const QString home = TestSupport::testRoot() + QStringLiteral("/scratch/home-without-pictures");
    QDir(home).removeRecursively();
    QVERIFY(QDir().mkpath(home));
    // Set before the menus are built, since on Unix Qt derives the home and Pictures folders from
    // this variable.
    qputenv("HOME", QFile::encodeName(home));
    // entriesNameTheirFolders stores an import folder, which would otherwise win over Pictures.
    App::Settings::instance().unset(QStringLiteral("project/importDir"), App::User);

    QWidget owner;
    Project::Project project(QSize(100, 100));
    // Builds a new menu on each call, so the second call sees the Pictures folder made in between.
    // An empty result means that nothing was asked for.
    const auto folderOpened = [&owner, &project]() {
        ImageImportMenu menu(&project, &owner);
        QSignalSpy opened(&menu, &ImageImportMenu::openDirectory);
        for (QAction *action : menu.actions()) {
            if (action->text() == QLatin1String("Image from folder"))
                action->trigger();
        }
        return opened.isEmpty() ? QString() : opened.first().at(0).toString();
    };
    QCOMPARE(folderOpened(), home);
    QVERIFY(QDir(home).mkdir(QStringLiteral("Pictures")));
    QCOMPARE(folderOpened(), home + QStringLiteral("/Pictures"));
}

BRELVO_TEST_MAIN_WITH(QApplication, ImageImportMenuTest)
#include "tst_imageimportmenu.moc"
