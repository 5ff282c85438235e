// Importing several pictures at once: the program asks what to make of them, and a user who answers
// with Return gets the answer its blue button offers. And the keys of a user who imports from a field
// of the selected layer's controls.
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
#include <QJsonArray>
#include <QJsonDocument>

class ImportJourney : public QObject
{
    Q_OBJECT

private slots:
    void severalPicturesAnsweredWithReturn();
    void keysOfAMaskFieldGoToTheLayersAfterAnImport();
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

BRELVO_TEST_MAIN_WITH(QApplication, ImportJourney)
#include "tst_importjourney.moc"
