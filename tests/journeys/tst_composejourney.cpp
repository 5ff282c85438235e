// A user composes a picture in the window, from a template to two exported files, and gets what
// the engine makes of the saved project; and what the window does with input it cannot use.
#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestSupport.h"
// The asset manager must come before the project class's name shadows the namespace's.
#include "project/AssetManager.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/export/Exporter.h"
#include "project/export/MetadataWriter.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "render/plugin-host/EffectFactory.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor composeScreenGreen(20, 200, 40);

QImage composeQuarters()
{
    return journeyQuarteredPicture(QSize(240, 180));
}

// A subject, an orange disc, on a green screen.
QImage composeGreenScreen()
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(composeScreenGreen);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 120, 60));
    painter.drawEllipse(QPointF(80, 60), 40, 40);
    return image;
}

QJsonArray composeLayers(ProgramSession &program)
{
    return program.documentJson().value(QStringLiteral("layers")).toArray();
}

// The document's layer of that type; for image layers, the one showing the file of that name.
QJsonObject composeLayer(ProgramSession &program, const QString &type, const QString &fileName = QString())
{
    const QJsonObject document = program.documentJson();
    for (const QJsonValue &value : document.value(QStringLiteral("layers")).toArray()) {
        const QJsonObject layer = value.toObject();
        if (layer.value(QStringLiteral("type")).toString() != type)
            continue;
        if (fileName.isEmpty())
            return layer;
        const QString assetId = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("items")).toArray()
                                    .at(0).toObject().value(QStringLiteral("assetId")).toString();
        const QString file = document.value(QStringLiteral("assets")).toObject().value(assetId).toObject()
                                 .value(QStringLiteral("filename")).toString();
        if (QFileInfo(file).fileName() == fileName)
            return layer;
    }
    return QJsonObject();
}

// The layer's box on the canvas: the box's centre (the anchor) and its corner handles, of the
// one box whose handles show, which is the selected layer's.
struct ComposeBox
{
    QPoint centre;
    QList<QPoint> corners;
    QPoint rotationHandle;
};

bool composeSelectedBox(ProgramSession &program, ComposeBox *box)
{
    const QList<ProgramSession::CanvasItem> items = program.canvasItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).depth != 0 || items.at(i).className != QLatin1String("Hud::LayerEditor"))
            continue;
        ComposeBox found;
        found.centre = items.at(i).centre;
        QList<QPoint> handles;
        bool rotationShown = false;
        for (int j = i + 1; j < items.size() && items.at(j).depth > 0; ++j) {
            const ProgramSession::CanvasItem &child = items.at(j);
            if (child.className == QLatin1String("Hud::LayerEditorRotationHandle")) {
                rotationShown = child.visible;
                found.rotationHandle = child.centre;
            } else if (child.visible && child.className == QLatin1String("QGraphicsObject") && child.centre != found.centre) {
                handles.append(child.centre);
            }
        }
        if (!rotationShown)
            continue;
        // The corners are the handles farthest from the centre.
        std::sort(handles.begin(), handles.end(), [&](const QPoint &a, const QPoint &b) {
            return QLineF(a, found.centre).length() > QLineF(b, found.centre).length();
        });
        found.corners = handles.mid(0, 4);
        *box = found;
        return found.corners.size() == 4;
    }
    return false;
}

QPoint composeToward(const QPoint &from, const QPoint &to, double fraction)
{
    return from + QPoint(int(std::lround((to.x() - from.x()) * fraction)), int(std::lround((to.y() - from.y()) * fraction)));
}

// Waits for one layer more than before; a first image of another size than the canvas asks whether
// to resize it, and the canvas keeps its size.
bool composeLayerAddedKeepingCanvas(ProgramSession &program, int before)
{
    return TestLimits::waitFor([&] {
        if (program.modalClassName(100) == QLatin1String("MessageDialog")
            && program.modalTexts().contains(QStringLiteral("Canvas size mismatch")))
            program.answerMessageBox(QStringLiteral("No"));
        return composeLayers(program).size() == before + 1;
    });
}

