// Copying between two projects, each open in its own run of the program on one display: layers,
// masks and effects travel through the display's clipboard as a user moves them with the
// window's Copy and Paste keys, and the receiving project's history undoes every paste back to
// the document it opened with and redoes them all again.
// The asset notifications must come before the project class's name shadows the namespace's.
#include "project/AssetNotifications.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "project/SolidLayer.h"
#include "project/masks/AreaMask.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <functional>

namespace {

const QString layerFormat = QStringLiteral("application/com.tallux.brelvo.layer");
const QString maskFormat = QStringLiteral("application/com.tallux.brelvo.mask");
const QString effectFormat = QStringLiteral("application/com.tallux.brelvo.effect");

// A project of a solid layer, selected or not, with an area mask or without; under it, when an
// image file is given, a text layer and, at the bottom, an image layer of that file.
void writeProject(const QString &path, const QColor &colour, bool masked, bool selected, const QString &image = QString())
{
    Project::Project project(QSize(400, 300));
    if (!image.isEmpty()) {
        const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
        project.addLayer(new Project::ImageLayer(assets->assetForFile(image), &project), 0);
        // A font this machine has: a missing one would hold the opening up with its dialog.
        project.addLayer(new Project::TextLayer(QStringLiteral("Copied across"), QFont(QStringLiteral("DejaVu Sans"), 32), &project), 0);
    }
    auto *solid = new Project::SolidLayer(&project);
    solid->setColor(colour);
    if (masked) {
        auto *mask = new Project::Masks::AreaMask(solid);
        mask->setSize(QSizeF(0.5, 0.4));
        solid->addMask(mask, 0);
    }
    project.addLayer(solid, 0);
    if (selected)
        project.selectLayer(solid, true);
    project.save(path, QVariantMap());
}

// What the display's clipboard offers, read by this process as any other program would.
bool clipboardOffers(const QString &format)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(format);
}

QJsonArray layersOf(const QString &document)
{
    return QJsonDocument::fromJson(document.toUtf8()).object().value(QStringLiteral("layers")).toArray();
}

// The document without the keys, at every depth.
QJsonValue without(const QJsonValue &value, const QStringList &keys)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &entry : value.toArray())
            array.append(without(entry, keys));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (const QString &key : keys)
        object.remove(key);
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = without(it.value(), keys);
    return object;
}

// What a copy carries over: a document without the identities that every copy gets new (its id,
// its texture's) and without the selection, which follows what the user picks.
QJsonValue copiedContent(const QJsonValue &value)
{
    return without(value, {QStringLiteral("id"), QStringLiteral("textureId"), QStringLiteral("selected")});
}

QString compact(const QJsonValue &value)
{
    return value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
                           : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// QCOMPARE shows the start of a long text only: documents that differ are also left in the test
// folder, whole, under the name given.
bool sameDocument(const QString &actual, const QString &expected, const QString &name)
{
    if (actual == expected)
        return true;
    for (const auto &entry : {qMakePair(QStringLiteral("actual"), actual), qMakePair(QStringLiteral("expected"), expected)}) {
        QFile file(TestSupport::testRoot() + QStringLiteral("/%1-%2.json").arg(name, entry.first));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument::fromJson(entry.second.toUtf8()).toJson());
    }
    qWarning().noquote() << "documents differ, written as" << name + QStringLiteral("-actual.json and -expected.json");
    return false;
}

// Waits for the program's document to become the expected one. Unless exact, the selection flags may
// differ: choosing layers is no step of the history.
bool reaches(ProgramSession &program, const QString &expected, const QString &name, bool exact)
{
    const auto shown = [exact](const QString &document) {
        return exact ? document : compact(without(QJsonDocument::fromJson(document.toUtf8()).object(), {QStringLiteral("selected")}));
    };
    QString document;
    const bool reached = TestLimits::waitFor([&] {
        document = shown(program.projectDocument());
        return document == shown(expected);
    });
    return reached || sameDocument(document, shown(expected), name);
}

// Copies what is chosen in the source with the window's Copy key, sees the display's clipboard
// offer it in the format, and pastes it into the target with the Paste key; the target's document
// then is the next of the states.
bool copyAndPaste(ProgramSession &source, ProgramSession &target, const QString &format, QStringList &states)
{
    if (!source.pressKeys(QStringLiteral("Ctrl+C")) || !TestLimits::waitFor([&] { return clipboardOffers(format); })) {
        qWarning() << "the clipboard does not offer" << format;
        return false;
    }
    if (!target.pressKeys(QStringLiteral("Ctrl+V")))
        return false;
    QString document;
    if (!TestLimits::waitFor([&] {
            document = target.projectDocument();
            return document != states.last();
        })) {
        qWarning() << "the paste of" << format << "changed nothing";
        return false;
    }
    states.append(document);
    return true;
}

// Adds the effect of that name to the selected layer through the effect picker.
bool addEffect(ProgramSession &program, const QString &name)
{
    if (!program.click(QStringLiteral("effect-control__add")))
        return false;
    const QString view = program.find(QStringLiteral("effect-add-menu__view"));
    if (view.isEmpty())
        return false;
    const QJsonArray categories = program.client()
                                      .request(QStringLiteral("model_items"), {{QStringLiteral("oid"), view}})
                                      .value(QStringLiteral("items")).toArray();
    for (const QJsonValue &category : categories) {
        for (const QJsonValue &entry : category.toObject().value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = entry.toObject();
            if (item.value(QStringLiteral("value")).toString() == name) {
                return program.clickViewItem(QStringLiteral("effect-add-menu__view"), item.value(QStringLiteral("row")).toInt(),
                                             item.value(QStringLiteral("itempath")).toString());
            }
        }
    }
    qWarning() << "no effect" << name << "in the picker:" << categories;
    return false;
}

// Starts the program on a small picture of its own, named after the run, and waits for the edit page.
// Saves a project of one white solid layer, selected, into the folder and starts the program on it; false
// when the program does not come up on its edit page.
bool startedOnWhiteSolid(ProgramSession &program, const QString &folder)
{
    const QString saved = folder + QStringLiteral("/solid.brelvo");
    writeProject(saved, Qt::white, false, true);
    if (!program.start({saved})) {
        qWarning() << "the program did not start with its automation server on" << saved;
        return false;
    }
    return TestLimits::waitFor([&program] { return program.currentPage() == 1; });
}

bool startedOnPicture(ProgramSession &program, const QString &name)
{
    const QString picture = TestSupport::testRoot() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!journeyQuarteredPicture(QSize(120, 80)).save(picture) || !program.start({picture})) {
        qWarning() << "the program did not start with its automation server on" << picture;
        return false;
    }
    return TestLimits::waitFor([&program] { return program.currentPage() == 1; });
}

// The texts of the document's text layers, in layer and item order.
QStringList documentTexts(ProgramSession &program)
{
    QStringList texts;
    for (const QJsonValue &layer : program.documentJson().value(QStringLiteral("layers")).toArray()) {
        if (layer.toObject().value(QStringLiteral("type")).toString() != QLatin1String("Text"))
            continue;
        for (const QJsonValue &item : layer.toObject()
                                          .value(QStringLiteral("typeProperties"))
                                          .toObject()
                                          .value(QStringLiteral("items"))
                                          .toArray())
            texts.append(item.toObject().value(QStringLiteral("text")).toString());
    }
    return texts;
}

// The index of the current text of the document's first text layer, or -1 without one.
int currentText(ProgramSession &program)
{
    for (const QJsonValue &layer : program.documentJson().value(QStringLiteral("layers")).toArray()) {
        if (layer.toObject().value(QStringLiteral("type")).toString() == QLatin1String("Text"))
            return layer.toObject()
                .value(QStringLiteral("typeProperties"))
                .toObject()
                .value(QStringLiteral("currentIndex"))
                .toInt(-1);
    }
    return -1;
}

