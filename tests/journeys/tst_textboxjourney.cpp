// A user adds a text layer, whose box follows its text, and draws the box larger with a corner handle on
// the canvas: the box drawn is what the exported file, the saved project and the project opened again from
// its card show, and the drag is one step of the history.
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/FormatJPEG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QSize>

#include <algorithm>

namespace {

const QSize textBoxCanvas(640, 400);
const QColor textBoxGround(20, 110, 60);

QJsonObject textBoxLayer(const QJsonObject &document)
{
    for (const QJsonValue &value : document.value(QStringLiteral("layers")).toArray()) {
        if (value.toObject().value(QStringLiteral("type")).toString() == QLatin1String("Text"))
            return value.toObject();
    }
    return QJsonObject();
}

// The layer's box in canvas pixels, as its document keeps it.
QSize textBoxSize(const QJsonObject &layer)
{
    const QJsonObject size = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("size")).toObject();
    return QSize(size.value(QStringLiteral("width")).toInt(), size.value(QStringLiteral("height")).toInt());
}

bool textBoxFixed(const QJsonObject &layer)
{
    return layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("sizeRestricted")).toBool();
}

// What undo and redo give back of the layer: its text's properties, box among them, and its transform.
QByteArray textBoxState(const QJsonObject &layer)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("typeProperties"), layer.value(QStringLiteral("typeProperties"))},
                                     {QStringLiteral("transform"), layer.value(QStringLiteral("transform"))}})
        .toJson(QJsonDocument::Compact);
}

// The resize handle at the bottom right of the selected layer's box on the canvas: of the handles shown
// around it, the one farthest down and right of the box's centre.
bool selectedBoxBottomRight(ProgramSession &program, QPoint *handle)
{
    QPoint centre;
    QList<QPoint> handles;
    if (!program.selectedBox(&centre, &handles))
        return false;
    const auto downRight = [centre](const QPoint &point) { return (point - centre).x() + (point - centre).y(); };
    *handle = *std::max_element(handles.cbegin(), handles.cend(),
                                [&downRight](const QPoint &a, const QPoint &b) { return downRight(a) < downRight(b); });
    return downRight(*handle) > 0;
}

} // namespace

class TextBoxJourney : public QObject
{
    Q_OBJECT

private slots:
    void autoBoxDrawnLargerReopensAndExportsAsDrawn();

private:
    // Ctrl+E to the path, once the export has been written.
    void exportTo(ProgramSession &program, const QString &path);
};

void TextBoxJourney::exportTo(ProgramSession &program, const QString &path)
{
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(path));
    BRELVO_TRY_VERIFY(QFile::exists(path) && program.waitForRenderIdle());
}

// A new text layer (its box following its text) has its bottom right corner handle dragged outward on the
// canvas. Ctrl+Z gives back the box following its text as it was, Ctrl+Shift+Z the box drawn; then Ctrl+E
// to a JPEG, Ctrl+S, Home, the project's card, Ctrl+E again: the saved and the reopened project keep the
// box drawn, and both files show the text in the same place.
void TextBoxJourney::autoBoxDrawnLargerReopensAndExportsAsDrawn()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("text-box"));
    QVERIFY(!home.isEmpty());
    const QString path = home + QStringLiteral("/caption.brelvo");
    {
        Project::Project project(textBoxCanvas);
        project.setBackground(textBoxGround);
        project.setExportFormat(new Project::Export::FormatJPEG);
        QVERIFY(Project::ProjectFile::save(project, path, {}));
    }

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.activateWindow());

    QVERIFY(program.click(QStringLiteral("edit-page__add-text-layer")));
    QJsonObject added;
    BRELVO_TRY_VERIFY(!(added = textBoxLayer(program.documentJson())).isEmpty());
    QVERIFY(!textBoxFixed(added));
    QVERIFY(program.waitForRenderIdle());
    QPoint corner;
    BRELVO_TRY_VERIFY(selectedBoxBottomRight(program, &corner));
    QVERIFY(program.dragOnCanvas(corner, corner + QPoint(120, 90)));
    BRELVO_TRY_VERIFY(textBoxSize(textBoxLayer(program.documentJson())) != textBoxSize(added));
    QVERIFY(program.handleQueuedEvents());
    const QJsonObject drawn = textBoxLayer(program.documentJson());
    const QSize drawnBox = textBoxSize(drawn);
    QVERIFY2(drawnBox.width() > textBoxSize(added).width() + 20 && drawnBox.height() > textBoxSize(added).height() + 20,
             qPrintable(QStringLiteral("the box of %1 x %2 was drawn %3 x %4").arg(textBoxSize(added).width())
                            .arg(textBoxSize(added).height()).arg(drawnBox.width()).arg(drawnBox.height())));

    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(textBoxState(textBoxLayer(program.documentJson())), textBoxState(added));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+Z")));
    BRELVO_TRY_COMPARE(textBoxState(textBoxLayer(program.documentJson())), textBoxState(drawn));
    QVERIFY(program.waitForRenderIdle());

    const QString drawnExport = home + QStringLiteral("/drawn.jpg");
    exportTo(program, drawnExport);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    // Each look into the archive runs a process: the wait is measured by the clock.
    BRELVO_TRY_VERIFY(textBoxSize(textBoxLayer(journeySavedDocument(path))) == drawnBox);
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QStringLiteral(" / "))));

    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    const QString reopenedExport = home + QStringLiteral("/reopened.jpg");
    exportTo(program, reopenedExport);
    if (QTest::currentTestFailed())
        return;

    const JourneyInkOnCanvas drawnInk = journeyInkOnCanvas(QImage(drawnExport), textBoxGround, textBoxCanvas);
    const JourneyInkOnCanvas reopenedInk = journeyInkOnCanvas(QImage(reopenedExport), textBoxGround, textBoxCanvas);
    QVERIFY2(reopenedInk.near(drawnInk), qPrintable(QStringLiteral("exported after the drag: %1; after reopening: %2")
                                                        .arg(drawnInk.describe(), reopenedInk.describe())));
    const QJsonObject reopened = textBoxLayer(program.documentJson());
    QCOMPARE(textBoxSize(reopened), drawnBox);
    QCOMPARE(reopened.value(QStringLiteral("transform")).toObject().value(QStringLiteral("translate")),
             drawn.value(QStringLiteral("transform")).toObject().value(QStringLiteral("translate")));
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, TextBoxJourney)
#include "tst_textboxjourney.moc"