// Adds the image file as a layer through the image button's menu and the file dialog.
bool composeAddImage(ProgramSession &program, const QString &path)
{
    const int before = composeLayers(program).size();
    return program.chooseMenuEntry(QStringLiteral("edit-page__add-image-layer"), QStringLiteral("image-import-menu"),
                                   QStringLiteral("Image from folder"))
           && program.answerFileDialog(path) && composeLayerAddedKeepingCanvas(program, before);
}

bool composeSaveAs(ProgramSession &program, const QString &path)
{
    return program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                   QStringLiteral("Save as"))
           && program.answerFileDialog(path) && TestLimits::waitFor([&] { return QFile::exists(path); });
}

// Sets the single export's format in the export settings dialog, then exports through the
// window's export button and its location dialog.
// Starts the program on a new project and adds a solid layer, waiting for its render.
bool composeStartWithSolidLayer(ProgramSession &program)
{
    return program.start({QStringLiteral("--new")})
           && TestLimits::waitFor([&] { return program.currentPage() == 1; }) && program.activateWindow()
           && program.click(QStringLiteral("edit-page__add-solid-layer")) && program.waitForRenderIdle();
}

bool composeStartExport(ProgramSession &program, const QString &format, const QString &profile, const QString &path)
{
    return program.chooseExportSettings(format, profile) && program.startExport(path);
}

bool composeExport(ProgramSession &program, const QString &format, const QString &profile, const QString &path)
{
    return composeStartExport(program, format, profile, path)
           && TestLimits::waitFor([&] { return QFile::exists(path); }) && program.waitForRenderIdle();
}

// The texts of the message box on screen when it is the one with that title; empty otherwise.
QStringList composeBoxTexts(ProgramSession &program, const QString &title)
{
    if (program.modalClassName(100) != QLatin1String("MessageDialog"))
        return QStringList();
    const QStringList texts = program.modalTexts();
    return texts.contains(title) ? texts : QStringList();
}

QString composeProfileDescription(const QString &path)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), path});
    if (!exiftool.waitForFinished(TestLimits::waitMs()))
        return QString();
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int composeLargestDifference(const QImage &a, const QImage &b, QPoint *where)
{
    if (a.size() != b.size())
        return -1;
    const QImage first = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage second = b.convertToFormat(QImage::Format_RGBA8888);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar *p = first.constScanLine(y);
        const uchar *q = second.constScanLine(y);
        for (int x = 0; x < first.width() * 4; ++x) {
            const int difference = std::abs(int(p[x]) - int(q[x]));
            if (difference > largest) {
                largest = difference;
                *where = QPoint(x / 4, y);
            }
        }
    }
    return largest;
}

} // namespace

class ComposeJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void composedPictureExportsWhatTheEngineRenders();
    void damagedImagePastedLeavesTheProjectAsItWas();
    void pastedPicturesKeepFilesOfTheirOwn();
    void failedExportSaysWhy();
    void exportOfAnAreaMaskWithoutWidthSaysWhy();

private:
    // The saved project rendered by the engine alone and written by the exporter with the
    // project's own export format, as the window's export would write it.
    QImage engineExport(const QString &projectPath, const QString &outputPath);
};

void ComposeJourney::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    // As the program does: effects read from project files come from the plug-in registry.
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });
}

QImage ComposeJourney::engineExport(const QString &projectPath, const QString &outputPath)
{
    Project::Project project;
    QVariantMap viewer;
    if (!project.open(projectPath, viewer) || !project.exportFormat())
        return QImage();
    RenderEngine engine(&project);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, &project);
    if (exports.isEmpty() && !exports.wait(TestLimits::waitMs()))
        return QImage();
    const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
    if (!result || result->requestId() != id || result->hasFailures() || !result->placeholders().isEmpty() || !result->bitmap())
        return QImage();
    const QList<QString> errors = Project::Export::Exporter::exportTask(
        result->bitmap(), {result->workingProfile(), result->renderingIntent(), double(project.dpi())}, outputPath,
        Project::Export::Exporter::formatSettings(project.exportFormat()), Project::Export::MetadataWriter());
    result->releaseBitmap();
    return errors.isEmpty() ? QImage(outputPath) : QImage();
}

