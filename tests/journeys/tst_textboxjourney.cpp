// A user adds a text layer, whose box follows its text, and draws the box larger with a corner handle on
// the canvas: the box drawn is what the exported file, the saved project and the project opened again from
// its card show, and the drag is one step of the history. Texts of three lines made Fixed in the text panel
// keep the box they fill without the outline that says the text does not fit, also once saved and opened.
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TextLayer.h"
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

// The pixels of the outline's colour for a text that does not fit its box (204, 43, 43) about the selected
// box on the canvas, which shows its handles in the outline's corners and in the middle of its sides; -1
// when no box shows selected.
int warningPixelsAboutSelectedBox(ProgramSession &program)
{
    QPoint centre;
    QList<QPoint> handles;
    if (!program.selectedBox(&centre, &handles))
        return -1;
    QRect about(centre, QSize(1, 1));
    for (const QPoint &handle : qAsConst(handles))
        about |= QRect(handle, QSize(1, 1));
    const QImage shown = program.grab(ProgramSession::canvasOverlayPath);
    if (shown.isNull())
        return -1;
    about = about.adjusted(-4, -4, 4, 4).intersected(shown.rect());
    int warning = 0;
    for (int y = about.top(); y <= about.bottom(); ++y) {
        for (int x = about.left(); x <= about.right(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (qAbs(pixel.red() - 204) < 24 && qAbs(pixel.green() - 43) < 24 && qAbs(pixel.blue() - 43) < 24)
                ++warning;
        }
    }
    return warning;
}

} // namespace

class TextBoxJourney : public QObject
{
    Q_OBJECT

private slots:
    void autoBoxDrawnLargerReopensAndExportsAsDrawn();
    void threeLineTextsMadeFixedShowThatTheyFit();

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
    QVERIFY(program.openProjectFile(path));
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

// Three texts of three lines each on a 1920 x 1080 canvas, their boxes following them. The user selects
// each in the layer list and clicks Fixed in the text panel: the box stays the size the text fills, and
// its outline shows no warning that the text does not fit, where every line is drawn whole. Ctrl+S, Home,
// the project's card: each box, selected again, shows no warning either.
void TextBoxJourney::threeLineTextsMadeFixedShowThatTheyFit()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("text-fixed"));
    QVERIFY(!home.isEmpty());
    const QString path = home + QStringLiteral("/lines.brelvo");
    const QStringList texts{QStringLiteral("Jumpy fog\nquietly going\nby the quay"),
                            QStringLiteral("Three\nlines\nhere"),
                            QStringLiteral("A long first line of text\ngap\nthe end, gently")};
    {
        Project::Project project(QSize(1920, 1080));
        project.setBackground(textBoxGround);
        for (int i = 0; i < texts.size(); ++i) {
            auto *layer = new Project::TextLayer(texts.at(i), &project);
            layer->setTranslate(QVector2D(0.0f, 0.5f * float(i - 1)));
            project.addLayer(layer, project.layerCount());
        }
        QVERIFY(Project::ProjectFile::save(project, path, {}));
    }

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    QVERIFY(program.openProjectFile(path));
    QVERIFY(program.activateWindow());
    // The layer of the row, the list showing the top layer first.
    const auto layerAt = [&program](int row) {
        const QJsonArray layers = program.documentJson().value(QStringLiteral("layers")).toArray();
        return layers.at(layers.size() - 1 - row).toObject();
    };

    for (int row = 0; row < texts.size(); ++row) {
        QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), row));
        BRELVO_TRY_VERIFY(layerAt(row).value(QStringLiteral("selected")).toBool());
        const QString fixed = program.findChildPath(program.findPath(QStringLiteral("MainWindow::pages::edit")),
                                                    [](const QString &widgetPath, const QJsonObject &description) {
                                                        return widgetPath.endsWith(QLatin1String("::fontFixed"))
                                                               && description.value(QStringLiteral("properties")).toObject()
                                                                      .value(QStringLiteral("visible")).toBool();
                                                    });
        QVERIFY(!fixed.isEmpty());
        const QSize fitted = textBoxSize(layerAt(row));
        QVERIFY(program.clickObject(fixed));
        BRELVO_TRY_VERIFY(textBoxFixed(layerAt(row)));
        QCOMPARE(textBoxSize(layerAt(row)), fitted);
        QVERIFY(program.waitForRenderIdle() && program.handleQueuedEvents());
        QCOMPARE(warningPixelsAboutSelectedBox(program), 0);
    }

    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    BRELVO_TRY_VERIFY(textBoxFixed(textBoxLayer(journeySavedDocument(path))));
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QStringLiteral(" / "))));
    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    for (int row = 0; row < texts.size(); ++row) {
        QVERIFY(textBoxFixed(layerAt(row)));
        QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), row));
        BRELVO_TRY_VERIFY(layerAt(row).value(QStringLiteral("selected")).toBool());
        QVERIFY(program.waitForRenderIdle() && program.handleQueuedEvents());
        QCOMPARE(warningPixelsAboutSelectedBox(program), 0);
    }
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, TextBoxJourney)
#include "tst_textboxjourney.moc"