// Adds a text layer and a second text to it through the window, and gives the object id of the label
// that the row of the text not being edited shows; empty when a step fails.
QString labelOfTwoTexts(ProgramSession &program)
{
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    // The object id of the contents panel's widget of that name once it shows, or empty.
    const auto shownInContents = [&program, &window](const QString &name) {
        const auto matches = [&name](const QString &path, const QJsonObject &description) {
            return path.contains(QStringLiteral("::contentWidget::")) && path.endsWith(QStringLiteral("::") + name) &&
                   description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
        };
        QString found;
        (void)TestLimits::waitFor([&] { return !(found = program.findChildPath(window, matches)).isEmpty(); });
        return found;
    };
    const auto shows = [&program](int count) {
        return TestLimits::waitFor([&] { return documentTexts(program).size() == count; });
    };
    if (window.isEmpty() || !program.click(QStringLiteral("edit-page__add-text-layer")) || !shows(1))
        return QString();
    const QString add = shownInContents(QStringLiteral("addButton"));
    if (add.isEmpty()) {
        qWarning("the contents panel shows no add button");
        return QString();
    }
    if (!program.clickObject(add) || !shows(2))
        return QString();
    return shownInContents(QStringLiteral("label_text"));
}

// Clicks the text row's label once, which makes its text current, and presses Ctrl+Z at once: true once
// the text current before the click, the one given, is current again.
bool clickTextRowThenUndo(ProgramSession &program, const QString &label, int current)
{
    if (!program.activateWindow() || !program.clickObject(label)
        || !TestLimits::waitFor([&] { return currentText(program) != current; })
        || !program.pressKeysInFocus(QStringLiteral("Ctrl+Z")))
        return false;
    if (TestLimits::waitFor([&] { return currentText(program) == current; }))
        return true;
    qWarning() << "after the click and Ctrl+Z text" << currentText(program) << "is current, not" << current;
    return false;
}

// A widget's automation description matchers: shown widgets of a class, and widgets by object name.
std::function<bool(const QString &, const QJsonObject &)> editJourneyShown(const QString &className)
{
    return [className](const QString &, const QJsonObject &description) {
        return description.value(QStringLiteral("classes")).toArray().contains(className)
               && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
    };
}

std::function<bool(const QString &, const QJsonObject &)> editJourneyNamed(const QString &name)
{
    return [name](const QString &path, const QJsonObject &) { return path.endsWith(QStringLiteral("::") + name); };
}

QColor editJourneyCanvasCentre(ProgramSession &program)
{
    const QImage canvas = program.grab(ProgramSession::canvasPath);
    return canvas.isNull() ? QColor() : canvas.pixelColor(canvas.rect().center());
}

// The colour well of the first layer's panel (a solid layer's), once the panel shows it; empty when it
// never does.
QString editJourneySolidColourWell(ProgramSession &program)
{
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    QString well;
    (void)TestLimits::waitFor([&] {
        well = program.findChildPath(window, [](const QString &path, const QJsonObject &description) {
            return editJourneyNamed(QStringLiteral("color"))(path, description)
                   && editJourneyShown(QStringLiteral("ColorPickerWell"))(path, description);
        });
        return !well.isEmpty();
    });
    return well;
}

// The colour the document holds for the first layer (a solid layer's).
QColor editJourneySolidColour(ProgramSession &program)
{
    const QJsonObject colour = layersOf(program.projectDocument()).at(0).toObject().value(QStringLiteral("typeProperties"))
                                   .toObject().value(QStringLiteral("color")).toObject();
    return QColor(colour.value(QStringLiteral("r")).toInt(), colour.value(QStringLiteral("g")).toInt(),
                  colour.value(QStringLiteral("b")).toInt());
}

// Clicks the well and gives the picker it opens; empty when none opens.
QString editJourneyOpenPicker(ProgramSession &program, const QString &well)
{
    QString picker;
    if (program.clickObject(well))
        (void)TestLimits::waitFor([&] {
            return !(picker = program.findChildPath(QString(), editJourneyShown(QStringLiteral("ColorPicker")))).isEmpty();
        });
    return picker;
}

// A colour picker field and what the user does in it: types a value over its text, or presses a key.
struct EditJourneyFieldKeys
{
    const char *field;
    QString typed;
    QString pressed;
};

// Opens the colour well's picker, clicks into each field and types or presses its keys as a user does, sees
// the picker show the colour and accepts it.
void pickColourInWell(ProgramSession &program, const QString &well, const QColor &colour, const QList<EditJourneyFieldKeys> &keys)
{
    const QString picker = editJourneyOpenPicker(program, well);
    QVERIFY2(!picker.isEmpty(), "the well opened no picker");
    const QString accept = program.findChildPath(picker, editJourneyNamed(QStringLiteral("btn_accept")));
    QVERIFY(!accept.isEmpty());
    for (const EditJourneyFieldKeys &entry : keys) {
        // A click into the field, as a user makes it; a typed value replaces the field's text.
        const QString field = program.findIn(program.findChildPath(picker, editJourneyNamed(QLatin1String(entry.field))), QStringLiteral("spinner"));
        const QString edit = program.findIn(field, QStringLiteral("lineedit"));
        QVERIFY(!edit.isEmpty());
        QVERIFY(program.activateObject(field));
        QVERIFY(program.clickObject(edit));
        BRELVO_TRY_VERIFY(program.focusedPath().contains(QLatin1String(entry.field)));
        if (!entry.typed.isEmpty()) {
            QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
            QVERIFY(program.typeText(program.focusedWidget(), entry.typed));
        } else {
            QVERIFY(program.pressKeysInFocus(entry.pressed));
        }
    }
    const QString hex = program.findChildPath(picker, editJourneyNamed(QStringLiteral("input_hex")));
    BRELVO_TRY_COMPARE(program.objectProperties(hex).value(QStringLiteral("text")).toString(),
                       colour.name().mid(1).toUpper());
    QVERIFY(program.clickObject(accept));
    BRELVO_TRY_VERIFY(!program.objectProperties(picker).value(QStringLiteral("visible")).toBool());
}

} // namespace

class EditJourney : public QObject
{
    Q_OBJECT

private slots:
    void layersMasksAndEffectsCopiedBetweenProjectsThenUndoneAndRedone();
    void effectColourWellShowsInItsEditor_data();
    void effectColourWellShowsInItsEditor();
    void effectColourTypedFieldAfterFieldInItsPicker();
    void textRowTakesTypingAfterOneClick();
    void textRowClickUndoneWithTheHistoryKeys();
    void textRowClickUndoneTypingReachesTheTextShown();
    void lineBreakTypedInATextRowIsOneUndoStep();
    void addedPictureUndoneShowsThePictureShownBefore_data();
    void addedPictureUndoneShowsThePictureShownBefore();
    void solidColourStepOfOneLevelReachesTheCanvas();
    void solidColourPicksUndoOneByOne();
    void cancelledPickGoesBackToThePickAcceptedBefore();
    void opacityValuesFinishedUndoOneByOne_data();
    void opacityValuesFinishedUndoOneByOne();
    void undoingAndRedoingEveryStepGivesBackTheDocumentLeft();
    void canvasBackgroundShowsTheColourPicked();
    void keyColourViewShowsItsPictureEachTimeItsLayerIsSelected();
};

