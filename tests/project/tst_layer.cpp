/*
 * Checks the abstract Layer base through a small concrete subclass of fixed size: default values,
 * the signals of the setters, the mask and effect lists, canvas geometry and name lookups. The
 * signal tests attach a recorder to a layer, change something, then empty the record and compare
 * it with an exact sequence, so both the number and the order of signals are part of what is
 * checked. Masks and effects are created on the heap and handed to the layer, which deletes them
 * with itself. Default names come from a static counter, so the test that expects certain numbers
 * resets it first.
 */
#include "project/Layer.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "tests/support/TestSupport.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>

#include <cmath>

using Project::Layer;

namespace {

// The base is abstract; this gives it a fixed content size.
class SizedLayer : public Layer
{
public:
    // The default width of 200 is what defaults() expects back from scaledWidth() at scale 1.
    explicit SizedLayer(int width = 200, int height = 100, QObject *parent = nullptr)
        : Layer(parent)
        , m_width(width)
        , m_height(height)
    {
    }
    int contentWidth() const override { return m_width; }
    int contentHeight() const override { return m_height; }
    LayerType type() const override { return Adjustment; }

private:
    int m_width;
    int m_height;
};

// Builds a new effect from the JSON fixture on each call. It has no parent yet; adding it to a
// layer makes that layer the parent. A missing fixture ends the run through qFatal, because
// QVERIFY contains a bare return and cannot be used in a function that returns a value.
EffectPtr newEffect()
{
    QFile file(TestSupport::dataFile(QStringLiteral("project/effect-all-controls.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("effect fixture missing");
    return new Project::Effects::Effect(QJsonDocument::fromJson(file.readAll()).object(), QString());
}

// Records the names of a layer's signals in the order they are emitted. The connections are direct
// within one thread, so a name is in the list before the setter that caused it returns. Signals
// not listed in the constructor go unnoticed by the log.
class SignalLog : public QObject
{
public:
    explicit SignalLog(Layer *layer)
    {
        watch(layer, &Layer::selectedChanged, "selectedChanged");
        watch(layer, &Layer::stateChanged, "stateChanged");
        watch(layer, &Layer::nameChanged, "nameChanged");
        watch(layer, &Layer::effectAdded, "effectAdded");
        watch(layer, &Layer::effectRemoved, "effectRemoved");
        watch(layer, &Layer::effectsChanged, "effectsChanged");
        watch(layer, &Layer::effectsReordered, "effectsReordered");
        watch(layer, &Layer::maskAdded, "maskAdded");
        watch(layer, &Layer::maskRemoved, "maskRemoved");
        watch(layer, &Layer::masksChanged, "masksChanged");
        watch(layer, &Layer::masksReordered, "masksReordered");
        watch(layer, &Layer::renderChanged, "renderChanged");
    }
    // Returns what was recorded since the last call and empties the list, so each comparison
    // covers just the step before it. A skipped take() would carry its names over into the next
    // comparison.
    QStringList take()
    {
        const QStringList taken = names;
        names.clear();
        return taken;
    }
    // Public so that a test can look for single names without emptying the list, as
    // deselectingCascades() does.
    QStringList names;

private:
    // A template because the watched signals have different parameter lists. The lambda takes no
    // arguments, which Qt allows for a signal with any parameters. Passing this as context ends
    // the connection when the log is destroyed before the layer.
    template <typename Signal>
    void watch(Layer *layer, Signal signal, const char *name)
    {
        connect(layer, signal, this, [this, name] { names << QString::fromLatin1(name); });
    }
};

} // namespace

// Qt Test runs each private slot as a test, and repeats a test once for every row its _data slot
// adds.
class TestLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        // The counter is static and other layers may have advanced it, so without the reset the
        // names "Layer 1" and "Layer 2" would depend on what ran before.
        Layer::resetLayerCounter();
        const SizedLayer first;
        const SizedLayer layer;
        QCOMPARE(first.name(), QStringLiteral("Layer 1"));
        QCOMPARE(layer.name(), QStringLiteral("Layer 2"));
        QCOMPARE(layer.scale(), QVector2D(1, 1));
        QVERIFY(layer.scaleLocked());
        QVERIFY(layer.visible());
        QVERIFY(!layer.locked());
        QVERIFY(!layer.selected());
        QVERIFY(!layer.isEditing());
        QCOMPARE(layer.opacity(), 1.0f);
        QCOMPARE(layer.originPoint(), Layer::MiddleCenter);
        QCOMPARE(layer.translate(), QVector2D(0, 0));
        QCOMPARE(layer.anchor(), QPointF(0, 0));
        QCOMPARE(layer.rotation(), 0.0f);
        QCOMPARE(layer.flips(), Layer::FlipModes(Layer::FlipMode_None));
        QCOMPARE(layer.blendMode(), Layer::BlendMode_Normal);
        QCOMPARE(layer.maskDisplayMode(), Layer::Apply);
        QCOMPARE(layer.effectsDisplayMode(), Layer::ApplyAll);
        QVERIFY(!layer.id().isNull());
        // The id names the layer and the texture id its rendered image; they must differ, since
        // the texture id is replaced while the id stays.
        QVERIFY(layer.id() != layer.textureId());
        QVERIFY(layer.id() != first.id());
        QVERIFY(!layer.isMulti());
        QCOMPARE(layer.kind(), Project::Maskable::Kind::Layer);
        QCOMPARE(layer.displayName(), layer.name());
        // Labels may differ from the property name: "translate" reads "position", while "opacity"
        // comes back as it is.
        QCOMPARE(layer.propertyLabel(QStringLiteral("blendMode")), QStringLiteral("blend mode"));
        QCOMPARE(layer.propertyLabel(QStringLiteral("translate")), QStringLiteral("position"));
        QCOMPARE(layer.propertyLabel(QStringLiteral("opacity")), QStringLiteral("opacity"));
        QCOMPARE(layer.scaledWidth(), 200);
    }

    // Undo commands write properties by name, so the table goes through the meta-object.
    void setterSignals_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("repeated");
        // The order matters in these lists: stateChanged is expected before renderChanged.
        // Properties that do not affect the picture, such as the name or the locks, give
        // stateChanged alone.
        const QStringList both = {"stateChanged", "renderChanged"};
        const QStringList state = {"stateChanged"};
        QTest::newRow("name") << "name" << QVariant("Sky") << state << QStringList();
        QTest::newRow("anchor") << "anchor" << QVariant(QPointF(10, -5)) << both << QStringList();
        QTest::newRow("origin") << "originPoint" << QVariant::fromValue(Layer::TopLeft) << both << QStringList();
        // The value equals the default, yet both signals are expected each time: this setter does
        // not compare with the old value. The opacity row below shows the opposite, where writing
        // the default 1.0 stays silent.
        QTest::newRow("translate unchanged still signals") << "translate" << QVariant(QVector2D(0, 0)) << both << both;
        QTest::newRow("scale") << "scale" << QVariant(QVector2D(2, 0.5)) << both << QStringList();
        QTest::newRow("scale lock") << "scaleLocked" << QVariant(false) << state << QStringList();
        QTest::newRow("rotation") << "rotation" << QVariant(45.0f) << both << QStringList();
        QTest::newRow("flips always signal") << "flips"
                                             << QVariant::fromValue(Layer::FlipModes(Layer::FlipMode_Horizontal | Layer::FlipMode_Vertical))
                                             << both << both;
        QTest::newRow("opacity unchanged") << "opacity" << QVariant(1.0f) << QStringList() << QStringList();
        QTest::newRow("opacity") << "opacity" << QVariant(0.25f) << both << QStringList();
        QTest::newRow("blend mode") << "blendMode" << QVariant::fromValue(Layer::BlendMode_Divide) << both << QStringList();
        QTest::newRow("locked") << "locked" << QVariant(true) << state << QStringList();
        QTest::newRow("visible") << "visible" << QVariant(false) << both << QStringList();
        QTest::newRow("mask display mode always signals") << "maskDisplayMode" << QVariant::fromValue(Layer::Overlay) << both << both;
        QTest::newRow("effects display mode always signals") << "effectsDisplayMode" << QVariant::fromValue(Layer::Disable) << both
                                                             << both;
    }
    // Writes the value twice to a fresh layer. The first write must give the signals in first, the
    // second, now of an equal value, those in repeated.
    void setterSignals()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QStringList, first);
        QFETCH(QStringList, repeated);
        SizedLayer layer;
        SignalLog log(&layer);
        // setProperty() returns true only for a declared property that accepts the value, so a
        // misspelt name fails here instead of quietly creating a dynamic property.
        QVERIFY(layer.setProperty(qPrintable(property), value));
        QCOMPARE(log.take(), first);
        QCOMPARE(layer.property(qPrintable(property)), value);
        layer.setProperty(qPrintable(property), value);
        QCOMPARE(log.take(), repeated);
    }

    void rotationFolds_data()
    {
        QTest::addColumn<float>("rotation");
        QTest::addColumn<float>("stored");
        QTest::newRow("past a turn") << 400.0f << 40.0f;
        QTest::newRow("past a turn backwards") << -370.0f << -10.0f;
        // One turn is taken off, not as many as fit: 800 - 360 = 440 is stored, although it is
        // still more than a full turn.
        QTest::newRow("folded once only") << 800.0f << 440.0f;
        QTest::newRow("a full turn stays") << 360.0f << 360.0f;
        QTest::newRow("within") << -90.0f << -90.0f;
    }
    void rotationFolds()
    {
        QFETCH(float, rotation);
        QFETCH(float, stored);
        SizedLayer layer;
        layer.setRotation(rotation);
        QCOMPARE(layer.rotation(), stored);
        QSignalSpy state(&layer, &Layer::stateChanged);
        // Writing the stored value again must be silent, also for 440. A second fold would turn
        // that into 80, so the check for an unchanged value has to look at the argument before it
        // is folded.
        layer.setRotation(stored);
        QCOMPARE(state.count(), 0);
    }

    // Selecting a layer leaves its children alone, but deselecting it also deselects its masks,
    // its effects and the masks on those effects.
    void deselectingCascades()
    {
        SizedLayer layer;
        auto *mask = new Project::Masks::AreaMask;
        EffectPtr effect = newEffect();
        auto *effectMask = new Project::Masks::AreaMask;
        effect->addMask(effectMask, 0);
        layer.addMask(mask, 0);
        layer.addEffect(effect, 0);
        // The children are selected before the log is attached, so the signals they cause do not
        // appear in it.
        mask->setSelected(true);
        effect->setSelected(true);
        effectMask->setSelected(true);

        SignalLog log(&layer);
        layer.setSelected(true);
        QVERIFY(mask->selected());
        QVERIFY(effect->isSelected());
        QCOMPARE(log.take(), QStringList{"selectedChanged"});

        QSignalSpy selected(&layer, &Layer::selectedChanged);
        layer.setSelected(false);
        QVERIFY(!mask->selected());
        QVERIFY(!effect->isSelected());
        QVERIFY(!effectMask->selected());
        // The children may report their own changes through the layer's list signals, but a
        // selection change must not count as an edit or ask for a new rendering.
        QVERIFY(!log.names.contains("stateChanged"));
        QVERIFY(!log.names.contains("renderChanged"));
        // The layer's own signal comes last, so a listener reacting to it already finds the
        // children deselected.
        QCOMPARE(log.names.last(), QStringLiteral("selectedChanged"));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toBool(), false);
    }

    void maskList()
    {
        SizedLayer layer;
        auto *a = new Project::Masks::AreaMask;
        auto *b = new Project::Masks::AreaMask;
        auto *c = new Project::Masks::AreaMask;
        SignalLog log(&layer);
        QSignalSpy added(&layer, &Layer::maskAdded);
        // A batch gives one maskAdded per mask, but the signals around them just once, however
        // many masks are added.
        layer.addMasks({{0, a}, {1, b}, {2, c}});
        QCOMPARE(layer.masks(), (QList<MaskPtr>{a, b, c}));
        QCOMPARE(log.take(), (QStringList{"stateChanged", "maskAdded", "maskAdded", "maskAdded", "masksChanged", "renderChanged"}));
        QCOMPARE(added.at(2).at(0).value<MaskPtr>(), c);
        QCOMPARE(a->parent(), &layer);

        auto *d = new Project::Masks::AreaMask;
        // An index past the end appends. The signal still carries the requested 99, not the 3
        // where the mask ends up, so listeners must not use it as a list position unchecked.
        layer.addMask(d, 99);
        QCOMPARE(layer.masks().last(), d);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "maskAdded", "masksChanged", "renderChanged"}));
        QCOMPARE(added.last().at(1).toInt(), 99);
        QVERIFY(layer.hasMask(d->id()));

        layer.reorderMasks({d, c, b, a});
        QCOMPARE(layer.masks(), (QList<MaskPtr>{d, c, b, a}));
        QCOMPARE(log.take(), (QStringList{"stateChanged", "masksChanged", "masksReordered", "renderChanged"}));
        // Each relay is held once after the reorder.
        b->setRotation(12.0);
        // A reorder that connected the masks again without dropping the old connections would give
        // renderChanged twice here.
        QCOMPARE(log.take(), QStringList{"renderChanged"});
        b->setName(QStringLiteral("Window"));
        QCOMPARE(log.take(), (QStringList{"masksChanged", "stateChanged"}));
        // Selecting a mask changes what a mask list shows but neither the saved state nor the
        // picture, so only masksChanged is passed on.
        b->setSelected(true);
        QCOMPARE(log.take(), QStringList{"masksChanged"});

        layer.removeMask(b);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "maskRemoved", "masksChanged", "renderChanged"}));
        // A removed mask stays a child of the layer, so it lives on, but its connections are cut:
        // turning it no longer reaches the layer. Removing it a second time is silent too.
        QCOMPARE(b->parent(), &layer);
        b->setRotation(20.0);
        layer.removeMask(b);
        QVERIFY(log.take().isEmpty());

        // Here b has already left the list, and two maskRemoved signals are still expected: the
        // batch call announces each mask it was given, unlike removeMask() above.
        layer.removeMasks({a, b});
        QCOMPARE(log.take(), (QStringList{"stateChanged", "maskRemoved", "maskRemoved", "masksChanged", "renderChanged"}));
        QCOMPARE(layer.masks(), (QList<MaskPtr>{d, c}));

    }

    void effectList()
    {
        SizedLayer layer;
        EffectPtr a = newEffect();
        EffectPtr b = newEffect();
        EffectPtr c = newEffect();
        SignalLog log(&layer);
        layer.addEffects({{0, a}, {1, b}});
        QCOMPARE(log.take(), (QStringList{"stateChanged", "effectAdded", "effectAdded", "effectsChanged", "renderChanged"}));
        // A negative index inserts at the front, which gives c, a, b.
        layer.addEffect(c, -4);
        QCOMPARE(layer.effects(), (QList<EffectPtr>{c, a, b}));
        QCOMPARE(log.take(), (QStringList{"stateChanged", "effectAdded", "effectsChanged", "renderChanged"}));
        QVERIFY(layer.hasEffect(a->id()));
        QCOMPARE(c->parent(), &layer);

        layer.reorderEffects({b, a, c});
        QCOMPARE(layer.effects(), (QList<EffectPtr>{b, a, c}));
        QCOMPARE(log.take(), (QStringList{"stateChanged", "effectsChanged", "effectsReordered", "renderChanged"}));
        // Each kind of change in an effect is passed on differently: a value asks for rendering,
        // folding the panel touches state, selection touches the list, and a mask added to the
        // effect arrives as a mask change of the layer.
        a->setValue(QStringLiteral("amount"), 3.0);
        QCOMPARE(log.take(), QStringList{"renderChanged"});
        a->setExpanded(false);
        QCOMPARE(log.take(), QStringList{"stateChanged"});
        a->setSelected(true);
        QCOMPARE(log.take(), QStringList{"effectsChanged"});
        a->addMask(new Project::Masks::AreaMask, 0);
        QCOMPARE(log.take(), (QStringList{"masksChanged", "renderChanged"}));

        layer.removeEffects({a, b});
        QCOMPARE(log.take(), (QStringList{"stateChanged", "effectRemoved", "effectRemoved", "effectsChanged", "renderChanged"}));
        // After removal the effect still exists and can be changed, but the layer no longer passes
        // its changes on.
        a->setActive(false);
        QVERIFY(log.take().isEmpty());
        QCOMPARE(layer.effects(), QList<EffectPtr>{c});
        QVERIFY(!layer.hasEffect(a->id()));
    }

    // QPointer turns null when its object is destroyed, which makes the children's lifetime
    // visible after the inner block has ended the layer.
    void childrenDieWithTheLayer()
    {
        QPointer<Project::Masks::Mask> kept;
        QPointer<Project::Masks::Mask> removed;
        QPointer<Project::Effects::Effect> effect;
        {
            SizedLayer layer;
            kept = new Project::Masks::AreaMask;
            removed = new Project::Masks::AreaMask;
            effect = newEffect();
            layer.addMasks({{0, kept}, {1, removed}});
            layer.addEffect(effect, 0);
            layer.removeMask(removed);
            // Removing a mask from the list must not delete it; it goes with its parent layer at
            // the end of the block.
            QVERIFY(removed);
        }
        QVERIFY(!kept);
        QVERIFY(!removed);
        QVERIFY(!effect);
    }

    // Hand-worked centres for a 1000 x 800 canvas, translate (0.25, 0.25), a 200 x 100 layer.
    void positions_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("centre");
        const QPointF none(0, 0);
        // The result is measured from the canvas centre with y upwards. For x the left edge gives
        // -500 + 0.25 * 1000 = -250, the middle 0.25 * 500 = 125, and the right edge 500 - 250 =
        // 250. For y the top gives 400 - 0.25 * 800 = 200, the middle -0.25 * 400 = -100, and the
        // bottom -400 - 200 = -600.
        QTest::newRow("top left") << 0 << none << QPointF(-250, 200);
        QTest::newRow("top centre") << 1 << none << QPointF(125, 200);
        QTest::newRow("top right") << 2 << none << QPointF(250, 200);
        QTest::newRow("middle left") << 3 << none << QPointF(-250, -100);
        QTest::newRow("middle centre") << 4 << none << QPointF(125, -100);
        QTest::newRow("middle right") << 5 << none << QPointF(250, -100);
        QTest::newRow("bottom left") << 6 << none << QPointF(-250, -600);
        QTest::newRow("bottom centre") << 7 << none << QPointF(125, -600);
        QTest::newRow("bottom right") << 8 << none << QPointF(250, -600);
        // Anchor at the right edge, a quarter up: the centre lies 100 px left and 12.5 px lower.
        QTest::newRow("anchored middle centre") << 4 << QPointF(100, -50) << QPointF(25, -125);
        // Without a known origin the translation adds nothing and only the anchor offset is left:
        // x is -200 * 100 * 0.005 = -100 and y is -100 * 50 * 0.005 = -25.
        QTest::newRow("origin outside the table") << 12 << QPointF(100, -50) << QPointF(-100, -25);
    }
    void positions()
    {
        QFETCH(int, origin);
        QFETCH(QPointF, anchor);
        QFETCH(QPointF, centre);
        SizedLayer layer(200, 100);
        layer.setOriginPoint(Layer::OriginPoint(origin));
        layer.setTranslate(QVector2D(0.25f, 0.25f));
        layer.setAnchor(anchor);
        QCOMPARE(layer.positionX(1000), float(centre.x()));
        QCOMPARE(layer.positionY(800), float(centre.y()));
    }

    void translateRoundTrip_data()
    {
        QTest::addColumn<int>("origin");
        // The rows are named by the enumeration's keys; valueToKey() looks up by value, and 0 to 8
        // are the nine origins.
        for (int origin = 0; origin <= 8; ++origin)
            QTest::newRow(QMetaEnum::fromType<Layer::OriginPoint>().valueToKey(origin)) << origin;
    }
    void translateRoundTrip()
    {
        QFETCH(int, origin);
        SizedLayer layer(300, 120);
        layer.setScale(QVector2D(1.5f, 0.5f));
        layer.setOriginPoint(Layer::OriginPoint(origin));
        layer.setTranslate(QVector2D(0.3f, -0.2f));
        layer.setAnchor(QPointF(40, 60));
        const float w = 1200;
        const float h = 900;
        // Adds the anchor offset back to the centre: 450 * 40 * 0.005 = 90 to the right and 60 *
        // 60 * 0.005 = 18 down. positionY() counts upwards while translateForPosition() takes a
        // point with y downwards, hence the minus sign.
        const QPointF anchorPoint(layer.positionX(w) + layer.scaledWidth() * 40 * 0.005,
                                  -layer.positionY(h) + layer.scaledHeight() * 60 * 0.005);
        const QVector2D translate = layer.translateForPosition(anchorPoint, w, h);
        // The way back runs through single precision, so a small tolerance replaces an exact
        // comparison.
        QVERIFY2(std::fabs(translate.x() - 0.3f) < 1e-5f && std::fabs(translate.y() + 0.2f) < 1e-5f,
                 qPrintable(QStringLiteral("%1, %2").arg(translate.x()).arg(translate.y())));

        // 9 is the first value past the nine origins; the conversion then gives a zero vector.
        layer.setOriginPoint(Layer::OriginPoint(9));
        QCOMPARE(layer.translateForPosition(anchorPoint, w, h), QVector2D(0, 0));
    }

    void editingRenewsTexture()
    {
        SizedLayer layer;
        const QUuid texture = layer.textureId();
        SignalLog log(&layer);
        layer.setEditing(true);
        QVERIFY(layer.isEditing());
        // A new texture id keeps the image made before editing from being taken for the current
        // one. Setting the same state again must not renew it or signal.
        QVERIFY(layer.textureId() != texture);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "renderChanged"}));
        layer.setEditing(true);
        QVERIFY(log.take().isEmpty());
    }

    void typeNames()
    {
        QCOMPARE(Layer::layerTypeName(Layer::Text), QStringLiteral("Text"));
        // A value without a name gives a null string, not the name of some fallback type.
        QCOMPARE(Layer::layerTypeName(Layer::LayerType(7)), QString());
        QCOMPARE(Layer::layerTypeFromName(QStringLiteral("Image")), Layer::Image);
        QCOMPARE(Layer::layerTypeFromName(QStringLiteral("Solid")), Layer::Solid);
        // Unknown names fall back to Adjustment, and the lookup is case-sensitive, so "image" is
        // unknown as well.
        QCOMPARE(Layer::layerTypeFromName(QStringLiteral("Gradient")), Layer::Adjustment);
        QCOMPARE(Layer::layerTypeFromName(QStringLiteral("image")), Layer::Adjustment);
        // Value and position differ: Divide has the value 20 but is entry 16 of the enumeration,
        // as key() takes an index. The values therefore have gaps, and an index must not be used
        // as a value.
        QCOMPARE(int(Layer::BlendMode_Divide), 20);
        QCOMPARE(QMetaEnum::fromType<Layer::BlendMode>().key(16), "BlendMode_Divide");
    }

    void debugStream()
    {
        SizedLayer layer;
        layer.setName(QStringLiteral("Sky"));
        QString text;
        // The cast selects the output operator for const Layer pointers. The temporary QDebug ends
        // with this statement, so the text is complete on the next line.
        QDebug(&text) << static_cast<const Layer *>(&layer);
        // The address changes from run to run, so only the text around it is compared.
        QVERIFY2(text.startsWith(QStringLiteral("Pointer(0x")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(") to Project::Layer(\"Sky\")")), qPrintable(text));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestLayer)
#include "tst_layer.moc"
