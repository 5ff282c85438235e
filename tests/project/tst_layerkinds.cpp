/*
 * Checks that image, solid, text and adjustment layers survive the two ways out of memory, the
 * project JSON and the binary clipboard stream, and how image layers size themselves and pick
 * textures. The round trips configure a layer away from its defaults, write it, read it into a new
 * layer and compare the JSON of both. The clipboard tests also assemble streams by hand, field by
 * field, so they depend on the exact order and width of the fields. initTestCase() must run first:
 * it installs the effect factory and creates the project and pictures that later tests share.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "app/Constants.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/LayerClipboard.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/effects/Effect.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/Mask.h"
#include "tests/support/TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <limits>
#include <memory>

using Project::Layer;

namespace {

// Has to equal the type id inside the fixture; initTestCase() compares the two, so a changed
// fixture fails there and not somewhere in a round trip.
const QString layerKindsEffectId = QStringLiteral("com.tallux.brelvo.effect.test.all-controls");

// Ends the run when the fixture is missing, as the effect factory has no way to report a failed
// test.
QJsonObject layerKindsEffectMetadata()
{
    QFile file(TestSupport::dataFile(QStringLiteral("project/effect-all-controls.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("effect fixture missing");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes a plain one-colour PNG below the test directory and returns its path. A second call with
// the same name overwrites the file, so tests that delete their picture use names of their own.
QString writeImage(const QString &name, int width, int height)
{
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    if (!image.save(path))
        qFatal("cannot write test image");
    return path;
}

// Ids, names and texture ids are not carried by the clipboard; everything else must be.
QJsonValue withoutIdentity(const QJsonValue &value)
{
    // Walks arrays and objects to any depth, since masks, effects and items carry ids of their
    // own. For example {"id": 1, "masks": [{"id": 2, "tone": 0.75}]} becomes {"masks": [{"tone":
    // 0.75}]}. Array order is kept and therefore still compared.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(withoutIdentity(element));
        return array;
    }
    if (!value.isObject())
        return value;
    // A copy, so the caller's value stays whole. The loop below replaces values but no keys, which
    // keeps its iterator valid.
    QJsonObject object = value.toObject();
    for (const char *key : {"id", "textureId", "name"})
        object.remove(QLatin1String(key));
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withoutIdentity(it.value());
    return object;
}

// Gives a layer values away from every default, so a property that is lost shows.
void configureBase(Layer *layer)
{
    // The fractions used here, such as 0.375 and -0.125, are exact in binary, so the later exact
    // comparisons cannot fail through rounding.
    layer->setName(QStringLiteral("Configured"));
    layer->setAnchor(QPointF(12.5, -30.0));
    layer->setOriginPoint(Layer::BottomRight);
    layer->setTranslate(QVector2D(0.25f, -0.125f));
    layer->setScaleLocked(false);
    layer->setRotation(33.5f);
    layer->setFlips(Layer::FlipMode_Horizontal | Layer::FlipMode_Vertical);
    layer->setOpacity(0.375f);
    layer->setBlendMode(Layer::BlendMode_Divide);
    layer->setLocked(true);
    layer->setVisible(false);
    layer->setMaskDisplayMode(Layer::Overlay);
    layer->setEffectsDisplayMode(Layer::Disable);
    auto *mask = new Project::Masks::LuminanceMask();
    mask->setTone(0.75);
    mask->setMode(Project::Masks::Mask::Subtract);
    // The layer takes over the mask and both effects, so nothing is deleted here.
    layer->addMask(mask, 0);
    // Needs the factory set in initTestCase(); without one that knows this id there would be no
    // effect to set a value on.
    EffectPtr effect = Layer::createEffect(layerKindsEffectId);
    effect->setValue(QStringLiteral("amount"), 12.5);
    layer->addEffect(effect, 0);
    // A copy shows what its original shows: an effect switched off stays off.
    EffectPtr hidden = Layer::createEffect(layerKindsEffectId);
    hidden->setActive(false);
    layer->addEffect(hidden, 1);
}

} // namespace

// Qt Test calls initTestCase() before the other slots. Tests that need a certain canvas size or an
// untouched asset list build their own project; the rest use the shared one and delete the layers
// they make.
class LayerKindsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void clipboardCarriesSeveralRecords();
    void clipboardRefusesDamagedData_data();
    void clipboardRefusesDamagedData();
    void clipboardSkipsEffectsWithoutPlugin();
    void jsonDefaults();
    void imageFillModes_data();
    void imageFillModes();
    void imageBoxCoversTheWholePixelsItWasSetFor_data();
    void imageBoxCoversTheWholePixelsItWasSetFor();
    void imageItemsFromJson();
    void imagePastedIntoAnotherProject();
    void imageTextureFollowsTheAssetOnline();
    void solidColour();

private:
    // The caller must delete the result. The project is its parent as well, but a QObject that is
    // deleted takes itself out of its parent, so nothing is deleted twice.
    Layer *makeConfigured(int type);

    // Parent and asset registry for the layers of several tests. It lives as long as the test
    // object and so outlasts the layers created in them.
    std::unique_ptr<Project::Project> m_project;
    QString m_imageA;
    QString m_imageB;
};

void LayerKindsTest::initTestCase()
{
    // Stands in for the plug-in loader. Any id but the fixture's gives a null effect, which is how
    // clipboardSkipsEffectsWithoutPlugin() gets an effect nobody provides.
    Layer::setEffectCreator([](const QString &id) -> EffectPtr {
        return id == layerKindsEffectId ? new Project::Effects::Effect(layerKindsEffectMetadata(), QStringLiteral("libtest.so")) : nullptr;
    });
    // Goes through the factory once, to show that it is installed and that the fixture carries the
    // expected id.
    const std::unique_ptr<Project::Effects::Effect> probe(Layer::createEffect(layerKindsEffectId));
    QCOMPARE(probe->type(), layerKindsEffectId);
    m_project = std::make_unique<Project::Project>(QSize(1200, 1800));
    m_imageA = writeImage(QStringLiteral("a.png"), 300, 200);
    m_imageB = writeImage(QStringLiteral("b.png"), 120, 160);
}

void LayerKindsTest::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("image") << int(Layer::Image);
    QTest::newRow("solid") << int(Layer::Solid);
    QTest::newRow("text") << int(Layer::Text);
    QTest::newRow("adjustment") << int(Layer::Adjustment);
}

Layer *LayerKindsTest::makeConfigured(int type)
{
    Project::Project *project = m_project.get();
    // Each case applies configureBase() first and then sets what only its kind has, each value
    // chosen to show if it is lost.
    switch (type) {
    case Layer::Image: {
        const auto assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(m_imageA), project);
        configureBase(layer);
        // With the one from the constructor there are three items, A, B and A. Index 1 and export
        // index 2 are thus both valid, and differ from each other and from 0.
        layer->addItem(assets->assetForFile(m_imageB));
        layer->addItem(assets->assetForFile(m_imageA));
        layer->setCurrentIndex(1);
        layer->setExportIndex(2);
        layer->setExportMode(Project::MultiLayer::Single);
        // The scale has to be set before the fill mode, because setScale() turns an image layer
        // back to manual; the other order would lose Fill.
        layer->setScale(QVector2D(0.5f, 0.75f));
        layer->setFillMode(Project::ImageLayer::Fill);
        return layer;
    }
    case Layer::Solid: {
        auto *layer = new Project::SolidLayer(project);
        configureBase(layer);
        layer->setColor(QColor(10, 20, 30, 40));
        return layer;
    }
    case Layer::Text: {
        auto *layer = new Project::TextLayer(QStringLiteral("First"), QFont(QStringLiteral("DejaVu Sans"), 20), project);
        configureBase(layer);
        // A second item with a line break takes both the item list and multi-line text through the
        // round trip.
        layer->appendItem(new Project::TextLayerItem(QStringLiteral("Second line\nand more"), layer));
        layer->setCurrentIndex(0);
        layer->setSizeRestricted(true);
        layer->setScale(QVector2D(0.5f, 0.25f));
        layer->setFontVariant(QStringLiteral("Bold"));
        layer->setFontStyles(Project::TextLayer::FontStyle_Underline | Project::TextLayer::FontStyle_FauxItalic);
        layer->setFontSize(37.5);
        layer->setColor(QColor(200, 100, 50, 128));
        layer->setCapitalization(Project::TextLayer::Capitalization_SmallCaps);
        layer->setLetterSpacingMetric(Project::TextLayer::SpacingType_Absolute);
        layer->setLetterSpacing(2.5);
        layer->setLineSpacing(135);
        layer->setWordSpacing(3.25);
        layer->setAlignment(Project::TextLayer::HAlign_Justify);
        layer->setVerticalAlignment(Project::TextLayer::VAlign_Bottom);
        layer->setExportMode(Project::MultiLayer::Single);
        return layer;
    }
    // Takes Adjustment, which has no properties of its own beyond the base ones.
    default: {
        auto *layer = new Project::AdjustmentLayer(project);
        configureBase(layer);
        return layer;
    }
    }
}

// Sends one configured layer down both paths, with its own JSON as the reference. The counts of
// effects and masks are checked first, so that an empty list on both sides cannot pass as equal.
void LayerKindsTest::roundTrip()
{
    QFETCH(int, type);
    Project::Project *project = m_project.get();
    std::unique_ptr<Layer> original(makeConfigured(type));
    const QJsonObject json = original->toJson();
    QCOMPARE(json.value(QStringLiteral("type")).toString(), Layer::layerTypeName(original->type()));
    QCOMPARE(json.value(QStringLiteral("effects")).toArray().size(), 2);
    QCOMPARE(json.value(QStringLiteral("masks")).toArray().size(), 1);

    // Through the project file's object: everything comes back, ids included.
    std::unique_ptr<Layer> loaded(Layer::create(original->type(), project));
    loaded->fromJson(json, project->assetManager());
    QJsonObject reloaded = loaded->toJson();
    // A loaded text layer draws its image anew under a texture id of its own.
    if (type == Layer::Text) {
        QVERIFY(reloaded.value(QStringLiteral("textureId")) != json.value(QStringLiteral("textureId")));
        // Once the ids are known to differ, the original one is put in, so that the full
        // comparison below can cover the remaining keys.
        reloaded.insert(QStringLiteral("textureId"), json.value(QStringLiteral("textureId")));
    }
    QCOMPARE(reloaded, json);

    // Through the clipboard: everything but identity, which a pasted layer gets anew.
    const QByteArray data = Project::LayerClipboard::write({original.get()});
    // Starts as false, so the check passes only if the reader itself reports success.
    bool complete = false;
    const QList<LayerPtr> pasted = Project::LayerClipboard::read(data, project, &complete);
    QVERIFY(complete);
    QCOMPARE(pasted.size(), 1);
    // Takes the pasted layer over, as read() leaves it a child of the project without listing it
    // there.
    std::unique_ptr<Layer> copy(pasted.first());
    QCOMPARE(copy->type(), original->type());
    QVERIFY(copy->id() != original->id());
    QCOMPARE(withoutIdentity(copy->toJson()), withoutIdentity(json));
    QCOMPARE(copy->parent(), project);
}

void LayerKindsTest::clipboardCarriesSeveralRecords()
{
    Project::Project *project = m_project.get();
    Project::SolidLayer solid(project);
    solid.setColor(QColor(1, 2, 3));
    Project::AdjustmentLayer adjustment(project);
    Project::TextLayer text(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 12), project);
    // The records follow the order of this list, and the reader has to return the layers in the
    // same order.
    const QByteArray data = Project::LayerClipboard::write({&solid, &adjustment, &text});

    const int layersBefore = project->layerCount();
    bool complete = false;
    const QList<LayerPtr> pasted = Project::LayerClipboard::read(data, project, &complete);
    QVERIFY(complete);
    QCOMPARE(pasted.size(), 3);
    QCOMPARE(pasted.at(0)->type(), Layer::Solid);
    QCOMPARE(static_cast<Project::SolidLayer *>(pasted.at(0))->color(), QColor(1, 2, 3));
    QCOMPARE(pasted.at(1)->type(), Layer::Adjustment);
    QCOMPARE(static_cast<Project::TextLayer *>(pasted.at(2))->currentText(), QStringLiteral("Hello"));
    QCOMPARE(static_cast<Project::TextLayer *>(pasted.at(2))->itemCount(), 1);
    // A pasted layer gets the next default name, not the copied one.
    QVERIFY(pasted.at(0)->name().startsWith(QStringLiteral("Layer ")));
    // Reading does not list the layers: the paste command does.
    QCOMPARE(project->layerCount(), layersBefore);
    // The layers are not listed in the project, so they are deleted here; otherwise they would
    // stay its children until the project goes.
    qDeleteAll(pasted);
}

namespace {

// One clipboard record in fields that can each be damaged alone. The defaults make a valid solid
// layer with a single property, which the control row of the damage test relies on.
struct ForgedRecord
{
    qint32 type = Layer::Solid;
    QList<QPair<QString, QVariant>> entries{{QStringLiteral("opacity"), QVariant(0.5f)}};
    // -1: the number of entries.
    qint32 count = -1;
    qint32 maskMode = 0;
    qint32 effectsMode = 0;
    qint32 effectCount = 0;
    qint32 maskCount = 0;
};

// Writes the fields in the order the reader expects: type, property count, name and value pairs,
// mask mode, effects mode, effect count, mask count. An effect or mask body would follow directly
// after its own count, so with both at 0 the record ends here.
QByteArray forge(const ForgedRecord &record)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // QDataStream writes as many bytes as the C++ type has, so the size is cast to qint32; a wider
    // type would shift the fields after it.
    stream << record.type << (record.count != -1 ? record.count : qint32(record.entries.size()));
    for (const auto &entry : record.entries)
        stream << entry.first << entry.second;
    stream << record.maskMode << record.effectsMode << record.effectCount << record.maskCount;
    return data;
}

// A full record with mask and effects, so that the cuts made from it fall into different parts. It
// goes through configureBase() and thus needs the effect factory.
QByteArray validSolidRecord()
{
    Project::SolidLayer layer;
    configureBase(&layer);
    return Project::LayerClipboard::write({&layer});
}

} // namespace

void LayerKindsTest::clipboardRefusesDamagedData_data()
{
    QTest::addColumn<QByteArray>("data");
    // The length is given because the literal contains zero bytes; without it the array would end
    // at the first of them, after 8 bytes.
    QTest::newRow("another format") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("json text") << QByteArray("{\"type\": \"Solid\"}");
    // An empty array marks the control row. The test puts a valid forged record in its place,
    // which shows that the other forged rows fail through their damage and not through the helper.
    QTest::newRow("forged well-formed record is read") << QByteArray();
    ForgedRecord record;
    record.type = 7;
    QTest::newRow("unknown record type") << forge(record);
    // Starting again from a valid record keeps each row down to one damaged field.
    record = ForgedRecord();
    record.count = std::numeric_limits<qint32>::max();
    QTest::newRow("absurd property count") << forge(record);
    record = ForgedRecord();
    // -3 and not -1, because -1 tells forge() to write the true number of entries.
    record.count = -3;
    QTest::newRow("negative property count") << forge(record);
    record = ForgedRecord();
    // The count promises far more than the stream holds, so the reader has to stop at the end of
    // the data and report failure.
    record.effectCount = 100000000;
    QTest::newRow("absurd effect count") << forge(record);
    record = ForgedRecord();
    record.maskCount = 100000000;
    QTest::newRow("absurd mask count") << forge(record);
    record = ForgedRecord();
    record.maskMode = 9;
    QTest::newRow("mask display mode out of range") << forge(record);
    record = ForgedRecord();
    record.entries = {{QStringLiteral("noSuchProperty"), QVariant(1)}};
    QTest::newRow("unknown property") << forge(record);
    // From here on only the entries are replaced; the other fields are still those of the last
    // reset.
    record.entries = {{QStringLiteral("name"), QVariant(QStringLiteral("forged"))}};
    QTest::newRow("name is not carried") << forge(record);
    record.entries = {{QStringLiteral("opacity"), QVariant(QStringLiteral("half"))}};
    QTest::newRow("value of another type") << forge(record);
    // The type is the right one, float, so only a check of the value itself can refuse this entry.
    record.entries = {{QStringLiteral("opacity"), QVariant(std::numeric_limits<float>::quiet_NaN())}};
    QTest::newRow("undefined number") << forge(record);
    record.entries = {{QStringLiteral("blendMode"), QVariant(999)}};
    QTest::newRow("enumeration out of range") << forge(record);
    record.entries = {{QStringLiteral("flips"), QVariant(64)}};
    QTest::newRow("unknown flag") << forge(record);
    record.entries = {{QStringLiteral("items"), QVariant(1)}};
    QTest::newRow("items on a solid layer") << forge(record);
    {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        // An "items" entry is followed by a plain item count and not by a QVariant like other
        // properties. Here the stream ends right after the count.
        stream << qint32(Layer::Image) << qint32(1) << QStringLiteral("items") << qint32(1000000000);
        QTest::newRow("absurd item count") << data;
    }
    {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The first zero after "items" is the item count; the other four are mask mode, effects
        // mode, effect count and mask count. The record is complete, so the missing items are the
        // only reason to refuse it.
        stream << qint32(Layer::Image) << qint32(1) << QStringLiteral("items") << qint32(0) << qint32(0) << qint32(0)
               << qint32(0) << qint32(0);
        QTest::newRow("image layer without items") << data;
    }
    {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The fields are type, no properties, both modes, no effects and one mask, whose type name
        // nobody knows.
        stream << qint32(Layer::Solid) << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(1) << QStringLiteral("Sparkle");
        QTest::newRow("unknown mask type") << data;
    }
    const QByteArray valid = validSolidRecord();
    // The cuts fall inside the type field (1), right behind it (4), one byte into the first
    // property name's length (9), and further on at a third, at half, and one byte before the end.
    // Even the last must be refused, so a layer is not returned half read.
    for (int cut : {1, 4, 9, valid.size() / 3, valid.size() / 2, valid.size() - 1})
        QTest::newRow(qPrintable(QStringLiteral("truncated at %1").arg(cut))) << valid.left(cut);
}

void LayerKindsTest::clipboardRefusesDamagedData()
{
    QFETCH(QByteArray, data);
    Project::Project *project = m_project.get();
    if (data.isEmpty()) {
        // The forging helper itself writes what the reader accepts.
        bool complete = false;
        const QList<LayerPtr> layers = Project::LayerClipboard::read(forge(ForgedRecord()), project, &complete);
        QVERIFY(complete);
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers.first()->opacity(), 0.5f);
        qDeleteAll(layers);
        return;
    }
    // Counts the project's layer children as well as its listed layers, because a refused record
    // could leave a half-built layer behind as an unlisted child.
    const int childrenBefore = project->findChildren<Layer *>().size();
    const int layersBefore = project->layerCount();
    const bool modifiedBefore = project->modified();
    // Starts as true, so the reader has to set it to false itself.
    bool complete = true;
    const QList<LayerPtr> layers = Project::LayerClipboard::read(data, project, &complete);
    QVERIFY(!complete);
    QVERIFY(layers.isEmpty());
    QCOMPARE(project->findChildren<Layer *>().size(), childrenBefore);
    QCOMPARE(project->layerCount(), layersBefore);
    QCOMPARE(project->modified(), modifiedBefore);
}

void LayerKindsTest::clipboardSkipsEffectsWithoutPlugin()
{
    // A record whose effect no plug-in provides, then a good record: the effect's body is read
    // past, so the second record still arrives whole.
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The two zeros are the mask and effects display modes; the effect count comes next.
        stream << qint32(Layer::Adjustment) << qint32(1) << QStringLiteral("opacity") << QVariant(0.25f) << qint32(0) << qint32(0);
        Project::Masks::LuminanceMask mask;
        // One effect is made up of its id, its values, and the count of its masks with each mask's
        // type name and body. Without a plug-in, the reader still has to go through all of them to
        // find where the next field begins.
        stream << qint32(1) << QStringLiteral("com.nobody.effect") << QVariantMap{{QStringLiteral("x"), 1.0}} << qint32(1)
               << Project::Masks::Mask::typeName(mask.type()) << mask;
        // The mask count of the layer itself, read after the unknown effect.
        stream << qint32(0);
    }
    Project::SolidLayer solid;
    solid.setColor(QColor(9, 8, 7));
    // Records stand one after another with no total in front, so two streams can simply be joined.
    // A reader that lost its place in the first would misread the second.
    data += Project::LayerClipboard::write({&solid});

    bool complete = false;
    const QList<LayerPtr> layers = Project::LayerClipboard::read(data, m_project.get(), &complete);
    // An effect without a plug-in is left out, but does not make the data incomplete.
    QVERIFY(complete);
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers.at(0)->opacity(), 0.25f);
    QVERIFY(layers.at(0)->effects().isEmpty());
    QCOMPARE(static_cast<Project::SolidLayer *>(layers.at(1))->color(), QColor(9, 8, 7));
    qDeleteAll(layers);
}

void LayerKindsTest::jsonDefaults()
{
    Project::SolidLayer bare;
    // The object has hardly any keys. Missing switches and numbers are read as false and 0, not as
    // the values of a new layer, which is visible with opacity 1 and scale 1.
    bare.fromJson(QJsonObject{{"type", "Solid"}, {"typeProperties", QJsonObject()}}, m_project->assetManager());
    QCOMPARE(bare.visible(), false);
    QCOMPARE(bare.opacity(), 0.0f);
    QCOMPARE(bare.scale(), QVector2D(0.0f, 0.0f));
    // Missing enumerations take their defaults, never a value outside their set.
    QCOMPARE(bare.blendMode(), Layer::BlendMode_Normal);
    QCOMPARE(bare.originPoint(), Layer::MiddleCenter);
    QCOMPARE(bare.flips(), Layer::FlipModes(Layer::FlipMode_None));
    QCOMPARE(bare.color(), QColor(0, 0, 0, 0));
    QCOMPARE(bare.maskDisplayMode(), Layer::Apply);
    QCOMPARE(bare.effectsDisplayMode(), Layer::ApplyAll);
    // Such a layer copies and pastes as it is.
    bool complete = false;
    // The zero scale and opacity are valid values for the clipboard reader, which therefore must
    // not refuse them.
    const QList<LayerPtr> pasted = Project::LayerClipboard::read(Project::LayerClipboard::write({&bare}), m_project.get(), &complete);
    QVERIFY(complete);
    QCOMPARE(pasted.size(), 1);
    QCOMPARE(withoutIdentity(pasted.first()->toJson()), withoutIdentity(bare.toJson()));
    qDeleteAll(pasted);

    Project::AdjustmentLayer modes;
    // The stored text is "Disable all"; the enumerator's own name "DisableAll" is not recognised
    // and falls back to Apply. An adjustment layer uses no assets, so an empty manager will do
    // here.
    modes.fromJson(QJsonObject{{"maskDisplayMode", "DisableAll"}, {"effectsDisplayMode", "Disable all"}}, {});
    QCOMPARE(modes.maskDisplayMode(), Layer::Apply);
    QCOMPARE(modes.effectsDisplayMode(), Layer::Disable);
    modes.fromJson(QJsonObject{{"maskDisplayMode", "Disable all"}, {"transform", QJsonObject{{"flips", "FlipMode_None"}}}}, {});
    QCOMPARE(modes.maskDisplayMode(), Layer::DisableAll);
    QCOMPARE(int(modes.flips()), 0);
    QCOMPARE(modes.toJson().value(QStringLiteral("typeProperties")).toObject(), QJsonObject());

    // Spacings are stored with fractions and come back with them.
    Project::TextLayer text(QStringLiteral("t"), QFont(), m_project.get());
    // Takes a complete JSON object from a real layer and changes four properties, so the remaining
    // keys are the ones a text layer writes itself.
    QJsonObject json = text.toJson();
    QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
    properties.insert(QStringLiteral("letterSpacing"), 112.5);
    properties.insert(QStringLiteral("wordSpacing"), 12.5);
    properties.insert(QStringLiteral("fontStyles"), QStringLiteral("FontStyle_Underline"));
    properties.insert(QStringLiteral("fontFamily"), QStringLiteral("Fixedsys"));
    json.insert(QStringLiteral("typeProperties"), properties);
    Project::TextLayer loaded(QStringLiteral("text"), QFont(), m_project.get());
    // The spy is attached before loading, because the signal is emitted during fromJson().
    QSignalSpy notLoadable(&loaded, &Project::TextLayer::fontNotLoadable);
    loaded.fromJson(json, {});
    QCOMPARE(loaded.letterSpacing(), 112.5);
    QCOMPARE(loaded.wordSpacing(), 12.5);
    // The flag is stored by name; FontStyle_Underline has the value 4.
    QCOMPARE(int(loaded.fontStyles()), 4);
    QCOMPARE(notLoadable.size(), 1);
    QCOMPARE(notLoadable.first().first().toString(), QStringLiteral("Fixedsys"));
}

void LayerKindsTest::imageBoxCoversTheWholePixelsItWasSetFor_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("fillMode");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("box");
    const int manual = Project::ImageLayer::Manual;
    // The scale times the picture comes to a hair under the whole pixels in single precision.
    QTest::newRow("400 pixels at 14.75 %") << QSize(400, 400) << manual << 0.1475f << 59;
    // The scale is 400 / 171, about 2.339, which has no exact float. The 0.0 in this row goes
    // unused, since the test only applies the scale in manual mode.
    QTest::newRow("171 pixels filling a canvas of 400") << QSize(171, 171) << int(Project::ImageLayer::Fill) << 0.0f << 400;
    // The next three rows limit the correction: 58.49, 58.51 and 58.99 pixels all give 58. The box
    // is thus not rounded to the nearest pixel, and a shortfall of 0.01 pixel is already too large
    // to be lifted to 59.
    QTest::newRow("a hair under half a pixel") << QSize(400, 400) << manual << 58.49f / 400.0f << 58;
    QTest::newRow("a hair over half a pixel") << QSize(400, 400) << manual << 58.51f / 400.0f << 58;
    QTest::newRow("a hair under a whole pixel") << QSize(400, 400) << manual << 58.99f / 400.0f << 58;
}

// The box an image layer shows on the canvas, in whole pixels, is its scaled picture cut to whole pixels,
// and the whole count a scale was set for, where single precision comes to a hair under it.
void LayerKindsTest::imageBoxCoversTheWholePixelsItWasSetFor()
{
    QFETCH(QSize, image);
    QFETCH(int, fillMode);
    QFETCH(float, scale);
    QFETCH(int, box);
    // A canvas of 400 by 400 makes the fill row come out at 400; the manual rows do not depend on
    // it.
    Project::Project project(QSize(400, 400));
    const QString path = writeImage(QStringLiteral("box-%1.png").arg(image.width()), image.width(), image.height());
    Project::ImageLayer layer(project.assetManager().lock()->assetForFile(path), &project);
    if (fillMode == Project::ImageLayer::Manual)
        layer.setScale(QVector2D(scale, scale));
    else
        layer.setFillMode(Project::ImageLayer::FillMode(fillMode));
    // Picture, canvas and scale are all square, so one number stands for both sides.
    QCOMPARE(QSize(layer.scaledWidth(), layer.scaledHeight()), QSize(box, box));
}

void LayerKindsTest::imageFillModes_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<float>("fill");
    QTest::addColumn<float>("fit");
    // The canvas to picture ratios are 1200 / 3000 = 0.4 and 1800 / 2000 = 0.9. Fill takes the
    // larger, so the canvas is covered, and Fit the smaller, so the whole picture shows.
    QTest::newRow("landscape image, portrait canvas") << QSize(1200, 1800) << QSize(3000, 2000) << 0.9f << 0.4f;
    QTest::newRow("square image, landscape canvas") << QSize(1800, 1200) << QSize(1000, 1000) << 1.8f << 1.2f;
}

void LayerKindsTest::imageFillModes()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, image);
    QFETCH(float, fill);
    QFETCH(float, fit);
    Project::Project project(canvas);
    const QString path = writeImage(QStringLiteral("fill-%1x%2.png").arg(image.width()).arg(image.height()), image.width(), image.height());
    Project::ImageLayer layer(project.assetManager().lock()->assetForFile(path), &project);
    QCOMPARE(layer.contentWidth(), image.width());
    // This manual scale has to outlast Fill and Fit, which report a computed scale: going back to
    // Manual below must bring 0.3 back.
    layer.setScale(QVector2D(0.3f, 0.3f));

    layer.setFillMode(Project::ImageLayer::Fill);
    QCOMPARE(layer.scale(), QVector2D(fill, fill));
    QCOMPARE(layer.scaledWidth(), int(image.width() * fill));
    layer.setFillMode(Project::ImageLayer::Fit);
    QCOMPARE(layer.scale(), QVector2D(fit, fit));
    layer.setFillMode(Project::ImageLayer::Manual);
    QCOMPARE(layer.scale(), QVector2D(0.3f, 0.3f));

    // Setting the stored scale again on a filled layer makes it manual without a signal.
    layer.setFillMode(Project::ImageLayer::Fill);
    QSignalSpy state(&layer, &Layer::stateChanged);
    layer.setScale(QVector2D(0.3f, 0.3f));
    QCOMPARE(layer.fillMode(), Project::ImageLayer::Manual);
    QCOMPARE(state.size(), 0);
}

void LayerKindsTest::imageItemsFromJson()
{
    Project::Project *project = m_project.get();
    const auto assets = project->assetManager().lock();
    Project::ImageLayer source(assets->assetForFile(m_imageA), project);
    source.addItem(assets->assetForFile(m_imageB));
    source.addItem(assets->assetForFile(m_imageA));
    QJsonObject json = source.toJson();
    QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
    QJsonArray items = properties.value(QStringLiteral("items")).toArray();
    // Adds two broken elements behind the three good ones: one names an asset the project does not
    // know, the other names none.
    items.append(QJsonObject{{"id", QUuid::createUuid().toString()}, {"assetId", QUuid::createUuid().toString()}});
    items.append(QJsonObject{{"id", QUuid::createUuid().toString()}});
    properties.insert(QStringLiteral("items"), items);
    properties.insert(QStringLiteral("currentIndex"), 7);
    json.insert(QStringLiteral("typeProperties"), properties);

    Project::ImageLayer loaded(project);
    loaded.fromJson(json, assets);
    // The unknown asset and the element without one are dropped; an index past the end leaves
    // the last item current.
    QCOMPARE(loaded.itemCount(), 3);
    // The stored index 7 is past the end, so it becomes 2, the last of the three items left.
    QCOMPARE(loaded.currentIndex(), 2);
    QCOMPARE(loaded.item(1)->id(), source.item(1)->id());
    // Comparing the whole list also shows that dropping elements did not change the order of the
    // rest.
    QCOMPARE(loaded.assetIds(), source.assetIds());
    // Two layers showing one online asset share its texture.
    QCOMPARE(loaded.textureId(), source.textureId());
    // Item 2 is picture A again, so the file name confirms which item the corrected index shows.
    QCOMPARE(loaded.fileName(), m_imageA);
}

void LayerKindsTest::imagePastedIntoAnotherProject()
{
    const QString path = writeImage(QStringLiteral("pasted.png"), 50, 40);
    const QString gone = writeImage(QStringLiteral("gone.png"), 50, 40);
    const auto assets = m_project->assetManager().lock();
    Project::ImageLayer source(assets->assetForFile(path), m_project.get());
    source.addItem(assets->assetForFile(gone));
    Project::ImageLayer vanished(assets->assetForFile(gone), m_project.get());
    // Must be written while both files exist; the second is deleted right after, so that it is
    // missing only when the data is read.
    const QByteArray data = Project::LayerClipboard::write({&source, &vanished});
    QVERIFY(QFile::remove(gone));

    // The other project does not know the asset ids: the files are registered there by path, a
    // file that has gone as an offline asset the user can relink.
    Project::Project other(QSize(100, 100));
    bool complete = false;
    const QList<LayerPtr> layers = Project::LayerClipboard::read(data, &other, &complete);
    QVERIFY(complete);
    QCOMPARE(layers.size(), 2);
    auto *pasted = static_cast<Project::ImageLayer *>(layers.first());
    QCOMPARE(pasted->itemCount(), 2);
    // Checked before the index is moved below, since it has to come from the clipboard.
    QCOMPARE(pasted->currentIndex(), source.currentIndex());
    pasted->setCurrentIndex(0);
    QCOMPARE(pasted->fileName(), path);
    // The two projects hold separate assets for the same file, so the pasted layer must not point
    // into the source project.
    QVERIFY(pasted->currentAsset() != source.currentAsset());
    QVERIFY(pasted->currentAsset()->isOnline());
    pasted->setCurrentIndex(1);
    QCOMPARE(pasted->fileName(), gone);
    QVERIFY(!pasted->currentAsset()->isOnline());
    // Two and not three: both layers use the missing file, and it is registered once.
    QCOMPARE(other.assetManager().lock()->assets().size(), 2);
    // The layers have to go before the local project, which is their parent, is destroyed at the
    // end of the function.
    qDeleteAll(layers);
}

void LayerKindsTest::imageTextureFollowsTheAssetOnline()
{
    const QString path = writeImage(QStringLiteral("online.png"), 30, 30);
    Project::Project project(QSize(100, 100));
    const Project::AssetItemPtr asset = project.assetManager().lock()->assetForFile(path);
    Project::ImageLayer layer(asset, &project);
    Project::ImageLayer other(asset, &project);
    // While the file is there, the asset's id serves as texture id, so layers showing the same
    // asset share one texture.
    QCOMPARE(layer.textureId(), asset->id());
    QCOMPARE(other.textureId(), asset->id());

    QVERIFY(QFile::remove(path));
    // The file is deleted first, so this update finds it gone and takes the asset offline.
    asset->updateOnlineState(true);
    QVERIFY(!asset->isOnline());
    // Offline, each layer shows its own placeholder texture.
    QVERIFY(layer.textureId() != asset->id());
    QVERIFY(layer.textureId() != other.textureId());
    // Asking twice must give the same id; one made anew on each call would make the placeholder
    // look changed each time.
    QCOMPARE(layer.textureId(), layer.textureId());

    // And each of its missing pictures its own: an item shown after another never takes its pixels.
    const QString elsewhere = writeImage(QStringLiteral("elsewhere.png"), 20, 20);
    layer.addItem(project.assetManager().lock()->assetForFile(elsewhere));
    QVERIFY(QFile::remove(elsewhere));
    // The new item has to be current before its asset is updated, as the next line reaches that
    // asset through the layer.
    layer.setCurrentIndex(1);
    layer.currentAsset()->updateOnlineState(true);
    QVERIFY(!layer.currentAsset()->isOnline());
    // Kept before switching back to the first item, because textureId() answers for whichever item
    // is current.
    const QUuid second = layer.textureId();
    layer.setCurrentIndex(0);
    QVERIFY(second != layer.textureId());
    QVERIFY(second != other.textureId());
}

void LayerKindsTest::solidColour()
{
    Project::SolidLayer layer;
    QCOMPARE(layer.color(), App::defaultLayerColor);
    QCOMPARE(layer.color().alpha(), 255);
    // A solid layer has no pixel width of its own and reports -1, so callers must not use the
    // result as a size unchecked.
    QCOMPARE(layer.scaledWidth(), -1);
    QSignalSpy state(&layer, &Layer::stateChanged);
    QSignalSpy render(&layer, &Layer::renderChanged);
    // The colour setter does not compare with the old value: writing the same colour still gives
    // one signal of each kind.
    layer.setColor(layer.color());
    QCOMPARE(state.size(), 1);
    QCOMPARE(render.size(), 1);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, LayerKindsTest)
#include "tst_layerkinds.moc"