void EditJourney::layersMasksAndEffectsCopiedBetweenProjectsThenUndoneAndRedone()
{
    // The projects live in folders of their own: the image that the source's layer shows lies
    // beside the source, out of the target's folder.
    const QString root = TestSupport::testRoot();
    QDir().mkpath(root + QStringLiteral("/source"));
    QDir().mkpath(root + QStringLiteral("/target"));
    const QString imagePath = root + QStringLiteral("/source/stripes.png");
    QImage stripes(120, 80, QImage::Format_RGB32);
    stripes.fill(QColor(30, 160, 90));
    for (int x = 0; x < stripes.width(); x += 20)
        QPainter(&stripes).fillRect(x, 0, 10, stripes.height(), QColor(240, 200, 30));
    QVERIFY(stripes.save(imagePath));
    const QString sourcePath = root + QStringLiteral("/source/source.brelvo");
    const QString targetPath = root + QStringLiteral("/target/target.brelvo");
    writeProject(sourcePath, QColor(220, 60, 40), true, true, imagePath);
    writeProject(targetPath, QColor(40, 90, 200), false, false);

    ProgramSession source(root + QStringLiteral("/source-home"));
    ProgramSession target(root + QStringLiteral("/target-home"));
    // The second run starts once the first has rendered, so it finds the kernels the first built.
    QVERIFY2(source.start({sourcePath}), "the first run did not start with its automation server");
    BRELVO_TRY_COMPARE(source.currentPage(), 1);
    QVERIFY(source.waitForRenderIdle());
    QVERIFY2(target.start({targetPath}), "the second run did not start with its automation server");
    BRELVO_TRY_COMPARE(target.currentPage(), 1);

    // The source's layer gets an effect from the picker, so it carries a mask and an effect.
    QVERIFY(addEffect(source, QStringLiteral("Curves")));
    BRELVO_TRY_COMPARE(layersOf(source.projectDocument()).at(2).toObject().value(QStringLiteral("effects")).toArray().size(),
                       1);
    const QJsonObject sourceImageLayer = layersOf(source.projectDocument()).at(0).toObject();
    const QJsonObject sourceTextLayer = layersOf(source.projectDocument()).at(1).toObject();
    const QJsonObject sourceLayer = layersOf(source.projectDocument()).at(2).toObject();
    const QJsonValue sourceMask = sourceLayer.value(QStringLiteral("masks")).toArray().at(0);
    const QJsonValue sourceEffect = sourceLayer.value(QStringLiteral("effects")).toArray().at(0);

    QStringList states{target.projectDocument()};
    QVERIFY(!states.first().isEmpty());

    // The image layer, chosen in the source's layer list: the target finds its image by the file.
    QVERIFY(source.clickViewItem(QStringLiteral("edit-page__layer-list"), 2));
    QVERIFY(copyAndPaste(source, target, layerFormat, states));
    QJsonArray layers = layersOf(states.last());
    QCOMPARE(layers.size(), 2);
    QJsonObject pasted = layers.at(1).toObject();
    QCOMPARE(compact(without(copiedContent(pasted), {QStringLiteral("name"), QStringLiteral("assetId")})),
             compact(without(copiedContent(sourceImageLayer), {QStringLiteral("name"), QStringLiteral("assetId")})));
    const QJsonObject assets = QJsonDocument::fromJson(states.last().toUtf8()).object().value(QStringLiteral("assets")).toObject();
    QCOMPARE(assets.size(), 1);
    const QString assetFile = assets.begin().value().toObject().value(QStringLiteral("filename")).toString();
    QCOMPARE(QFileInfo(QDir(root + QStringLiteral("/target")), assetFile).canonicalFilePath(), QFileInfo(imagePath).canonicalFilePath());

    // The text layer, with its text and type.
    QVERIFY(source.clickViewItem(QStringLiteral("edit-page__layer-list"), 1));
    QVERIFY(copyAndPaste(source, target, layerFormat, states));
    layers = layersOf(states.last());
    QCOMPARE(layers.size(), 3);
    QCOMPARE(compact(without(copiedContent(layers.at(2)), {QStringLiteral("name")})),
             compact(without(copiedContent(sourceTextLayer), {QStringLiteral("name")})));

    // The whole solid layer with its mask and effect; pasted into the target it becomes the
    // target's selected layer, above the others.
    QVERIFY(source.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    QVERIFY(copyAndPaste(source, target, layerFormat, states));
    layers = layersOf(states.last());
    QCOMPARE(layers.size(), 4);
    pasted = layers.at(3).toObject();
    QJsonObject copied = sourceLayer;
    // The pasted layer is named as a new layer of its project is, apart from the one there.
    QVERIFY(!pasted.value(QStringLiteral("name")).toString().isEmpty());
    QVERIFY(pasted.value(QStringLiteral("name")) != layers.at(0).toObject().value(QStringLiteral("name")));
    pasted.remove(QStringLiteral("name"));
    copied.remove(QStringLiteral("name"));
    QVERIFY(sameDocument(compact(copiedContent(pasted)), compact(copiedContent(copied)), QStringLiteral("pasted-layer")));

    // The mask, chosen in the source's masks panel, joins the pasted layer's own.
    QVERIFY(source.click(QStringLiteral("mask-item__name")));
    QVERIFY(copyAndPaste(source, target, maskFormat, states));
    layers = layersOf(states.last());
    QJsonArray masks = layers.at(3).toObject().value(QStringLiteral("masks")).toArray();
    QCOMPARE(masks.size(), 2);
    QCOMPARE(compact(copiedContent(masks.at(0))), compact(copiedContent(sourceMask)));
    QCOMPARE(compact(copiedContent(masks.at(1))), compact(copiedContent(sourceMask)));

    // The effect, chosen in the source's effects panel, joins the pasted layer's own.
    QVERIFY(source.click(QStringLiteral("effect-item__name")));
    QVERIFY(copyAndPaste(source, target, effectFormat, states));
    layers = layersOf(states.last());
    const QJsonArray effects = layers.at(3).toObject().value(QStringLiteral("effects")).toArray();
    QCOMPARE(effects.size(), 2);
    QCOMPARE(compact(copiedContent(effects.at(0))), compact(copiedContent(sourceEffect)));
    QCOMPARE(compact(copiedContent(effects.at(1))), compact(copiedContent(sourceEffect)));

    // With an effect chosen in the target's effects panel, a mask goes onto that effect.
    QVERIFY(target.click(QStringLiteral("effect-item__name")));
    QVERIFY(source.click(QStringLiteral("mask-item__name")));
    QVERIFY(copyAndPaste(source, target, maskFormat, states));
    layers = layersOf(states.last());
    QCOMPARE(layers.at(3).toObject().value(QStringLiteral("masks")).toArray().size(), 2);
    int effectMasks = 0;
    for (const QJsonValue &effect : layers.at(3).toObject().value(QStringLiteral("effects")).toArray()) {
        const QJsonArray own = effect.toObject().value(QStringLiteral("masks")).toArray();
        effectMasks += own.size();
        if (!own.isEmpty()) {
            QVERIFY(effect.toObject().value(QStringLiteral("selected")).toBool());
            QCOMPARE(compact(copiedContent(own.at(0))), compact(copiedContent(sourceMask)));
        }
    }
    QCOMPARE(effectMasks, 1);
    // The target's own layer took no part in any of it.
    QCOMPARE(layersOf(states.last()).at(0), layersOf(states.first()).at(0));

    // Every paste undone, one key press at a time, back to the very document the target opened
    // with. Undoing a pasted layer leaves no layer selected, so only the selection of the states
    // on the way may differ from what they were.
    for (int state = states.size() - 2; state >= 0; --state) {
        QVERIFY(target.pressKeys(QStringLiteral("Ctrl+Z")));
        QVERIFY(reaches(target, states.at(state), QStringLiteral("undone-to-%1").arg(state), state == 0));
    }
    BRELVO_TRY_COMPARE(target.property(QStringLiteral("edit-page__undo"), QStringLiteral("enabled")).toBool(), false);
    // And all redone, to the very last document.
    for (int state = 1; state < states.size(); ++state) {
        QVERIFY(target.pressKeys(QStringLiteral("Ctrl+Shift+Z")));
        QVERIFY(reaches(target, states.at(state), QStringLiteral("redone-to-%1").arg(state), state == states.size() - 1));
    }
    QCOMPARE(target.property(QStringLiteral("edit-page__redo"), QStringLiteral("enabled")).toBool(), false);

    QVERIFY(source.quit());
    QVERIFY(target.quit());
}

// Opacity typed 50, 60 and 70 one after another into the solid layer's field, each finished with Return
// (or Tab): one Ctrl+Z takes back the 70 alone, the next one the 60.
void EditJourney::opacityValuesFinishedUndoOneByOne_data()
{
    QTest::addColumn<QString>("finishingKey");
    QTest::newRow("Return") << QStringLiteral("Return");
    QTest::newRow("Tab") << QStringLiteral("Tab");
}

void EditJourney::opacityValuesFinishedUndoOneByOne()
{
    QFETCH(QString, finishingKey);
    const QString home = TestSupport::testRoot() + QStringLiteral("/opacity-steps-") + finishingKey;
    QDir().mkpath(home);
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY(startedOnWhiteSolid(program, home));
    const auto opacity = [&program] {
        const QJsonObject blending =
            layersOf(program.projectDocument()).at(0).toObject().value(QStringLiteral("blending")).toObject();
        return qRound(blending.value(QStringLiteral("opacity")).toDouble(-1.0) * 100.0);
    };
    QCOMPARE(opacity(), 100);

    const QString field = program.find(QStringLiteral("transform-control__opacity"));
    const QString edit = program.findChildPath(field, editJourneyShown(QStringLiteral("QLineEdit")));
    QVERIFY(!edit.isEmpty());
    QVERIFY(program.activateWindow());
    for (const int typed : {50, 60, 70}) {
        // A click into the field, as a user makes it, and the value typed over its text.
        QVERIFY(program.clickObject(edit));
        BRELVO_TRY_VERIFY(program.focusedPath().contains(QStringLiteral("::opacity::")));
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
        QVERIFY(program.typeText(program.focusedWidget(), QString::number(typed)));
        QVERIFY(program.pressKeysInFocus(finishingKey));
        BRELVO_TRY_COMPARE(opacity(), typed);
    }
    // Ctrl+Z where the keyboard is (with Return still the field, which it leaves for the document's
    // history), then Ctrl+Z in the window.
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(opacity(), 60);
    QVERIFY(program.activateWindow());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(opacity(), 50);
    QVERIFY(program.quit());
}

// A picture layer opened with green; red and blue added with the contents panel's add button, blue shown;
// ▾ on red ▸ Remove and Ctrl+Z, which brings red back in its place; green and then red chosen. Ctrl+Z back
// to the document opened and Ctrl+Shift+Z through every step gives back the document the user left.
void EditJourney::undoingAndRedoingEveryStepGivesBackTheDocumentLeft()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/every-step");
    QDir().mkpath(home);
    QStringList pictures;
    for (const auto &[name, colour] : {std::make_pair("green", QColor(40, 180, 60)), std::make_pair("red", QColor(200, 40, 40)),
                                       std::make_pair("blue", QColor(30, 60, 210))}) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(colour);
        pictures << home + QStringLiteral("/%1.png").arg(QLatin1String(name));
        QVERIFY(picture.save(pictures.last()));
    }
    const QString saved = home + QStringLiteral("/pictures.brelvo");
    {
        Project::Project project(QSize(400, 300));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(pictures.at(0)), &project);
        project.addLayer(layer, 0);
        project.selectLayer(layer, true);
        QVERIFY(project.save(saved, QVariantMap()));
    }
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY2(program.start({saved}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);

    // The pictures of the layer by their names in their order, and the one shown.
    const auto pictureState = [&program] {
        const QJsonObject document = program.documentJson();
        const QJsonObject assets = document.value(QStringLiteral("assets")).toObject();
        const QJsonObject properties = document.value(QStringLiteral("layers")).toArray().at(0).toObject()
                                           .value(QStringLiteral("typeProperties")).toObject();
        QStringList names;
        for (const QJsonValue &item : properties.value(QStringLiteral("items")).toArray()) {
            const QString file = assets.value(item.toObject().value(QStringLiteral("assetId")).toString()).toObject()
                                     .value(QStringLiteral("filename")).toString();
            names << QFileInfo(file).completeBaseName();
        }
        return QStringLiteral("%1, %2 shown").arg(names.join(QLatin1Char('+')),
                                                   names.value(properties.value(QStringLiteral("currentIndex")).toInt(-1)));
    };
    // The contents panel's row of the picture: its widget of that object name.
    const QString listPath = ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList");
    const auto inRowOf = [&program, &listPath](const QString &picture, const QString &name) {
        const std::function<QString(const QJsonObject &)> search = [&](const QJsonObject &level) -> QString {
            for (auto entry = level.begin(); entry != level.end(); ++entry) {
                const QJsonObject node = entry.value().toObject();
                const QJsonObject children = node.value(QStringLiteral("children")).toObject();
                if (node.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("ContentImageItem"))) {
                    QString label;
                    QString wanted;
                    for (auto child = children.begin(); child != children.end(); ++child) {
                        const QJsonObject widget = child.value().toObject();
                        const QString path = widget.value(QStringLiteral("path")).toString();
                        if (path.endsWith(QStringLiteral("::filename")))
                            label = widget.value(QStringLiteral("properties")).toObject().value(QStringLiteral("text")).toString();
                        if (path.endsWith(QStringLiteral("::") + name))
                            wanted = widget.value(QStringLiteral("oid")).toString();
                    }
                    if (label.endsWith(QLatin1Char('/') + picture + QStringLiteral(".png")) && !wanted.isEmpty())
                        return wanted;
                    continue;
                }
                const QString found = search(children);
                if (!found.isEmpty())
                    return found;
            }
            return QString();
        };
        QString found;
        (void)TestLimits::waitFor([&] {
            found = search(program.client().request(QStringLiteral("widget_list"),
                                                         {{QStringLiteral("oid"), program.findPath(listPath)},
                                                          {QStringLiteral("with_properties"), true}}));
            return !found.isEmpty();
        });
        return found;
    };
    QCOMPARE(pictureState(), QStringLiteral("green, green shown"));
    const QString opened = program.projectDocument();

    const QString window = program.findPath(QStringLiteral("MainWindow"));
    const auto addButtonShown = [](const QString &path, const QJsonObject &description) {
        return path.contains(QStringLiteral("::contentWidget::")) && path.endsWith(QStringLiteral("::addButton"))
               && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
    };
    for (int added = 1; added < pictures.size(); ++added) {
        QString add;
        QVERIFY2(TestLimits::waitFor([&] { return !(add = program.findChildPath(window, addButtonShown)).isEmpty(); }),
                 "the contents panel shows no add button");
        QVERIFY(program.clickObject(add));
        QVERIFY(program.answerFileDialog(pictures.at(added)));
        BRELVO_TRY_COMPARE(pictureState().count(QLatin1Char('+')), added);
    }
    QCOMPARE(pictureState(), QStringLiteral("green+red+blue, blue shown"));

    QVERIFY(program.chooseFromMenuOf(inRowOf(QStringLiteral("red"), QStringLiteral("menuToggle")), QStringLiteral("Remove")));
    BRELVO_TRY_COMPARE(pictureState(), QStringLiteral("green+blue, blue shown"));
    QVERIFY(program.activateWindow());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(pictureState(), QStringLiteral("green+red+blue, blue shown"));
    for (const QString &picture : {QStringLiteral("green"), QStringLiteral("red")}) {
        QVERIFY(program.clickObject(inRowOf(picture, QStringLiteral("filename"))));
        BRELVO_TRY_COMPARE(pictureState(), QStringLiteral("green+red+blue, %1 shown").arg(picture));
    }
    const QString left = program.projectDocument();

    QVERIFY(program.activateWindow());
    QStringList undone;
    while (program.property(QStringLiteral("edit-page__undo"), QStringLiteral("enabled")).toBool() && undone.size() < 20) {
        undone << pictureState();
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
        BRELVO_TRY_VERIFY(pictureState() != undone.last());
    }
    QCOMPARE(pictureState(), QStringLiteral("green, green shown"));
    QCOMPARE(without(QJsonDocument::fromJson(program.projectDocument().toUtf8()).object(), {QStringLiteral("textureId")}),
             without(QJsonDocument::fromJson(opened.toUtf8()).object(), {QStringLiteral("textureId")}));
    for (int step = 0; step < undone.size(); ++step)
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+Z")));
    BRELVO_TRY_COMPARE(pictureState(), QStringLiteral("green+red+blue, red shown"));
    QCOMPARE(without(QJsonDocument::fromJson(program.projectDocument().toUtf8()).object(), {QStringLiteral("textureId")}),
             without(QJsonDocument::fromJson(left.toUtf8()).object(), {QStringLiteral("textureId")}));
    QVERIFY(program.quit());
}