void ComposeJourney::composedPictureExportsWhatTheEngineRenders()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/compose");
    QDir().mkpath(home);
    const QString quarters = home + QStringLiteral("/quarters.png");
    const QString screen = home + QStringLiteral("/screen.png");
    QVERIFY(composeQuarters().save(quarters));
    QVERIFY(composeGreenScreen().save(screen));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.activateWindow());

    // A template project from the home page, and two pictures from files on its canvas.
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("2 x 2.5 inch")));
    QVERIFY(composeAddImage(program, quarters));
    QVERIFY(composeAddImage(program, screen));
    const QJsonObject canvas = program.documentJson().value(QStringLiteral("canvas")).toObject();
    QCOMPARE(QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()), QSize(600, 750));
    QVERIFY(program.waitForRenderIdle());

    // The green screen picture, the one selected, is moved and turned with its handles on the canvas.
    ComposeBox box;
    QVERIFY(composeSelectedBox(program, &box));
    // The view's zoom: the box's half diagonal on the screen over the picture's (80, 60).
    const double zoom = QLineF(box.centre, box.corners.at(0)).length() / 100.0;
    QVERIFY(zoom > 0.1);
    const QPoint grip = composeToward(box.centre, box.corners.at(0), 0.5);
    QVERIFY(program.dragOnCanvas(grip, grip + QPoint(40, 30)));
    QJsonObject transform;
    BRELVO_TRY_VERIFY((transform = composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("transform")).toObject(),
                       transform.value(QStringLiteral("translate")).toObject().value(QStringLiteral("x")).toDouble() != 0.0));
    const QJsonObject translate = transform.value(QStringLiteral("translate")).toObject();
    // The box moved by (40, 30) screen pixels: that many canvas pixels at the view's zoom, on the
    // canvas's scale of -1 to 1 across.
    QVERIFY2(std::abs(translate.value(QStringLiteral("x")).toDouble() - 2.0 * 40.0 / zoom / 600.0) < 0.01, qPrintable(QJsonDocument(translate).toJson()));
    QVERIFY2(std::abs(translate.value(QStringLiteral("y")).toDouble() - 2.0 * 30.0 / zoom / 750.0) < 0.01, qPrintable(QJsonDocument(translate).toJson()));

    QVERIFY(composeSelectedBox(program, &box));
    const double radius = QLineF(box.centre, box.rotationHandle).length();
    const QPoint turned = box.centre + QPoint(int(std::lround(radius * std::sin(M_PI / 6))), -int(std::lround(radius * std::cos(M_PI / 6))));
    QVERIFY(program.dragOnCanvas(box.rotationHandle, turned));
    double rotation = 0.0;
    BRELVO_TRY_VERIFY((rotation = composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("transform")).toObject()
                                      .value(QStringLiteral("rotation")).toDouble(),
                       std::abs(rotation - 30.0) < 1.0));
    ComposeBox turnedBox;
    BRELVO_TRY_VERIFY(composeSelectedBox(program, &turnedBox) && turnedBox.rotationHandle != box.rotationHandle);

    // Curves, then a chroma key whose colour the user picks from the green screen on the canvas. The
    // picker opens showing its whole list, without a scroll bar.
    QVERIFY(program.click(QStringLiteral("effect-control__add")));
    const QJsonObject pickerParts = program.client().request(QStringLiteral("widget_list"),
                                                             {{QStringLiteral("oid"), program.find(QStringLiteral("effect-add-menu__view"))}});
    const QString pickerScrollBar = pickerParts.value(QStringLiteral("qt_scrollarea_vcontainer")).toObject().value(QStringLiteral("children"))
                                        .toObject().value(QStringLiteral("QScrollBar")).toObject().value(QStringLiteral("oid")).toString();
    QVERIFY(!pickerScrollBar.isEmpty());
    BRELVO_TRY_VERIFY(!program.objectProperties(pickerScrollBar).value(QStringLiteral("visible")).toBool());
    QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), QStringLiteral("Curves")));
    BRELVO_TRY_COMPARE(composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("effects")).toArray().size(), 1);
    QVERIFY(program.click(QStringLiteral("effect-control__add")));
    QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), QStringLiteral("Chroma Key")));
    BRELVO_TRY_COMPARE(composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("effects")).toArray().size(), 2);
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("method")), QStringLiteral("Manual")));
    const QString pipette = program.find(QStringLiteral("keyColor"));
    QVERIFY(!pipette.isEmpty());
    const QString pipetteButton = program.client().request(QStringLiteral("widget_list"), {{QStringLiteral("oid"), pipette}})
                                      .value(QStringLiteral("btn")).toObject().value(QStringLiteral("oid")).toString();
    QVERIFY(!program.client().request(QStringLiteral("widget_click"), {{QStringLiteral("oid"), pipetteButton}, {QStringLiteral("mouseButton"), 1}})
                 .contains(QStringLiteral("errName")));
    // The pipette stays down while the eye-dropper waits for its click.
    BRELVO_TRY_VERIFY(program.client().request(QStringLiteral("object_properties"), {{QStringLiteral("oid"), pipetteButton}})
                          .value(QStringLiteral("checked")).toBool());
    // Near a corner of the picture, well away from the disc in its middle.
    QVERIFY(program.clickOnCanvas(composeToward(turnedBox.centre, turnedBox.corners.at(0), 0.85)));
    QJsonObject keyColour;
    BRELVO_TRY_VERIFY((keyColour = composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("effects")).toArray().at(0).toObject()
                         .value(QStringLiteral("values")).toObject().value(QStringLiteral("keyColor")).toObject(),
         !keyColour.isEmpty()));
    const QColor picked(keyColour.value(QStringLiteral("r")).toInt(), keyColour.value(QStringLiteral("g")).toInt(),
                        keyColour.value(QStringLiteral("b")).toInt());
    QVERIFY2(std::abs(picked.red() - composeScreenGreen.red()) <= 3 && std::abs(picked.green() - composeScreenGreen.green()) <= 3
                 && std::abs(picked.blue() - composeScreenGreen.blue()) <= 3,
             qPrintable(picked.name()));

    // A gradient mask on the keyed picture.
    QVERIFY(program.chooseMenuEntry(QStringLiteral("mask-control__add"), QStringLiteral("mask-control__add__menu"), QStringLiteral("Gradient")));
    BRELVO_TRY_COMPARE(composeLayer(program, QStringLiteral("Image"), QStringLiteral("screen.png")).value(QStringLiteral("masks")).toArray().at(0).toObject()
                           .value(QStringLiteral("type")).toString(),
                       QStringLiteral("Gradient"));

    // A text layer, its text typed into its box on the canvas.
    QVERIFY(program.click(QStringLiteral("edit-page__add-text-layer")));
    BRELVO_TRY_COMPARE(composeLayers(program).size(), 3);
    // The text panel names the family the text is drawn in, the default one, and reports nothing missing.
    const QString familyBox = program.findChildPath(program.findPath(QStringLiteral("MainWindow::pages::edit")),
                                                    [](const QString &path, const QJsonObject &) {
                                                        return path.endsWith(QLatin1String("::fontFamily"));
                                                    });
    QVERIFY(!familyBox.isEmpty());
    BRELVO_TRY_COMPARE(program.objectProperties(program.findIn(familyBox, QStringLiteral("selected-item")))
                           .value(QStringLiteral("text")).toString(),
                       QStringLiteral("Arial"));
    QCOMPARE(program.objectProperties(familyBox).value(QStringLiteral("toolTip")).toString(), QStringLiteral("Font family"));
    BRELVO_TRY_VERIFY(composeSelectedBox(program, &box));
    QVERIFY(program.activate(ProgramSession::canvasOverlayPath));
    QVERIFY(program.clickOnCanvas(composeToward(box.centre, box.corners.at(0), 0.5), true));
    // The box opens its text editor.
    const auto editorOpen = [&program] {
        const QList<ProgramSession::CanvasItem> items = program.canvasItems();
        return std::any_of(items.cbegin(), items.cend(), [](const ProgramSession::CanvasItem &item) {
            return item.visible && item.className == QLatin1String("QGraphicsProxyWidget");
        });
    };
    BRELVO_TRY_VERIFY(editorOpen());
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("Sunny day")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Num+Enter")));
    BRELVO_TRY_COMPARE(composeLayer(program, QStringLiteral("Text")).value(QStringLiteral("typeProperties")).toObject()
                           .value(QStringLiteral("items")).toArray().at(0).toObject().value(QStringLiteral("text")).toString(),
                       QStringLiteral("Sunny day"));

    // A solid layer over everything, multiplied.
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(composeLayers(program).size(), 4);
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("transform-control__blending")), QStringLiteral("Multiply")));
    BRELVO_TRY_COMPARE(composeLayer(program, QStringLiteral("Solid")).value(QStringLiteral("blending")).toObject()
                           .value(QStringLiteral("mode")).toString(),
                       QStringLiteral("BlendMode_Multiply"));
    QVERIFY(program.waitForRenderIdle());

    // Exported as a PNG in Adobe RGB and as a JPEG, each followed by a save of the project.
    const QString png = home + QStringLiteral("/postcard.png");
    const QString jpeg = home + QStringLiteral("/postcard.jpg");
    const QString pngProject = home + QStringLiteral("/postcard-png.brelvo");
    const QString jpegProject = home + QStringLiteral("/postcard-jpeg.brelvo");
    QVERIFY(composeExport(program, QStringLiteral("PNG"), QStringLiteral("Adobe RGB (1998)"), png));
    QVERIFY(composeSaveAs(program, pngProject));
    QVERIFY(composeExport(program, QStringLiteral("JPEG"), QString(), jpeg));
    QVERIFY(composeSaveAs(program, jpegProject));

    // The saved project opened again from its card on the home page: nothing is asked, though the
    // text layer's family, the default one, is installed here only as its metric-compatible stand-in.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    if (!program.modalClassName(1000).isEmpty())
        QFAIL(qPrintable(QStringLiteral("the program asked: ") + program.modalTexts().join(QLatin1Char(' '))));
    QCOMPARE(composeLayers(program).size(), 4);
    QCOMPARE(composeLayer(program, QStringLiteral("Text")).value(QStringLiteral("typeProperties")).toObject()
                 .value(QStringLiteral("fontFamily")).toString(),
             QStringLiteral("Arial"));
    QVERIFY(program.quit());

    // What the user gets: files that decode, in the colours they were set to, with the pixels the
    // engine alone makes of the saved project. A JPEG is written in sRGB without a profile, as the
    // web expects it; the PNG carries the profile chosen for it.
    const struct
    {
        QString file;
        QString project;
        QString profile;
        QColorSpace space;
        int tolerance;
    } outputs[] = {{png, pngProject, QStringLiteral("Adobe RGB (1998)"), QColorSpace(QColorSpace::AdobeRgb), 1},
                   {jpeg, jpegProject, QString(), QColorSpace(QColorSpace::SRgb), 4}};
    for (const auto &output : outputs) {
        const QImage exported(output.file);
        QVERIFY2(!exported.isNull(), qPrintable(output.file));
        QCOMPARE(exported.size(), QSize(600, 750));
        QCOMPARE(composeProfileDescription(output.file), output.profile);
        // The middle of the picture's red quarter, which nothing covers: its sRGB colour in the
        // output's colour space, as Qt's own colour conversion gives it.
        const QColor red = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(output.space).map(QColor(200, 40, 40));
        const QColor shown = exported.pixelColor(240, 330);
        QVERIFY2(std::abs(shown.red() - red.red()) <= output.tolerance && std::abs(shown.green() - red.green()) <= output.tolerance
                     && std::abs(shown.blue() - red.blue()) <= output.tolerance,
                 qPrintable(QStringLiteral("%1 shows %2 where %3 was expected").arg(output.file, shown.name(), red.name())));
        const QImage reference = engineExport(output.project, output.file + QStringLiteral(".engine.") + QFileInfo(output.file).suffix());
        QVERIFY2(!reference.isNull(), qPrintable(output.project));
        QPoint where;
        const int difference = composeLargestDifference(exported, reference, &where);
        QVERIFY2(difference >= 0 && difference <= 1,
                 qPrintable(QStringLiteral("%1 differs from the engine's render by %2 at (%3, %4)")
                                .arg(output.file).arg(difference).arg(where.x()).arg(where.y())));
    }
}

