// The export tab as a user passes through it with a saved project of content variations: looking at the
// tab changes nothing of the project, the canvas tool lit on the ribbon is the one the canvas uses in
// every project opened afterwards, and the question that keeps a running batch starts on its primary
// answer, so that a key pressed at once goes on exporting. In a new project, the metadata fields are
// filled from the keyboard alone, Tab taking the typing on from field to field.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QJsonObject>

namespace {

constexpr int pictureCount = 40;

QString exportProgress()
{
    return ProgramSession::exportTabPath + QStringLiteral("::exportProgress");
}

} // namespace

class BatchTabJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void lookingAtTheExportTabChangesNothing();
    void lookingAtTheExportTabOfAProjectWithoutVariationsChangesNothing();
    void toolLitIsTheToolInForceInEveryLaterProject();
    void keyPressedAtTheInterruptQuestionGoesOnExporting();
    void metadataTypedWithTabBetweenTheFieldsIsKept();

private:
    // The program's window on the edit page of the saved project, opened from its card.
    bool openSavedProject();
    // The name of the widget that has the keyboard.
    QString focusedName();
    bool batchRunning();

    QString m_home;
    QString m_saved;
    QString m_batchFolder;
    std::unique_ptr<ProgramSession> m_program;
};

void BatchTabJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("batch-tab"));
    QVERIFY(!m_home.isEmpty());
    QVERIFY(QDir().mkpath(m_home + QStringLiteral("/pictures")));
    m_saved = m_home + QStringLiteral("/variations.brelvo");
    m_batchFolder = m_home + QStringLiteral("/batch");
    Project::Project project(QSize(160, 120));
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    Project::ImageLayer *pictures = nullptr;
    for (int i = 0; i < pictureCount; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 359 / pictureCount, 200, 220));
        const QString path = m_home + QStringLiteral("/pictures/%1.png").arg(i);
        QVERIFY(picture.save(path));
        if (pictures)
            pictures->addItem(assets->assetForFile(path));
        else
            pictures = new Project::ImageLayer(assets->assetForFile(path), &project);
    }
    pictures->setCurrentIndex(0);
    project.addLayer(pictures, 0);
    auto *captions = new Project::TextLayer(QStringLiteral("One"), QFont(QStringLiteral("DejaVu Sans"), 24), &project);
    captions->appendItem(new Project::TextLayerItem(QStringLiteral("Two"), captions));
    project.addLayer(captions, 1);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, m_home, QStringLiteral("{sequence}"));
    QVERIFY(Project::ProjectFile::save(project, m_saved, {}));

    // Opened once, the project is a card on the home page of every later start; opened and left
    // without the export tab, it asks nothing.
    ProgramSession first(m_home + QStringLiteral("/program"));
    QVERIFY2(first.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(first.currentPage(), 0);
    first.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), m_saved}});
    BRELVO_TRY_COMPARE(first.currentPage(), 1);
    // The pictures load under a progress box.
    BRELVO_TRY_VERIFY(first.modalClassName(50).isEmpty());
    QVERIFY(first.waitForRenderIdle());
    const QStringList asked = first.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("the project opened asked: ") + asked.join(QStringLiteral(" / "))));
    QVERIFY(first.quit());

    m_program = std::make_unique<ProgramSession>(m_home + QStringLiteral("/program"));
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
}

// Each case starts on the home page, whatever the case before left up.
void BatchTabJourney::init()
{
    ProgramSession &program = *m_program;
    if (!program.modalClassName(50).isEmpty())
        QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    if (program.currentPage() == 1 && !program.goHome().isEmpty())
        QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
}

void BatchTabJourney::cleanupTestCase()
{
    if (m_program && m_program->process().state() == QProcess::Running)
        QVERIFY(m_program->releaseAllAndQuit());
}

bool BatchTabJourney::openSavedProject()
{
    ProgramSession &program = *m_program;
    return TestLimits::waitFor([&] { return program.currentPage() == 0; }) && program.openProjectCard(0)
           && TestLimits::waitFor([&] { return program.currentPage() == 1 && program.modalClassName(50).isEmpty(); })
           && program.waitForRenderIdle();
}