void EditJourney::effectColourWellShowsInItsEditor_data()
{
    QTest::addColumn<QString>("effect");
    QTest::newRow("Outer Glow") << QStringLiteral("Outer Glow");
    QTest::newRow("Outline") << QStringLiteral("Outline");
}

// The user adds an effect whose editor has a colour: its well is there to see, as wide as it is high at least.
void EditJourney::effectColourWellShowsInItsEditor()
{
    QFETCH(QString, effect);
    const QString run = QStringLiteral("well-") + effect.toLower().replace(' ', '-');
    ProgramSession program(TestSupport::testRoot() + QLatin1Char('/') + run);
    QVERIFY(startedOnPicture(program, run));

    QVERIFY(program.click(QStringLiteral("effect-control__add")));
    QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), effect));
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    QVERIFY(!window.isEmpty());
    QString well;
    QVERIFY2(TestLimits::waitFor([&] {
                     well = program.findChildPath(window, [](const QString &, const QJsonObject &description) {
                         return description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("ColorPickerWell"))
                                    && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
                     });
                     return !well.isEmpty();
                 }),
             "the effect's editor shows no colour well");
    const QJsonObject size = program.objectProperties(well);
    const int width = size.value(QStringLiteral("width")).toInt();
    const int height = size.value(QStringLiteral("height")).toInt();
    QVERIFY2(height > 0 && width >= height, qPrintable(QStringLiteral("the well is %1 x %2").arg(width).arg(height)));

    QVERIFY(program.quit());
}