void ComposeJourney::damagedImagePastedLeavesTheProjectAsItWas()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/paste");
    QDir().mkpath(home);
    // A PNG cut off after its header.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        composeQuarters().save(&buffer, "PNG");
    }
    const QString damaged = home + QStringLiteral("/damaged.png");
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(60));
    }

    ProgramSession program(home);
    QVERIFY(program.start({QStringLiteral("--new")}));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.activateWindow());
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    const QJsonObject before = program.documentJson();

    // The file is on the clipboard as a file manager puts it there; the user pastes it into the window.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(damaged)});
    QGuiApplication::clipboard()->setMimeData(data);
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+V")));
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Import image failed")));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    QVERIFY(program.handleQueuedEvents());
    QCOMPARE(program.documentJson(), before);
    QVERIFY(program.quit());
}

void ComposeJourney::pastedPicturesKeepFilesOfTheirOwn()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/paste-twice");
    QDir().mkpath(home);
    ProgramSession program(home);
    QVERIFY(program.start({QStringLiteral("--new")}));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);

    // Two pictures copied from another program and pasted one after the other, within a moment.
    for (const QImage &picture : {composeQuarters(), composeGreenScreen()}) {
        const int before = composeLayers(program).size();
        auto *data = new QMimeData;
        data->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(data);
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+V")));
        QVERIFY(composeLayerAddedKeepingCanvas(program, before));
    }
    // Each layer shows its own picture from its own file: the second paste did not overwrite the first.
    QVERIFY(program.waitForRenderIdle());
    const QJsonObject assets = program.documentJson().value(QStringLiteral("assets")).toObject();
    QCOMPARE(assets.size(), 2);
    QStringList files;
    QList<QSize> sizes;
    for (const QJsonValue &asset : assets) {
        // Named from the folder of the project file, which a new project has in the documents folder.
        const QString file = QDir::cleanPath(QDir(home + QStringLiteral("/Documents"))
                                                 .absoluteFilePath(asset.toObject().value(QStringLiteral("filename")).toString()));
        files.append(file);
        sizes.append(QImage(file).size());
    }
    QVERIFY2(files.at(0) != files.at(1), qPrintable(files.join(QStringLiteral(", "))));
    QVERIFY2(sizes.contains(QSize(240, 180)) && sizes.contains(QSize(160, 120)), qPrintable(files.join(QStringLiteral(", "))));
    QVERIFY(program.quit());
}

