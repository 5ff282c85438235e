// Files carry the canvas's resolution, so a print shop prints them the size the canvas describes. A
// user makes a 4 x 6 inch canvas with a solid layer, sets it to 150 dpi in the canvas settings and
// saves it; the JPEG and PNG exports and the batch's JPEG and TIFF all claim 150 dpi, in every tag that
// tells it. A canvas whose dimensions are Custom still shows its resolution there, and takes a new one.
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/ClaimedResolutions.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

class ResolutionJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    ResolutionJourney()
        : SharedProgramJourney(QStringLiteral("resolution"))
    {}

private slots:
    void filesClaimTheCanvasResolution();

private:
    // Opens the canvas settings, chooses the dimensions unless empty, enters the resolution in its
    // field, which must be on screen, and applies them; waits until the canvas has that resolution.
    void setCanvasResolution(const QString &dimensions, int dotsPerInch);
    int canvasValue(const QString &key)
    {
        return m_program->documentJson().value(QStringLiteral("canvas")).toObject().value(key).toInt();
    }
};

void ResolutionJourney::setCanvasResolution(const QString &dimensions, int dotsPerInch)
{
    ProgramSession &program = *m_program;
    QVERIFY(program.click(QStringLiteral("edit-page__canvas-settings__open")));
    QCOMPARE(program.modalClassName(journeyStepTimeoutMs), QStringLiteral("CanvasSettingsDialog"));
    if (!dimensions.isEmpty())
        QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("canvas-settings__template")), dimensions));
    const QString field = program.find(QStringLiteral("canvas-settings__dpi"));
    QVERIFY2(program.objectProperties(field).value(QStringLiteral("visible")).toBool(),
             qPrintable(QStringLiteral("the canvas settings hide the resolution of %1 dimensions").arg(dimensions)));
    const QString input = program.findChildPath(field, [](const QString &path, const QJsonObject &) {
        return path.endsWith(QLatin1String("::ScrollBlockedQSpinBox"));
    });
    QVERIFY(program.setObjectProperties(input, {{QStringLiteral("value"), dotsPerInch}}));
    QVERIFY(program.click(QStringLiteral("canvas-settings__apply")));
    BRELVO_TRY_COMPARE(canvasValue(QStringLiteral("dpi")), dotsPerInch);
    QVERIFY(program.waitForRenderIdle());
}

void ResolutionJourney::filesClaimTheCanvasResolution()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    QVERIFY(program.waitForRenderIdle());
    setCanvasResolution(QString(), 150);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(canvasValue(QStringLiteral("width")), 600);
    QCOMPARE(canvasValue(QStringLiteral("height")), 900);

    const QString saved = m_home + QStringLiteral("/four-by-six.brelvo");
    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"),
                                    QStringLiteral("edit-page__project-menu__menu"), QStringLiteral("Save as")));
    QVERIFY(program.answerFileDialog(saved));
    BRELVO_TRY_VERIFY(QFile::exists(saved));
    QCOMPARE(
        journeySavedDocument(saved).value(QStringLiteral("canvas")).toObject().value(QStringLiteral("dpi")).toInt(),
        150);

    const QString jpeg = m_home + QStringLiteral("/export.jpg");
    const QString png = m_home + QStringLiteral("/export.png");
    for (const QString &file : {jpeg, png}) {
        QVERIFY(program.chooseExportSettings(file.endsWith(QLatin1String("jpg")) ? QStringLiteral("JPEG")
                                                                                 : QStringLiteral("PNG")));
        QVERIFY(program.startExport(file));
        BRELVO_TRY_VERIFY(QFile::exists(file));
        QVERIFY(program.waitForRenderIdle());
    }

    // The project's output writes JPEGs; one more writes TIFFs.
    const QString jpegFolder = m_home + QStringLiteral("/batch-jpeg");
    const QString tiffFolder = m_home + QStringLiteral("/batch-tiff");
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.setOutputFolder(0, jpegFolder));
    QVERIFY(
        program.clickObject(program.findPath(ProgramSession::outputPanelPath + QStringLiteral("::header::addButton"))));
    QVERIFY(program.chooseOutputOption(1, QStringLiteral("inputFormat"), QStringLiteral("TIFF")));
    QVERIFY(program.setOutputFolder(1, tiffFolder));
    QVERIFY(program.startBatch());
    QVERIFY(program.closeBatchSummary());
    QVERIFY(program.clickTabToggle());

    QStringList files{jpeg, png};
    for (const QString &folder : {jpegFolder, tiffFolder}) {
        const QStringList written = QDir(folder).entryList(QDir::Files);
        QCOMPARE(written.size(), 1);
        files << folder + QLatin1Char('/') + written.first();
    }
    QStringList failures;
    for (const QString &file : qAsConst(files))
        failures << resolutionMismatch(file, 150);
    failures.removeAll(QString());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));

    // Custom dimensions keep the field, and what is entered there reaches the next file.
    setCanvasResolution(QStringLiteral("Custom"), 240);
    if (QTest::currentTestFailed())
        return;
    const QString custom = m_home + QStringLiteral("/custom.png");
    QVERIFY(program.startExport(custom));
    BRELVO_TRY_VERIFY(QFile::exists(custom));
    const QString failure = resolutionMismatch(custom, 240);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

BRELVO_TEST_MAIN_WITH(QApplication, ResolutionJourney)
#include "tst_resolutionjourney.moc"