// The user opens Outer Glow's colour picker, clicks into R and types 0, Tab, 0, Tab, 255: the fields
// show blue, and OK gives the glow that colour.
void EditJourney::effectColourTypedFieldAfterFieldInItsPicker()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/typed"));
    QVERIFY(startedOnPicture(program, QStringLiteral("typed")));
    QVERIFY(program.click(QStringLiteral("effect-control__add")));
    QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), QStringLiteral("Outer Glow")));
    const auto shown = editJourneyShown;
    const auto named = editJourneyNamed;
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    QString well;
    QVERIFY2(TestLimits::waitFor([&] { return !(well = program.findChildPath(window, shown(QStringLiteral("ColorPickerWell")))).isEmpty(); }),
             "the effect's editor shows no colour well");
    QVERIFY(program.clickObject(well));

    // Every colour well has a picker window of its own: the one to type into is the one on screen.
    QString picker;
    QVERIFY2(TestLimits::waitFor([&] { return !(picker = program.findChildPath(QString(), shown(QStringLiteral("ColorPicker")))).isEmpty(); }),
             "the well opened no picker");
    const QString hex = program.findChildPath(picker, named(QStringLiteral("input_hex")));
    const QString redField = program.findIn(program.findChildPath(picker, named(QStringLiteral("input_r"))), QStringLiteral("spinner"));
    const QString red = program.findIn(redField, QStringLiteral("lineedit"));
    const QString accept = program.findChildPath(picker, named(QStringLiteral("btn_accept")));
    QVERIFY(!hex.isEmpty() && !red.isEmpty() && !accept.isEmpty());
    QCOMPARE(program.objectProperties(hex).value(QStringLiteral("text")).toString(), QStringLiteral("FFFFFF"));

    // The click into R makes the picker the active window, as the window system does for a click,
    // and R the field that the keyboard reaches.
    QVERIFY(program.activateObject(redField));
    QVERIFY(program.clickObject(red));
    // The widget holding the keyboard focus, by its path in the picker's row of fields.
    const auto focused = [&program] {
        const QString path = program.focusedPath();
        const QString fields = QStringLiteral("ColorPicker::container_2::");
        return path.startsWith(fields) ? path.mid(fields.size()) : path;
    };
    BRELVO_TRY_COMPARE(focused(), QStringLiteral("input_r::ScrollBlockedQSpinBox"));
    for (const QString &next : {QStringLiteral("input_g::ScrollBlockedQSpinBox"), QStringLiteral("input_b::ScrollBlockedQSpinBox")}) {
        QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("0")));
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
        BRELVO_TRY_COMPARE(focused(), next);
    }
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("255")));
    BRELVO_TRY_COMPARE(program.objectProperties(hex).value(QStringLiteral("text")).toString(), QStringLiteral("0000FF"));

    QVERIFY(program.clickObject(accept));
    BRELVO_TRY_VERIFY(!program.objectProperties(picker).value(QStringLiteral("visible")).toBool());
    QJsonObject colour;
    BRELVO_TRY_COMPARE((colour = program.documentJson().value(QStringLiteral("layers")).toArray().at(0).toObject().value(QStringLiteral("effects")).toArray().at(0)
                      .toObject().value(QStringLiteral("values")).toObject().value(QStringLiteral("color")).toObject(),
         QColor(colour.value(QStringLiteral("r")).toInt(), colour.value(QStringLiteral("g")).toInt(), colour.value(QStringLiteral("b")).toInt())),
        QColor(0, 0, 255));
    QCOMPARE(colour.value(QStringLiteral("a")).toInt(), 191);

    QVERIFY(program.quit());
}

// The user adds a text layer and a second text to it, clicks the first text's row once and types:
// the keys go on after that text.
void EditJourney::textRowTakesTypingAfterOneClick()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/row"));
    QVERIFY(startedOnPicture(program, QStringLiteral("row")));
    const QString label = labelOfTwoTexts(program);
    QVERIFY2(!label.isEmpty(), "no text row shows its label");

    // The text not being edited shows as a label; one click on it.
    const QStringList before = documentTexts(program);
    QVERIFY(program.activateWindow());
    QVERIFY(program.clickObject(label));
    BRELVO_TRY_VERIFY(!program.objectProperties(label).value(QStringLiteral("visible")).toBool());
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral(" more")));

    BRELVO_TRY_VERIFY2(documentTexts(program) != before,
                       qPrintable(QStringLiteral("the texts stayed ") + before.join(QStringLiteral(", "))));
    const QStringList after = documentTexts(program);
    int changed = -1;
    for (int i = 0; i < before.size(); ++i) {
        if (after.value(i) != before.at(i)) {
            QCOMPARE(changed, -1);
            changed = i;
        }
    }
    QCOMPARE(after.value(changed), before.value(changed) + QStringLiteral(" more"));

    QVERIFY(program.quit());
}

// The user clicks a text row once and presses Ctrl+Z, and again: the keys reach the editor the click
// opened, as the keyboard's do, and the click's choice of text is undone, then the text added before
// it; the redo key brings that text back.
void EditJourney::textRowClickUndoneWithTheHistoryKeys()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/undo"));
    QVERIFY(startedOnPicture(program, QStringLiteral("undo")));
    const QString label = labelOfTwoTexts(program);
    QVERIFY2(!label.isEmpty(), "no text row shows its label");
    const QStringList added = documentTexts(program);
    const int addedCurrent = currentText(program);

    QVERIFY(clickTextRowThenUndo(program, label, addedCurrent));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(documentTexts(program).size(), 1);
    // The program's Redo key on this desktop.
    QVERIFY(program.pressKeysInFocus(QKeySequence(QKeySequence::Redo).toString(QKeySequence::PortableText)));
    BRELVO_TRY_COMPARE(documentTexts(program), added);

    QVERIFY(program.quit());
}