void ComposeJourney::failedExportSaysWhy()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/failed-export");
    QDir().mkpath(home);
    ProgramSession program(home);
    QVERIFY(composeStartWithSolidLayer(program));

    // A folder nobody may write into, not even the administrator.
    const QString target = QStringLiteral("/proc/brelvo-journey-export.png");
    QVERIFY(composeStartExport(program, QStringLiteral("PNG"), QStringLiteral("sRGB"), target));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(!QFile::exists(target));
    const QString message = QStringLiteral("MainWindow::MessageBar::scrollArea::qt_scrollarea_viewport::scrollAreaWidgetContents::messageText");
    QString shown;
    BRELVO_TRY_VERIFY((shown = program.client().request(QStringLiteral("object_properties"),
                                                        {{QStringLiteral("oid"), program.client().request(QStringLiteral("widget_by_path"),
                                                                                                          {{QStringLiteral("path"), message}})
                                                                                   .value(QStringLiteral("oid"))}})
                                   .value(QStringLiteral("text")).toString(),
                       !shown.isEmpty()));
    // The exporter's own words, not a silent success.
    QVERIFY2(shown.startsWith(QStringLiteral("Could not export \"%1\", file error").arg(target)), qPrintable(shown));
    QVERIFY(program.property(QStringLiteral("edit-page__export"), QStringLiteral("enabled")).toBool());
    QVERIFY(program.quit());
}

