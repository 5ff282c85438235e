#include "app/Settings.h"
#include "project/Project.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/ImageImportMenu.h"
#include "ui/widgets/MenuHeading.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

class ImageImportMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void entriesNameTheirFolders();
};

void ImageImportMenuTest::entriesNameTheirFolders()
{
    QWidget owner;
    Project::Project project(QSize(100, 100));
    const QString saved = TestSupport::testRoot() + QStringLiteral("/work/poster.brelvo");
    QDir().mkpath(TestSupport::testRoot() + QStringLiteral("/work"));
    QVERIFY(project.save(saved, QVariantMap()));
    ImageImportMenu menu(&project, &owner);
    QSignalSpy opened(&menu, &ImageImportMenu::openDirectory);

    const auto entry = [&menu](const QString &text) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    const QString pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);

    // The first time, the last import folder is the user's pictures.
    App::Settings::instance().unset(QStringLiteral("project/importDir"), App::User);
    entry(QStringLiteral("Image from folder"))->trigger();
    QCOMPARE(opened.takeLast().at(0).toString(), pictures);
    App::Settings::instance().setValue(QStringLiteral("project/importDir"), QStringLiteral("/srv/shoot"), App::User);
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
        if (!action->isSeparator() && !qobject_cast<MenuHeading *>(action) && action->isEnabled()) {
            action->trigger();
            rootOffered = rootOffered || opened.takeLast().at(0).toString() == QStringLiteral("/");
        }
    }
    QVERIFY(rootOffered);
}

BRELVO_TEST_MAIN_WITH(QApplication, ImageImportMenuTest)
#include "tst_imageimportmenu.moc"