// The user clicks a text row once and presses Ctrl+Z at once, then types: the other text is shown again,
// and the keys go on after it, not after the text whose row was clicked.
void EditJourney::textRowClickUndoneTypingReachesTheTextShown()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/undone-click"));
    QVERIFY(startedOnPicture(program, QStringLiteral("undone-click")));
    const QString label = labelOfTwoTexts(program);
    QVERIFY2(!label.isEmpty(), "no text row shows its label");
    const QStringList added = documentTexts(program);
    const int shown = currentText(program);

    QVERIFY(clickTextRowThenUndo(program, label, shown));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("X")));
    BRELVO_TRY_VERIFY(documentTexts(program) != added);
    QStringList typed = added;
    typed[shown] += QLatin1Char('X');
    QCOMPARE(documentTexts(program), typed);
    QCOMPARE(currentText(program), shown);

    QVERIFY(program.quit());
}

// The user clicks the other text's row and types "a", Return and "b" there: the text gets a line break,
// and one press of Ctrl+Z takes back all of the typing and nothing before it.
void EditJourney::lineBreakTypedInATextRowIsOneUndoStep()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/line-break"));
    QVERIFY(startedOnPicture(program, QStringLiteral("line-break")));
    const QString label = labelOfTwoTexts(program);
    QVERIFY2(!label.isEmpty(), "no text row shows its label");
    const QStringList before = documentTexts(program);
    const int shown = currentText(program);

    QVERIFY(program.activateWindow());
    QVERIFY(program.clickObject(label));
    BRELVO_TRY_VERIFY(currentText(program) != shown);
    const int clicked = currentText(program);
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("a")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Return")));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("b")));
    QStringList typed = before;
    typed[clicked] += QStringLiteral("a\nb");
    BRELVO_TRY_COMPARE(documentTexts(program), typed);

    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(documentTexts(program), before);
    QCOMPARE(currentText(program), clicked);

    QVERIFY(program.quit());
}

void EditJourney::addedPictureUndoneShowsThePictureShownBefore_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("two pictures, a third added") << 2;
    QTest::newRow("four pictures, a fifth added") << 4;
}

// A layer of pictures shows its first; the user adds one more with the contents panel's add button,
// which shows it, then presses Ctrl+Z, Ctrl+Shift+Z and Ctrl+Z: the canvas shows the first picture, the
// added one and the first again, the document keeps the first current after each undo, and the
// contents panel marks the row of the picture shown, and no other, at every step.
void EditJourney::addedPictureUndoneShowsThePictureShownBefore()
{
    QFETCH(int, count);
    const QString home = TestSupport::testRoot() + QStringLiteral("/added-picture-%1").arg(count);
    QDir().mkpath(home);
    const QList<QColor> colours = QList<QColor>{QColor(200, 40, 40), QColor(40, 180, 60), QColor(30, 60, 210),
                                                QColor(220, 200, 40), QColor(200, 60, 200)}
                                      .mid(0, count + 1);
    QStringList pictures;
    for (int i = 0; i < colours.size(); ++i) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(colours.at(i));
        pictures << home + QStringLiteral("/picture%1.png").arg(i);
        QVERIFY(picture.save(pictures.last()));
    }
    const QString saved = home + QStringLiteral("/pictures.brelvo");
    {
        Project::Project project(QSize(400, 300));
        const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(pictures.at(0)), &project);
        for (int i = 1; i < count; ++i)
            layer->addItem(assets->assetForFile(pictures.at(i)));
        layer->setCurrentIndex(0);
        project.addLayer(layer, 0);
        project.selectLayer(layer, true);
        QVERIFY(project.save(saved, QVariantMap()));
    }

    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY2(program.start({saved}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    const auto itemsAndCurrent = [&program] {
        const QJsonObject properties =
            layersOf(program.projectDocument()).at(0).toObject().value(QStringLiteral("typeProperties")).toObject();
        return QStringLiteral("%1 items, %2 current")
            .arg(properties.value(QStringLiteral("items")).toArray().size())
            .arg(properties.value(QStringLiteral("currentIndex")).toInt());
    };
    // The view shows the canvas at its own size or larger, in the picture's own colours, as the
    // screen has no profile of its own: the current picture covers at least half a picture's area.
    const auto canvasShows = [&program, &colours](int picture) {
        const QImage shown = program.grab(ProgramSession::canvasPath);
        int covered = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                covered += journeyColoursNear(shown.pixelColor(x, y), colours.at(picture), 3) ? 1 : 0;
        }
        return covered >= 400 * 300 / 2;
    };
    const auto shownColour = [&program] {
        const QImage shown = program.grab(ProgramSession::canvasPath);
        return shown.isNull() ? QStringLiteral("nothing") : shown.pixelColor(shown.rect().center()).name();
    };
    // The rows of the contents panel's list drawn marked, by their place in the list: the theme draws
    // a marked row's frame lighter than the frame of any other.
    const auto markedRows = [&program] {
        const QString listPath = ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList");
        const QJsonObject children = program.client().request(
            QStringLiteral("widget_list"), {{QStringLiteral("oid"), program.findPath(listPath)}, {QStringLiteral("with_properties"), true}});
        QList<QRect> rows;
        for (const QJsonValue &child : children) {
            const QJsonObject properties = child.toObject().value(QStringLiteral("properties")).toObject();
            if (child.toObject().value(QStringLiteral("classes")).toArray().contains(QStringLiteral("ContentImageItem"))
                && properties.value(QStringLiteral("visible")).toBool()) {
                rows << QRect(properties.value(QStringLiteral("x")).toInt(), properties.value(QStringLiteral("y")).toInt(),
                              properties.value(QStringLiteral("width")).toInt(), properties.value(QStringLiteral("height")).toInt());
            }
        }
        std::sort(rows.begin(), rows.end(), [](const QRect &one, const QRect &other) { return one.top() < other.top(); });
        const QImage shown = program.grab(listPath);
        QList<int> frames;
        for (const QRect &row : rows)
            frames << (shown.rect().contains(row.center().x(), row.top()) ? qGray(shown.pixel(row.center().x(), row.top())) : -1);
        const int plain = frames.isEmpty() ? 0 : *std::min_element(frames.begin(), frames.end());
        QList<int> marked;
        for (int i = 0; i < frames.size(); ++i) {
            if (frames.at(i) > plain + 20)
                marked << i;
        }
        return marked;
    };
    // The rows drawn marked once the panel has settled, told as a text.
    const auto marks = [&markedRows](int expected) {
        QList<int> marked;
        (void)TestLimits::waitFor([&] { return (marked = markedRows()) == QList<int>{expected}; });
        QStringList rows;
        for (const int row : marked)
            rows << QString::number(row);
        return QStringLiteral("rows marked: ") + (rows.isEmpty() ? QStringLiteral("none") : rows.join(QLatin1Char(',')));
    };
    const auto markedOnly = [](int row) { return QStringLiteral("rows marked: %1").arg(row); };

    QCOMPARE(itemsAndCurrent(), QStringLiteral("%1 items, 0 current").arg(count));
    QVERIFY2(TestLimits::waitFor([&] { return canvasShows(0); }), qPrintable(shownColour()));
    QCOMPARE(marks(0), markedOnly(0));

    const QString window = program.findPath(QStringLiteral("MainWindow"));
    const auto addButtonShown = [](const QString &path, const QJsonObject &description) {
        return path.contains(QStringLiteral("::contentWidget::")) && path.endsWith(QStringLiteral("::addButton"))
               && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
    };
    QString add;
    QVERIFY2(TestLimits::waitFor([&] { return !(add = program.findChildPath(window, addButtonShown)).isEmpty(); }),
             "the contents panel shows no add button");
    QVERIFY(program.clickObject(add));
    QVERIFY(program.answerFileDialog(pictures.at(count)));
    BRELVO_TRY_COMPARE(itemsAndCurrent(), QStringLiteral("%1 items, %2 current").arg(count + 1).arg(count));
    QVERIFY2(TestLimits::waitFor([&] { return canvasShows(count); }), qPrintable(shownColour()));
    QCOMPARE(marks(count), markedOnly(count));

    QVERIFY(program.activateWindow());
    const QList<std::pair<QString, int>> steps{
        {QStringLiteral("Ctrl+Z"), 0}, {QStringLiteral("Ctrl+Shift+Z"), count}, {QStringLiteral("Ctrl+Z"), 0}};
    for (const auto &[keys, picture] : steps) {
        QVERIFY(program.pressKeys(keys));
        QVERIFY2(TestLimits::waitFor([&, picture = picture] { return canvasShows(picture); }),
                 qPrintable(QStringLiteral("after %1 the canvas shows %2, not %3")
                                .arg(keys, shownColour(), colours.at(picture).name())));
        const QString document = QStringLiteral("%1 items, %2 current").arg(picture == count ? count + 1 : count).arg(picture);
        QCOMPARE(itemsAndCurrent(), document);
        QCOMPARE(keys + QStringLiteral(", ") + marks(picture), keys + QStringLiteral(", ") + markedOnly(picture));
    }

    QVERIFY(program.quit());
}

