// Importing several pictures at once: the program asks what to make of them, and a user who answers
// with Return gets the answer its blue button offers. And the keys of a user who imports from a field
// of the selected layer's controls. And the window that goes on answering while a picture comes in: its
// row's thumbnail is read while the user works on, and shows once it is there.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/masks/GradientMask.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QColor importedColour(40, 150, 220);

QString importRowPreviewPath()
{
    return ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList::ContentImageItem::preview");
}

// Sends the step that brings the pictures in, waits until a thumbnail's read is kept going, and asks the
// window a few times; empty when every answer, the step's own among them, came within half the limit the
// program keeps the read to, and the read was still going after the last, so that the window answered
// while it ran; else what failed. A window that reads the thumbnail itself answers nothing while the read
// is kept.
QString importUnanswered(ProgramSession &program, int holdLimitMs, const QJsonObject &step)
{
    const int boundMs = holdLimitMs / 2;
    QJsonObject reply;
    const auto ask = [&](const QJsonObject &command) {
        QElapsedTimer answered;
        answered.start();
        reply = program.client().request(command, boundMs);
        // A reply may be empty; one that did not come in time is none.
        return answered.elapsed() < boundMs && program.client().isConnected() && !reply.contains(QStringLiteral("errName"));
    };
    const QString unanswered = QStringLiteral("the window did not answer within %1 ms while the pictures came in").arg(boundMs);
    if (!ask(step))
        return unanswered;
    const QJsonObject heldQuery{{QStringLiteral("action"), QStringLiteral("custom_function")},
                                {QStringLiteral("function"), QStringLiteral("held_picture_preview")}};
    bool answering = true;
    const bool held = TestLimits::waitFor([&] {
        answering = ask(heldQuery);
        return !answering || reply.value(QStringLiteral("held")).toBool();
    }, "a thumbnail's read kept going");
    if (!answering)
        return unanswered;
    if (!held)
        return QStringLiteral("no thumbnail was read");
    const QJsonObject ping{{QStringLiteral("action"), QStringLiteral("widget_by_path")},
                           {QStringLiteral("path"), QStringLiteral("MainWindow")}};
    for (int time = 0; time < 4; ++time) {
        if (!ask(ping))
            return unanswered;
    }
    if (!ask(heldQuery) || !reply.value(QStringLiteral("held")).toBool())
        return QStringLiteral("the read ended before the window was asked: the run was too slow to tell");
    return QString();
}

// Whether the middle of the row's preview shows the imported picture's colour.
bool importRowShowsPicture(ProgramSession &program)
{
    const QImage preview = program.grab(importRowPreviewPath());
    return !preview.isNull() && journeyColoursNear(preview.pixelColor(preview.rect().center()), importedColour, 16);
}

} // namespace

class ImportJourney : public QObject
{
    Q_OBJECT

private slots:
    void severalPicturesAnsweredWithReturn();
    void keysOfAMaskFieldGoToTheLayersAfterAnImport();
    void windowAnswersWhileAPictureComesIn();
    void severalPicturesComeInWhileTheWindowAnswers();
};

void ImportJourney::severalPicturesAnsweredWithReturn()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("import-answered-with-return"));
    QVERIFY(!home.isEmpty());
    QJsonArray pictures;
    for (int i = 0; i < 3; ++i) {
        const QString path = home + QStringLiteral("/picture-%1.png").arg(i);
        QVERIFY(journeyQuarteredPicture(QSize(160 + 40 * i, 120)).save(path));
        pictures.append(path);
    }

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    program.callFunction(QStringLiteral("import_multiple_image"), {{QStringLiteral("images"), pictures}});
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Multiple image import")));

    // Return where the keyboard is in the question, as a user presses it.
    const QString focus = program.focusedPath();
    QVERIFY2(focus.contains(QStringLiteral("::MultiImageImportDialog::")), qPrintable(focus));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Return")));
    // The import adds its layers in one step.
    const auto layers = [&program] { return program.documentJson().value(QStringLiteral("layers")).toArray(); };
    BRELVO_TRY_VERIFY(!layers().isEmpty());
    QCOMPARE(layers().size(), 1);
    const QJsonObject layer = layers().first().toObject();
    const QJsonArray items = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("items")).toArray();
    QVERIFY2(items.size() == 3, QJsonDocument(layer).toJson(QJsonDocument::Compact).constData());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// In a field of the selected layer's mask, the user imports a picture with Ctrl+I. The new layer is