QString BatchTabJourney::focusedName()
{
    const QString focus = m_program->focusedWidget();
    return focus.isEmpty() ? QString() : m_program->objectProperties(focus).value(QStringLiteral("objectName")).toString();
}

bool BatchTabJourney::batchRunning()
{
    return m_program->objectProperties(m_program->findPath(exportProgress())).value(QStringLiteral("visible")).toBool();
}

// A fresh program, the saved project opened from its card, the tab toggle to the export tab, then Home:
// nothing was changed, so nothing is asked, and nothing can be undone.
void BatchTabJourney::lookingAtTheExportTabChangesNothing()
{
    ProgramSession &program = *m_program;
    QVERIFY(openSavedProject());
    QVERIFY(program.clickTabToggle());
    BRELVO_TRY_VERIFY(program.objectProperties(program.findPath(ProgramSession::exportTabPath))
                          .value(QStringLiteral("visible")).toBool());
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(!program.property(QStringLiteral("edit-page__undo"), QStringLiteral("enabled")).toBool());
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("looking at the export tab asked: ") + asked.join(QStringLiteral(" / "))));
}

// A saved picture without content variations, opened, the export tab shown and left: the outputs switch
// to naming their files by sequence, which their saved pattern already does, so nothing a file holds
// changed and nothing is asked.
void BatchTabJourney::lookingAtTheExportTabOfAProjectWithoutVariationsChangesNothing()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("batch-tab-single"));
    QVERIFY(!home.isEmpty());
    const QString saved = home + QStringLiteral("/picture.brelvo");
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 120, 40));
        const QString path = home + QStringLiteral("/picture.png");
        QVERIFY(picture.save(path));
        Project::Project project(QSize(64, 48));
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(path), &project), 0);
        journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, home, QStringLiteral("{sequence}"));
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY2(program.start({saved}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.clickTabToggle());
    BRELVO_TRY_VERIFY(program.objectProperties(program.findPath(ProgramSession::exportTabPath))
                          .value(QStringLiteral("visible")).toBool());
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.clickTabToggle());
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("looking at the export tab asked: ") + asked.join(QStringLiteral(" / "))));
    QVERIFY(program.quit());
}

// Work on the export tab (an output added), Home, No, then New ▸ Empty document, three times over: the
// select tool is lit in each new project, as it is the one in force, and a click on the canvas leaves
// the fitted zoom; the pan tool, chosen, is lit and zooms where it is clicked.
void BatchTabJourney::toolLitIsTheToolInForceInEveryLaterProject()
{
    ProgramSession &program = *m_program;
    QVERIFY(openSavedProject());
    for (int project = 0; project < 3; ++project) {
        QVERIFY(program.clickTabToggle());
        QVERIFY(program.clickObject(program.findPath(ProgramSession::outputPanelPath + QStringLiteral("::header::addButton"))));
        QVERIFY(program.waitForRenderIdle());
        QVERIFY(program.goHome().contains(QStringLiteral("You have unsaved changes in your project")));
        QVERIFY(program.answerMessageBox(QStringLiteral("No")));
        QVERIFY(program.newProjectFromTemplate(QStringLiteral("Empty document")));
        QVERIFY(program.waitForRenderIdle());

        const QString where = QStringLiteral("in new project %1").arg(project + 1);
        QVERIFY2(program.property(QStringLiteral("edit-page__select-mode"), QStringLiteral("checked")).toBool(), qPrintable(where));
        QVERIFY2(!program.property(QStringLiteral("edit-page__pan-mode"), QStringLiteral("checked")).toBool(), qPrintable(where));
        const QString fitted = program.property(QStringLiteral("edit-page__zoom-levels"), QStringLiteral("text")).toString();
        QVERIFY2(fitted.startsWith(QStringLiteral("Fit")), qPrintable(fitted));
        QVERIFY(program.clickOnCanvas(QPoint(20, 20)));
        QVERIFY(program.waitForRenderIdle());
        QCOMPARE(program.property(QStringLiteral("edit-page__zoom-levels"), QStringLiteral("text")).toString(), fitted);

        QVERIFY(program.click(QStringLiteral("edit-page__pan-mode")));
        BRELVO_TRY_VERIFY(program.property(QStringLiteral("edit-page__pan-mode"), QStringLiteral("checked")).toBool());
        QVERIFY(!program.property(QStringLiteral("edit-page__select-mode"), QStringLiteral("checked")).toBool());
        QVERIFY(program.clickOnCanvas(QPoint(20, 20)));
        BRELVO_TRY_VERIFY(program.property(QStringLiteral("edit-page__zoom-levels"), QStringLiteral("text")).toString() != fitted);
        QVERIFY(program.waitForRenderIdle());

        // The next round starts from the saved project again.
        QVERIFY(program.goHome().isEmpty() || program.answerMessageBox(QStringLiteral("No")));
        QVERIFY(openSavedProject());
    }
    QVERIFY(program.goHome().isEmpty());
}