// A solid layer set to (0, 103, 0) through the colour well of its panel, then to (0, 104, 0): each
// colour reaches the canvas. The screen has no profile of its own, so the canvas shows the sRGB colour
// the layer holds, level for level: a one-level step in the dark greens, which the linear working
// space keeps close together, moves the canvas by that level.
void EditJourney::solidColourStepOfOneLevelReachesTheCanvas()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/colour-step");
    QDir().mkpath(home);
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY(startedOnWhiteSolid(program, home));

    const QString well = editJourneySolidColourWell(program);
    QVERIFY2(!well.isEmpty(), "the solid layer's panel shows no colour well");
    const auto documentColour = [&program] { return editJourneySolidColour(program); };
    // The fields typed into, and the one-level step taken with the Up key in the green field alone.
    const QList<std::pair<QColor, QList<EditJourneyFieldKeys>>> steps{
        {QColor(0, 103, 0),
         {{"input_r", QStringLiteral("0"), QString()}, {"input_g", QStringLiteral("103"), QString()}, {"input_b", QStringLiteral("0"), QString()}}},
        {QColor(0, 104, 0), {{"input_g", QString(), QStringLiteral("Up")}}}};
    for (const auto &[colour, keys] : steps) {
        pickColourInWell(program, well, colour, keys);
        if (QTest::currentTestFailed())
            return;
        BRELVO_TRY_COMPARE(documentColour(), colour);

        QVERIFY(program.waitForRenderIdle());
        QColor canvas;
        QVERIFY2(TestLimits::waitFor([&] { return (canvas = editJourneyCanvasCentre(program)) == colour; }),
                 qPrintable(QStringLiteral("the document holds %1, the canvas shows %2").arg(colour.name(), canvas.name())));
    }

    QVERIFY(program.quit());
}

// A new project and a solid layer; three colours picked on the transform panel's well, each typed into
// the picker's Hex field and finished with Return, with Tab and with no key before OK: Ctrl+Z takes them
// back one pick at a time to the layer's white, and Ctrl+Shift+Z brings the first one back.
void EditJourney::solidColourPicksUndoOneByOne()
{
    ProgramSession program(ProgramSession::freshHome(QStringLiteral("colour-picks")));
    QVERIFY2(program.start(), "the program did not start with its automation server");
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("Empty document")));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(layersOf(program.projectDocument()).size(), 1);

    const QString well = editJourneySolidColourWell(program);
    QVERIFY2(!well.isEmpty(), "the solid layer's panel shows no colour well");
    const auto documentColour = [&program] { return editJourneySolidColour(program); };
    QCOMPARE(documentColour(), QColor(Qt::white));

    const QList<std::pair<QColor, QString>> picks{
        {QColor(0xc8, 0x32, 0x32), QStringLiteral("Return")}, {QColor(0x32, 0xc8, 0x50), QStringLiteral("Tab")},
        {QColor(0x32, 0x50, 0xc8), QString()}};
    for (const auto &[colour, finishingKey] : picks) {
        const QString picker = editJourneyOpenPicker(program, well);
        QVERIFY2(!picker.isEmpty(), "the well opened no picker");
        const QString hex = program.findChildPath(picker, editJourneyNamed(QStringLiteral("input_hex")));
        QVERIFY(program.activateObject(hex));
        QVERIFY(program.clickObject(hex));
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
        QVERIFY(program.typeText(hex, colour.name().mid(1)));
        if (!finishingKey.isEmpty())
            QVERIFY(program.pressKeysInFocus(finishingKey));
        QVERIFY(program.clickObject(program.findChildPath(picker, editJourneyNamed(QStringLiteral("btn_accept")))));
        BRELVO_TRY_VERIFY(!program.objectProperties(picker).value(QStringLiteral("visible")).toBool());
        BRELVO_TRY_COMPARE(documentColour(), colour);
    }

    for (const QColor &before : {picks.at(1).first, picks.at(0).first, QColor(Qt::white)}) {
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
        BRELVO_TRY_COMPARE(documentColour(), before);
    }
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+Z")));
    BRELVO_TRY_COMPARE(documentColour(), picks.at(0).first);
    QVERIFY(program.quit());
}