// The user steps an Area mask's width down to its minimum with the Down key and exports with
// Ctrl+E: the box of the failed screen render and the one of the failed export say what failed in
// which layer, and no file is written.
void ComposeJourney::exportOfAnAreaMaskWithoutWidthSaysWhy()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/empty-area");
    QDir(home).removeRecursively();
    const QString folder = home + QStringLiteral("/exports");
    QVERIFY(QDir().mkpath(folder));
    ProgramSession program(home);
    QVERIFY(composeStartWithSolidLayer(program));
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG"), QStringLiteral("sRGB")));

    QVERIFY(program.chooseMenuEntry(QStringLiteral("mask-control__add"), QStringLiteral("mask-control__add__menu"), QStringLiteral("Area")));
    const auto areaMask = [&program] {
        return composeLayer(program, QStringLiteral("Solid")).value(QStringLiteral("masks")).toArray().at(0).toObject();
    };
    BRELVO_TRY_COMPARE(areaMask().value(QStringLiteral("type")).toString(), QStringLiteral("Area"));
    const QString layerName = composeLayer(program, QStringLiteral("Solid")).value(QStringLiteral("name")).toString();
    QVERIFY(!layerName.isEmpty());
    const QString widthBox = program.findChildPath(program.findPath(QStringLiteral("MainWindow::pages::edit")),
                                                   [](const QString &, const QJsonObject &description) {
                                                       return description.value(QStringLiteral("properties")).toObject()
                                                                  .value(QStringLiteral("toolTip")).toString() == QLatin1String("The width of the area.");
                                                   });
    QVERIFY(!widthBox.isEmpty());
    const QString widthField = program.findChildPath(widthBox, [](const QString &, const QJsonObject &description) {
        return description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("QDoubleSpinBox"));
    });
    QVERIFY(!widthField.isEmpty());
    // The field focused, as a click into it does, in the active window; Down steps it to its minimum.
    QVERIFY(program.activateWindow());
    program.client().request(QStringLiteral("widget_activate_focus"), {{QStringLiteral("oid"), widthField}});
    BRELVO_TRY_COMPARE(program.focusedWidget(), widthField);
    const auto areaWidth = [&] { return areaMask().value(QStringLiteral("size")).toObject().value(QStringLiteral("width")).toDouble(-1); };
    for (int press = 0; press < 60 && program.objectProperties(widthField).value(QStringLiteral("value")).toDouble() > 0.0; ++press)
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Down")));
    BRELVO_TRY_COMPARE(areaWidth(), 0.0);

    // The failed screen render's box names the reason itself.
    const QString reason = QStringLiteral("Area mask has no width or height");
    QStringList shown;
    BRELVO_TRY_VERIFY(!(shown = composeBoxTexts(program, QStringLiteral("GPU Error"))).isEmpty());
    QVERIFY2(shown.join(QLatin1Char('\n')).contains(reason), qPrintable(shown.join(QLatin1Char('\n'))));
    QVERIFY(!shown.join(QLatin1Char('\n')).contains(QStringLiteral("see log")));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());

    const QString target = folder + QStringLiteral("/area.png");
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+E")));
    QVERIFY(program.answerFileDialog(target));
    BRELVO_TRY_VERIFY(!(shown = composeBoxTexts(program, QStringLiteral("Export failed"))).isEmpty());
    const QString told = shown.join(QLatin1Char('\n'));
    QVERIFY2(told.contains(QStringLiteral("no file was written")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Layer &quot;%1&quot;").arg(layerName)), qPrintable(told));
    QVERIFY2(told.contains(reason), qPrintable(told));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(program.property(QStringLiteral("edit-page__export"), QStringLiteral("enabled")).toBool());
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, ComposeJourney)
#include "tst_composejourney.moc"