// A batch under way, Home: the question that keeps the batch has the keyboard on "Continue exporting",
// its primary answer, so Return, or Space, pressed at once goes on exporting.
void BatchTabJourney::keyPressedAtTheInterruptQuestionGoesOnExporting()
{
    ProgramSession &program = *m_program;
    QVERIFY(openSavedProject());
    QVERIFY(program.clickTabToggle());
    // The run's results are kept back, so it is under way at every step however fast the machine is.
    QVERIFY(program.holdOutputs(4) > 0);
    QVERIFY(program.startBatch());
    BRELVO_TRY_VERIFY(batchRunning());
    for (const QString &key : {QStringLiteral("Return"), QStringLiteral("Space")}) {
        // The user works in the window: the question opens over the active window and takes the keyboard.
        QVERIFY(program.activateWindow());
        const QStringList asked = program.goHome();
        QVERIFY2(asked.join(QLatin1Char(' ')).contains(QStringLiteral("You cannot leave the Batch tab while exporting")),
                 qPrintable(asked.join(QStringLiteral(" / "))));
        BRELVO_TRY_COMPARE(focusedName(), QStringLiteral("continueButton"));
        QVERIFY(program.pressKeysInFocus(key));
        BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
        QVERIFY2(batchRunning(), qPrintable(key + QStringLiteral(" stopped the batch")));
        QCOMPARE(program.currentPage(), 1);
    }
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());
    QCOMPARE(QDir(m_home + QStringLiteral("/batch")).entryList(QDir::Files).size(), pictureCount * 2);
    QVERIFY(program.waitForRenderIdle());
}

// A new project with a picture, the export tab, a click into Creator, a name, Tab, a copyright, Tab:
// each text is typed where the keyboard is, and the project keeps both; the second Tab goes on to the
// batch panel.
void BatchTabJourney::metadataTypedWithTabBetweenTheFieldsIsKept()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(m_home + QStringLiteral("/pictures/0.png")));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.clickTabToggle());
    const QString panels = ProgramSession::exportTabPath + QStringLiteral("::exportScroller::qt_scrollarea_viewport::exportScrollArea");
    QVERIFY(program.activate(panels + QStringLiteral("::metadataWidget::contents::inputCreator")));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("Tour Person")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
    BRELVO_TRY_VERIFY(focusedName() != QLatin1String("inputCreator"));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("(c) Tour 2026")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));

    const QJsonObject settings = program.documentJson().value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("metadata/creator")).toString(), QStringLiteral("Tour Person"));
    QCOMPARE(settings.value(QStringLiteral("metadata/copyright")).toString(), QStringLiteral("(c) Tour 2026"));
    const QString batchToggle = program.findPath(panels + QStringLiteral("::batchWidget::header::toggle"));
    BRELVO_TRY_COMPARE(program.focusedWidget(), batchToggle);
}

BRELVO_TEST_MAIN_WITH(QApplication, BatchTabJourney)
#include "tst_batchtabjourney.moc"