// On the solid layer's well, then on an Outer Glow's added to it, then on a new text layer's: a pick of
// #aa5500 typed into Hex with Return and accepted with Return in R after a click into it, then a pick of
// #0055aa typed into Hex with Return and left with Cancel. The Cancel goes back to #aa5500 and leaves no
// step, so one Ctrl+Z gives the white from before both picks.
void EditJourney::cancelledPickGoesBackToThePickAcceptedBefore()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/cancelled-pick");
    QDir().mkpath(home);
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY(startedOnWhiteSolid(program, home));
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    QVERIFY(!window.isEmpty());

    const auto colourOf = [](const QJsonValue &value) {
        const QJsonObject colour = value.toObject();
        return QColor(colour.value(QStringLiteral("r")).toInt(), colour.value(QStringLiteral("g")).toInt(),
                      colour.value(QStringLiteral("b")).toInt());
    };
    const auto layerOf = [&program](const QString &type) {
        for (const QJsonValue &layer : layersOf(program.projectDocument())) {
            if (layer.toObject().value(QStringLiteral("type")).toString() == type)
                return layer.toObject();
        }
        return QJsonObject();
    };
    const auto wellShown = [&program, &window](const std::function<bool(const QString &)> &path) {
        QString well;
        (void)TestLimits::waitFor([&] {
            well = program.findChildPath(window, [&path](const QString &candidate, const QJsonObject &description) {
                return path(candidate) && editJourneyShown(QStringLiteral("ColorPickerWell"))(candidate, description);
            });
            return !well.isEmpty();
        });
        return well;
    };
    const auto typeHex = [&program](const QString &picker, const QString &hex) {
        const QString field = program.findChildPath(picker, editJourneyNamed(QStringLiteral("input_hex")));
        return program.activateObject(field) && program.clickObject(field) && program.pressKeysInFocus(QStringLiteral("Ctrl+A"))
               && program.typeText(field, hex) && program.pressKeysInFocus(QStringLiteral("Return"));
    };
    const auto hidden = [&program](const QString &picker) {
        return TestLimits::waitFor([&] { return !program.objectProperties(picker).value(QStringLiteral("visible")).toBool(); });
    };

    struct Well
    {
        QString name;
        std::function<bool()> reach;
        std::function<bool(const QString &)> path;
        std::function<QColor()> colour;
    };
    const QList<Well> wells{
        {QStringLiteral("solid"), [] { return true; },
         [](const QString &path) { return path.endsWith(QLatin1String("::color")); },
         [&] { return colourOf(layerOf(QStringLiteral("Solid")).value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("color"))); }},
        {QStringLiteral("outer glow"), [&program] { return addEffect(program, QStringLiteral("Outer Glow")); },
         [](const QString &path) { return !path.endsWith(QLatin1String("::color")) && !path.endsWith(QLatin1String("::fontColor")); },
         [&] {
             return colourOf(layerOf(QStringLiteral("Solid")).value(QStringLiteral("effects")).toArray().at(0).toObject().value(QStringLiteral("values"))
                                 .toObject().value(QStringLiteral("color")));
         }},
        {QStringLiteral("text"), [&program] { return program.click(QStringLiteral("edit-page__add-text-layer")); },
         [](const QString &path) { return path.endsWith(QLatin1String("::fontColor")); },
         [&] { return colourOf(layerOf(QStringLiteral("Text")).value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("color"))); }}};

    const QColor accepted(0xaa, 0x55, 0x00);
    const QColor cancelled(0x00, 0x55, 0xaa);
    for (const Well &entry : wells) {
        QVERIFY2(entry.reach(), qPrintable(entry.name));
        const QString well = wellShown(entry.path);
        QVERIFY2(!well.isEmpty(), qPrintable(QStringLiteral("no %1 colour well is shown").arg(entry.name)));
        BRELVO_TRY_COMPARE(entry.colour(), QColor(Qt::white));

        QString picker = editJourneyOpenPicker(program, well);
        QVERIFY2(!picker.isEmpty(), qPrintable(entry.name));
        QVERIFY(typeHex(picker, accepted.name().mid(1)));
        const QString redField = program.findIn(program.findChildPath(picker, editJourneyNamed(QStringLiteral("input_r"))),
                                                QStringLiteral("spinner"));
        const QString red = program.findIn(redField, QStringLiteral("lineedit"));
        QVERIFY(program.activateObject(redField));
        QVERIFY(program.clickObject(red));
        BRELVO_TRY_VERIFY(program.focusedPath().contains(QLatin1String("input_r")));
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Return")));
        QVERIFY2(hidden(picker), qPrintable(entry.name + QStringLiteral(": Return in R left the picker open")));
        BRELVO_TRY_COMPARE(entry.colour(), accepted);

        picker = editJourneyOpenPicker(program, well);
        QVERIFY2(!picker.isEmpty(), qPrintable(entry.name));
        QVERIFY(typeHex(picker, cancelled.name().mid(1)));
        BRELVO_TRY_COMPARE(entry.colour(), cancelled);
        QVERIFY(program.clickObject(program.findChildPath(picker, editJourneyNamed(QStringLiteral("btn_cancel")))));
        QVERIFY(hidden(picker));
        BRELVO_TRY_COMPARE(entry.colour(), accepted);

        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
        BRELVO_TRY_COMPARE(entry.colour(), QColor(Qt::white));
    }
    QVERIFY(program.quit());
}

// The background picked in the canvas settings is the colour the canvas shows where no layer covers it,
// as a solid layer of that colour is.
void EditJourney::canvasBackgroundShowsTheColourPicked()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/background");
    QDir().mkpath(home);
    const QString saved = home + QStringLiteral("/empty.brelvo");
    {
        Project::Project project(QSize(400, 300));
        project.setBackground(Qt::white);
        QVERIFY(project.save(saved, QVariantMap()));
    }
    ProgramSession program(home + QStringLiteral("/program"));
    QVERIFY2(program.start({saved}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);

    QVERIFY(program.click(QStringLiteral("edit-page__canvas-settings__open")));
    QCOMPARE(program.modalClassName(journeyStepTimeoutMs), QStringLiteral("CanvasSettingsDialog"));
    const QString well = program.findChildPath(QString(), [](const QString &path, const QJsonObject &description) {
        return path.contains(QLatin1String("CanvasSettingsDialog")) && editJourneyNamed(QStringLiteral("colorPicker"))(path, description)
               && editJourneyShown(QStringLiteral("ColorPickerWell"))(path, description);
    });
    QVERIFY2(!well.isEmpty(), "the canvas settings show no background colour well");
    const QColor colour(128, 64, 32);
    pickColourInWell(program, well, colour,
                     {{"input_r", QStringLiteral("128"), QString()}, {"input_g", QStringLiteral("64"), QString()},
                      {"input_b", QStringLiteral("32"), QString()}});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.click(QStringLiteral("canvas-settings__apply")));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("canvas")).toObject().value(QStringLiteral("background"))
                           .toObject().value(QStringLiteral("g")).toInt(),
                       64);

    QVERIFY(program.waitForRenderIdle());
    QColor canvas;
    QVERIFY2(TestLimits::waitFor([&] { return (canvas = editJourneyCanvasCentre(program)) == colour; }),
             qPrintable(QStringLiteral("the background picked is %1, the canvas shows %2").arg(colour.name(), canvas.name())));
    QVERIFY(program.quit());
}

// Chroma Key on an image layer, "Refine key" chosen: the Key Color Selection view shows the picture the
// effect draws of its key colours, and shows it again at once each time the layer is selected again, before
// any value changes.
void EditJourney::keyColourViewShowsItsPictureEachTimeItsLayerIsSelected()
{
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/key-view"));
    QVERIFY(startedOnPicture(program, QStringLiteral("key-view")));
    QVERIFY(program.click(QStringLiteral("effect-control__add")));
    QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), QStringLiteral("Chroma Key")));
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    QVERIFY(!window.isEmpty());
    QString refine;
    QVERIFY2(TestLimits::waitFor([&] {
                     refine = program.findChildPath(window, [](const QString &, const QJsonObject &description) {
                         const QJsonObject properties = description.value(QStringLiteral("properties")).toObject();
                         return properties.value(QStringLiteral("text")).toString() == QLatin1String("Refine key")
                                    && properties.value(QStringLiteral("visible")).toBool();
                     });
                     return !refine.isEmpty();
                 }),
             "Chroma Key shows no Refine key tab");
    QVERIFY(program.clickObject(refine));

    // The view shows the effect's picture of hues, not its grey backdrop alone.
    const auto showsPicture = [&program, &window] {
        QString view;
        (void)program.findChildPath(window, [&view](const QString &path, const QJsonObject &description) {
            if (!editJourneyShown(QStringLiteral("OpenGLView"))(path, description))
                return false;
            view = path;
            return true;
        });
        const QImage shown = view.isEmpty() ? QImage() : program.grab(view);
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) - std::min({pixel.red(), pixel.green(), pixel.blue()});
                if (spread > 60)
                    return true;
            }
        }
        return false;
    };
    QVERIFY2(TestLimits::waitFor(showsPicture), "the Key Color Selection view shows no picture");

    // A solid layer added above takes the selection; the picture's layer is chosen again in the list, twice.
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(layersOf(program.projectDocument()).size(), 2);
    const auto keyValues = [&program] {
        for (const QJsonValue &layer : layersOf(program.projectDocument())) {
            if (layer.toObject().value(QStringLiteral("type")).toString() == QLatin1String("Image"))
                return compact(layer.toObject().value(QStringLiteral("effects")));
        }
        return QString();
    };
    const QString values = keyValues();
    QVERIFY2(values.contains(QLatin1String("ChromaKey")), qPrintable(values));
    for (int selection = 1; selection <= 2; ++selection) {
        QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
        QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 1));
        QVERIFY2(TestLimits::waitFor(showsPicture),
                 qPrintable(QStringLiteral("the Key Color Selection view is blank after selection %1 of its layer").arg(selection)));
        QCOMPARE(keyValues(), values);
    }
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, EditJourney)
#include "tst_editjourney.moc"