// selected and the mask's field goes with the layer left behind: the keys are on the list of layers,
// not on the window's Home button, where Space or Return would leave the project.
void ImportJourney::keysOfAMaskFieldGoToTheLayersAfterAnImport()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("import-from-a-mask-field"));
    QVERIFY(!home.isEmpty());
    const QString first = home + QStringLiteral("/first.png");
    const QString second = home + QStringLiteral("/second.png");
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(first));
    QVERIFY(journeyQuarteredPicture(QSize(80, 60)).save(second));
    const QString saved = home + QStringLiteral("/masked.brelvo");
    {
        Project::Project project(QSize(160, 120));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(first), &project);
        layer->addMask(new Project::Masks::GradientMask(), 0);
        project.addLayer(layer, 0);
        project.selectLayers({0});
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }

    ProgramSession program(home);
    QVERIFY(program.start());
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.activateWindow());
    QString field;
    BRELVO_TRY_VERIFY(!(field = program.findChildPath(QString(), [](const QString &path, const QJsonObject &description) {
                            return path.contains(QStringLiteral("::masksWidget::"))
                                   && description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("QAbstractSpinBox"))
                                   && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
                        })).isEmpty());
    QVERIFY(program.activateObject(field));
    BRELVO_TRY_VERIFY(program.focusedPath().contains(QStringLiteral("::masksWidget::")));

    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+I")));
    QVERIFY(program.answerFileDialog(second));
    const auto layers = [&program] { return program.documentJson().value(QStringLiteral("layers")).toArray(); };
    BRELVO_TRY_COMPARE(layers().size(), 2);
    BRELVO_TRY_VERIFY(program.focusedPath().contains(QStringLiteral("::layerListView")));
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// The picture's thumbnail is read while the window answers, and shows in its row once read. The read is
// kept going for as long as the steps take, so that they overlap it on any machine.
void ImportJourney::windowAnswersWhileAPictureComesIn()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("import-while-answering"));
    QVERIFY(!home.isEmpty());
    // The canvas's own size: no question about it comes between.
    const QString path = home + QStringLiteral("/picture.png");
    QImage picture(1200, 1800, QImage::Format_RGB32);
    picture.fill(importedColour);
    QVERIFY(picture.save(path));

    ProgramSession program(home);
    QVERIFY(program.start({QStringLiteral("--new")}));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    const int limitMs = program.holdPicturePreview(TestLimits::waitMs());
    QVERIFY(limitMs > 0);
    const QString unanswered = importUnanswered(program, limitMs,
                                                {{QStringLiteral("action"), QStringLiteral("custom_function")},
                                                 {QStringLiteral("function"), QStringLiteral("import_image")},
                                                 {QStringLiteral("path"), path}});
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
    // The layer is there; its row shows nothing of a picture not read yet.
    QCOMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    QVERIFY2(!importRowShowsPicture(program), "the row shows a thumbnail not read yet");
    program.releasePicturePreview();
    BRELVO_TRY_VERIFY2(importRowShowsPicture(program), "the row does not show the picture read");
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// Several pictures as one layer: the answer to the question is taken in while a thumbnail is read.
void ImportJourney::severalPicturesComeInWhileTheWindowAnswers()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("several-while-answering"));
    QVERIFY(!home.isEmpty());
    QJsonArray pictures;
    for (int i = 0; i < 3; ++i) {
        const QString path = home + QStringLiteral("/picture-%1.png").arg(i);
        QImage picture(1200, 1800, QImage::Format_RGB32);
        picture.fill(importedColour);
        QVERIFY(picture.save(path));
        pictures.append(path);
    }

    ProgramSession program(home);
    QVERIFY(program.start({QStringLiteral("--new")}));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    const int limitMs = program.holdPicturePreview(TestLimits::waitMs());
    QVERIFY(limitMs > 0);
    program.callFunction(QStringLiteral("import_multiple_image"), {{QStringLiteral("images"), pictures}});
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Multiple image import")));
    const QString single = program.find(QStringLiteral("multi-import-import__single"));
    QVERIFY(!single.isEmpty());
    const QString unanswered = importUnanswered(program, limitMs,
                                                {{QStringLiteral("action"), QStringLiteral("widget_click")},
                                                 {QStringLiteral("oid"), single},
                                                 {QStringLiteral("mouseButton"), 1}});
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
    const QJsonArray layers = program.documentJson().value(QStringLiteral("layers")).toArray();
    QCOMPARE(layers.size(), 1);
    QCOMPARE(layers.first().toObject().value(QStringLiteral("typeProperties")).toObject()
                 .value(QStringLiteral("items")).toArray().size(), 3);
    program.releasePicturePreview();
    BRELVO_TRY_VERIFY2(importRowShowsPicture(program), "the row does not show the picture read");
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, ImportJourney)
#include "tst_importjourney.moc"
