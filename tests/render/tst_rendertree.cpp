/*
 * Checks the snapshot that a render works from and the list of changes between two snapshots.
 * Building a RenderTree from a project records its layers, effects and masks, bottom layer first,
 * and later edits of the project leave the records alone. The diff tests follow one path: build a
 * document, take a snapshot, edit the live document, take another and call newer.diff(older),
 * whose changes describe() turns into short text. A layer's record also carries a change hash that
 * sums up its geometry and colours. Tables of function pointers supply the edits where many small
 * cases share one test body.
 */
#include "plugins/framework/include/SrgbTransfer.h"
#include "project/AssetManager.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/effects/Effect.h"
#include "project/masks/GradientMask.h"
#include "project/masks/Mask.h"
#include "render/RenderTree.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <iterator>
#include <memory>

// A layer of any kind with what the snapshot reads of the kinds: the colour of solid and text
// layers and the text layer's rendered image.
class RenderTreeTestLayer : public Project::Layer
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    RenderTreeTestLayer(LayerType type, const QString &name)
        : m_type(type)
    {
        setName(name);
    }

    int contentWidth() const override { return contentSize.width(); }
    int contentHeight() const override { return contentSize.height(); }
    LayerType type() const override { return m_type; }

    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

    // Callable by name through the meta-object, as the colour property is, so reading them needs
    // no cast to this class. The image is a hundredth of the requested size each way: a request
    // for 1000x500 gives 10x5, which tells a test what size was asked for.
    Q_INVOKABLE QImage renderImage(int width, int height) const
    {
        ++renderCalls;
        QImage image(width / 100, height / 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    }

    // Counts the calls so that a test can tell that no image was drawn; mutable because
    // renderImage() is const.
    mutable int renderCalls = 0;
    QSize contentSize{300, 200};

private:
    LayerType m_type;
    QColor m_color{Qt::white};
};

namespace {

enum MaskType { ColorMaskType = 0, GradientMaskType = 2, AreaMaskType = 5 };

// Builds an effect from metadata alone: one slider named amount, from 0 to 100, starting at 10.
// Tests rely on that 10 as the value before an edit. The iid fills the single %1 of the text. The
// effect belongs to the caller until it is added to a layer.
Project::Effects::Effect *renderTreeTestEffect(const QString &iid)
{
    const QJsonObject metadata = QJsonDocument::fromJson(QStringLiteral(R"({
        "IID": "%1",
        "MetaData": {"name": "Fx", "category": "Test",
                     "ui": [{"name": "amount", "uiType": "number-slider", "label": {"text": "Amount"},
                             "default": 10, "uiConfig": {"min": 0, "max": 100}}]}})").arg(iid).toUtf8()).object();
    return new Project::Effects::Effect(metadata, QStringLiteral("libFx.so"));
}

// Callers pass the same object twice, once as the owner whose list gets the mask and once as its
// QObject parent. The mask goes to the end of the list, so the order of the calls is the order of
// the masks, which matters for the rule about the last one.
Project::Masks::Mask *renderTreeTestMask(Project::Maskable *owner, QObject *parent, int type,
                                         Project::Masks::Mask::Mode mode)
{
    Project::Masks::Mask *mask = Project::Masks::Mask::create(type, parent);
    mask->setMode(mode);
    owner->addMask(mask, owner->masks().size());
    return mask;
}

// An empty list gives an empty string. Two changes read like "4:1:2 4:2:1": index is the position
// in the newer tree, index2 the one in the older tree, and -1 stands where a position does not
// apply.
QString describe(const QList<RenderTreeChange> &changes)
{
    QStringList parts;
    for (const RenderTreeChange &change : changes)
        parts.append(QStringLiteral("%1:%2:%3").arg(change.kind).arg(change.index).arg(change.index2));
    return parts.join(QLatin1Char(' '));
}

// Top A (text), middle B (adjustment, one effect and one mask), bottom C (solid).
struct RenderTreeFixture
{
    // Position 0 is the top, so adding C, B and A in turn at 0 leaves A on top. The snapshot
    // counts from the bottom instead: C is 0, B is 1 and A is 2.
    RenderTreeFixture()
    {
        project.setCanvasSize(QSize(1000, 500), false);
        c = new RenderTreeTestLayer(Project::Layer::Solid, QStringLiteral("C"));
        b = new RenderTreeTestLayer(Project::Layer::Adjustment, QStringLiteral("B"));
        a = new RenderTreeTestLayer(Project::Layer::Text, QStringLiteral("A"));
        project.addLayer(c, 0);
        project.addLayer(b, 0);
        project.addLayer(a, 0);
        effect = renderTreeTestEffect(QStringLiteral("com.tallux.brelvo.effects.Fx"));
        b->addEffect(effect, 0);
        mask = renderTreeTestMask(b, b, GradientMaskType, Project::Masks::Mask::Union);
    }

    Project::Project project;
    // Borrowed pointers: the document owns these objects unless a test takes one out of it.
    RenderTreeTestLayer *a = nullptr;
    RenderTreeTestLayer *b = nullptr;
    RenderTreeTestLayer *c = nullptr;
    Project::Effects::Effect *effect = nullptr;
    Project::Masks::Mask *mask = nullptr;
};

} // namespace

class TestRenderTree : public QObject
{
    Q_OBJECT

private slots:
    void defaultTreeAndNames();
    void layersBottomFirstWithGeometry();
    void originPlacement_data();
    void originPlacement();
    void changeHashDetectsGeometryAndColour_data();
    void changeHashDetectsGeometryAndColour();
    void changeHashFollowsTheLayer();
    void diffSeesTheSmallestStepThatChangesAPixel_data();
    void diffSeesTheSmallestStepThatChangesAPixel();
    void masksRecordedWithUnionLast();
    void effectRecords();
    void textImageOnlyForVisibleText();
    void diff_data();
    void diff();
    void diffAgainstDefaultTree();
    void anotherMissingItemIsAnotherPicture();
    void snapshotUnchangedByLaterEdits();
    void snapshotsOfAnUnchangedDocumentCompareEqual();
};

void TestRenderTree::defaultTreeAndNames()
{
    // A tree without a project has an opaque black background and a 1x1 canvas. It gets no name
    // and uses up no number: the first tree built from the project is still instance 1.
    const RenderTree empty;
    QVERIFY(empty.name.isEmpty());
    QCOMPARE(empty.background(), QColor(Qt::black));
    QCOMPARE(empty.canvasSize, QSize(1, 1));
    QVERIFY(empty.layers().isEmpty());

    Project::Project project;
    const RenderTree first(&project);
    const RenderTree second(&project);
    QCOMPARE(first.name, QStringLiteral("RenderTree instance 1"));
    QCOMPARE(second.name, QStringLiteral("RenderTree instance 2"));
    QVERIFY(first.layers().isEmpty());
    QCOMPARE(first.canvasSize, QSize(project.width(), project.height()));
}

void TestRenderTree::layersBottomFirstWithGeometry()
{
    RenderTreeFixture fixture;
    fixture.c->setColor(QColor(200, 100, 30, 128));
    fixture.b->setScale(QVector2D(2.0f, 0.5f));
    fixture.b->setOpacity(0.25f);
    fixture.b->setBlendMode(Project::Layer::BlendMode_Screen);
    fixture.b->setMaskDisplayMode(Project::Layer::Replace);
    const RenderTree tree(&fixture.project);
    const QList<RenderTreeLayer> layers = tree.layers();
    QCOMPARE(layers.size(), 3);
    QCOMPARE(layers.at(0).name, QStringLiteral("C"));
    QCOMPARE(layers.at(1).name, QStringLiteral("B"));
    QCOMPARE(layers.at(2).name, QStringLiteral("A"));

    const RenderTreeLayer &solid = layers.at(0);
    // A solid layer takes the size of the canvas, not the 300x200 that the test layer reports as
    // its content.
    QCOMPARE(solid.width, 1000.0f);
    QCOMPARE(solid.height, 500.0f);
    // Colours arrive in the working profile, linear sRGB here.
    const auto linear = [](int value) {
        // The expected level, worked out from the sRGB curve: 200 / 255 = 0.784 decodes to about
        // 0.578, which is level 147.
        const double c = value / 255.0;
        return qRound(255.0 * (SrgbTransfer::decode(c)));
    };
    // One level of slack covers a different rounding on the way. Alpha is not converted with the
    // colour, so 128 is compared exactly.
    QVERIFY(qAbs(solid.solidColor.red() - linear(200)) <= 1);
    QVERIFY(qAbs(solid.solidColor.green() - linear(100)) <= 1);
    QVERIFY(qAbs(solid.solidColor.blue() - linear(30)) <= 1);
    QCOMPARE(solid.solidColor.alpha(), 128);
    QVERIFY(!solid.textColor.isValid());

    const RenderTreeLayer &adjustment = layers.at(1);
    QCOMPARE(adjustment.scaleX, 2.0f);
    QCOMPARE(adjustment.scaleY, 0.5f);
    QCOMPARE(adjustment.opacity, 0.25f);
    QCOMPARE(adjustment.blendMode, int(Project::Layer::BlendMode_Screen));
    QCOMPARE(adjustment.maskDisplayMode, 4);
    QCOMPARE(adjustment.textureId, fixture.b->textureId());

    // Text: the size takes the scale, which then becomes 1.
    const RenderTreeLayer &text = layers.at(2);
    QCOMPARE(text.width, 1000.0f);
    QCOMPARE(text.scaleX, 1.0f);
    QCOMPARE(text.textColor, QColor(Qt::white));
    QCOMPARE(text.changeHash.size(), 32);
}

// The position is the translation times the canvas, with y negated in these rows and x negated for
// origins on the right. Along a centred axis half the canvas counts. The factors give the side: x
// is -1 left, 0 centre, 1 right; y is 1 top, 0 middle, -1 bottom.
void TestRenderTree::originPlacement_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QVector2D>("translate");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("factors");

    QTest::newRow("bottom right") << int(Project::Layer::BottomRight) << QSize(1000, 500) << QVector2D(0.1f, 0.2f)
                                  << QPointF(-100, -100) << QPointF(1, -1);
    // Half of 1001x501 is taken in whole pixels, 500x250, so a translation of 1 gives 500 and
    // -250, not 500.5 and -250.5.
    QTest::newRow("middle centre, odd canvas") << int(Project::Layer::MiddleCenter) << QSize(1001, 501)
                                               << QVector2D(1.0f, 1.0f) << QPointF(500, -250) << QPointF(0, 0);
    QTest::newRow("top left") << int(Project::Layer::TopLeft) << QSize(1000, 500) << QVector2D(0.5f, 0.5f)
                              << QPointF(500, -250) << QPointF(-1, 1);
    QTest::newRow("bottom centre uses the full height") << int(Project::Layer::BottomCenter) << QSize(1000, 500)
                                                        << QVector2D(0.5f, 0.5f) << QPointF(250, -250)
                                                        << QPointF(0, -1);
    QTest::newRow("middle right") << int(Project::Layer::MiddleRight) << QSize(1000, 500) << QVector2D(0.5f, 0.5f)
                                  << QPointF(-500, -125) << QPointF(1, 0);
}

void TestRenderTree::originPlacement()
{
    QFETCH(int, origin);
    QFETCH(QSize, canvas);
    QFETCH(QVector2D, translate);
    QFETCH(QPointF, position);
    QFETCH(QPointF, factors);

    Project::Project project;
    project.setCanvasSize(canvas, false);
    auto *layer = new RenderTreeTestLayer(Project::Layer::Adjustment, QStringLiteral("L"));
    layer->setOriginPoint(Project::Layer::OriginPoint(origin));
    layer->setTranslate(translate);
    project.addLayer(layer, 0);
    const RenderTreeLayer record = RenderTree(&project).layers().first();
    QCOMPARE(record.x, float(position.x()));
    QCOMPARE(record.y, float(position.y()));
    QCOMPARE(record.originX, float(factors.x()));
    QCOMPARE(record.originY, float(factors.y()));
}

namespace {

// A change to a layer record and whether the layer's change hash must see it.
struct ChangeHashCase
{
    const char *name;
    // Sets the starting state on a default record. The after step runs on a copy of the result, so
    // a field it leaves alone keeps the starting value.
    void (*before)(RenderTreeLayer &);
    void (*after)(RenderTreeLayer &);
    // False marks a field that the hash leaves out or values it treats as equal; such a row fails
    // if the hash changes.
    bool detected;
};

// Several rows hold digits that run together the same way: x 1, y 23 and x 12, y 3 both read 123
// if the numbers are joined without a separator, and the colour rows repeat this with 1,23,4 and
// 12,3,4. The step from 120 to 120.0001 needs more than six significant digits to show. The last
// four rows pin down what the hash must ignore: opacity, blend mode, visibility, and an unset
// colour against opaque black.
const ChangeHashCase changeHashCases[] = {
    {"x 1, y 23 moved to x 12, y 3", [](RenderTreeLayer &l) { l.x = 1; l.y = 23; },
     [](RenderTreeLayer &l) { l.x = 12; l.y = 3; }, true},
    {"scale 2, 0.5 swapped", [](RenderTreeLayer &l) { l.scaleX = 2; l.scaleY = 0.5f; },
     [](RenderTreeLayer &l) { l.scaleX = 0.5f; l.scaleY = 2; }, true},
    {"anchor moved", [](RenderTreeLayer &) {}, [](RenderTreeLayer &l) { l.anchorX = 0.5f; }, true},
    {"origin moved to the bottom right", [](RenderTreeLayer &l) { l.originX = -1; l.originY = 1; },
     [](RenderTreeLayer &l) { l.originX = 1; l.originY = -1; }, true},
    {"rotated by a tenth of a degree", [](RenderTreeLayer &l) { l.rotation = 12.5f; },
     [](RenderTreeLayer &l) { l.rotation = 12.6f; }, true},
    {"horizontal flip becomes vertical", [](RenderTreeLayer &l) { l.flips = 1; },
     [](RenderTreeLayer &l) { l.flips = 2; }, true},
    {"text colour 1,23,4 to 12,3,4", [](RenderTreeLayer &l) { l.textColor = QColor(1, 23, 4); },
     [](RenderTreeLayer &l) { l.textColor = QColor(12, 3, 4); }, true},
    {"solid colour 1,23,4 to 12,3,4", [](RenderTreeLayer &l) { l.solidColor = QColor(1, 23, 4); },
     [](RenderTreeLayer &l) { l.solidColor = QColor(12, 3, 4); }, true},
    {"solid colour made half transparent", [](RenderTreeLayer &l) { l.solidColor = QColor(10, 20, 30); },
     [](RenderTreeLayer &l) { l.solidColor = QColor(10, 20, 30, 128); }, true},
    {"text colour moved into the solid colour", [](RenderTreeLayer &l) { l.textColor = QColor(10, 20, 30); },
     [](RenderTreeLayer &l) { l.solidColor = QColor(10, 20, 30); }, true},
    {"moved by a ten-thousandth of a pixel", [](RenderTreeLayer &l) { l.x = 120.0f; },
     [](RenderTreeLayer &l) { l.x = 120.0001f; }, true},
    {"opacity", [](RenderTreeLayer &) {}, [](RenderTreeLayer &l) { l.opacity = 0.5f; }, false},
    {"blend mode", [](RenderTreeLayer &) {}, [](RenderTreeLayer &l) { l.blendMode = 3; }, false},
    {"hidden", [](RenderTreeLayer &) {}, [](RenderTreeLayer &l) { l.hidden = true; }, false},
    {"unset colour and opaque black", [](RenderTreeLayer &) {},
     [](RenderTreeLayer &l) { l.textColor = QColor(0, 0, 0); }, false},
};

} // namespace

void TestRenderTree::changeHashDetectsGeometryAndColour_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(changeHashCases)); ++row)
        QTest::newRow(changeHashCases[row].name) << row;
}

void TestRenderTree::changeHashDetectsGeometryAndColour()
{
    QFETCH(int, row);
    const ChangeHashCase &change = changeHashCases[row];
    RenderTreeLayer before;
    change.before(before);
    RenderTreeLayer after = before;
    change.after(after);
    const QString hash = RenderTree::changeHash(before);
    QCOMPARE(hash.size(), 32);
    QCOMPARE(RenderTree::changeHash(after) != hash, change.detected);
}

void TestRenderTree::changeHashFollowsTheLayer()
{
    Project::Project project;
    project.setCanvasSize(QSize(1000, 400), false);
    auto *layer = new RenderTreeTestLayer(Project::Layer::Adjustment, QStringLiteral("L"));
    layer->setTranslate(QVector2D(0.12f, 0.1f));
    layer->setAnchor(QPointF(50.0, 50.0));
    project.addLayer(layer, 0);
    const RenderTreeLayer record = RenderTree(&project).layers().first();
    // The anchor in percent of the layer becomes a fraction, its y negated.
    QCOMPARE(record.anchorX, 0.5f);
    QCOMPARE(record.anchorY, -0.5f);
    const QString hash = record.changeHash;

    // Opacity is outside the hash, so the hash stays the same through this edit; the rotation
    // after it is inside and changes it. The table test above covers bare records, this one the
    // path from a live layer.
    layer->setOpacity(0.5f);
    QCOMPARE(RenderTree(&project).layers().first().changeHash, hash);
    layer->setRotation(12.5f);
    QVERIFY(RenderTree(&project).layers().first().changeHash != hash);
}

namespace {

// A project of one layer, edited from one state to the next by the smallest step that still changes
// a pixel of its render, and the change the diff must report for it (kind:index:index2).
struct PixelStepCase
{
    const char *name;
    Project::Layer::LayerType type;
    // Runs on a layer that is already in the project and before the first snapshot; the after step
    // then edits the same live objects between the two snapshots.
    void (*before)(Project::Project &, RenderTreeTestLayer &);
    void (*after)(Project::Project &, RenderTreeTestLayer &);
    const char *expected;
};

// A picture as large as a photograph, on a canvas wide enough that its position needs five digits
// before the point.
void pixelStepPhotograph(Project::Project &project, RenderTreeTestLayer &layer)
{
    // The top left origin makes x the plain product of translation and canvas width, so a
    // translation of 12345.67 / 15000 lands at x 12345.67. The layer reports 6000x4000 as its
    // content, which sets how far its edges lie from its centre.
    project.setCanvasSize(QSize(15000, 4000), false);
    layer.contentSize = QSize(6000, 4000);
    layer.setOriginPoint(Project::Layer::TopLeft);
}

// The layer renderer samples pictures linearly: a move of a hundredth of a pixel changes a pixel on
// a black-to-white edge by 2.55 levels of 255. Colours reach the render as floats of the linear
// working space, where the dark one-level steps of sRGB lie closer together than 1/255: (0, 103, 0)
// and (0, 104, 0) are greens of 34.6 and 35.3 of 255 in linear sRGB, (0, 0, 20) and (0, 0, 21) blues
// of 1.8 and 1.9, and (0, 40, 0) and (0, 41, 0) greens of 4.7 and 4.9 in linear ROMM RGB.
const PixelStepCase pixelStepCases[] = {
    {"solid green 103 to 104 in linear sRGB", Project::Layer::Solid,
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 103, 0)); },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 104, 0)); }, "5:0:-1"},
    {"solid green 40 to 41 in linear ROMM RGB", Project::Layer::Solid,
     [](Project::Project &p, RenderTreeTestLayer &l) {
         // The profile belongs to the starting state, so both snapshots convert into it and the
         // colour is the one thing that differs.
         p.setWorkspaceProfile(ColorManagement::PROPHOTO);
         l.setColor(QColor(0, 40, 0));
     },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 41, 0)); }, "5:0:-1"},
    {"solid black to the first level of red", Project::Layer::Solid,
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 0, 0)); },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(1, 0, 0)); }, "5:0:-1"},
    {"text blue 20 to 21", Project::Layer::Text,
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 0, 20)); },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setColor(QColor(0, 0, 21)); }, "5:0:-1"},
    {"moved a hundredth of a pixel at x 12345.67", Project::Layer::Image,
     [](Project::Project &p, RenderTreeTestLayer &l) {
         pixelStepPhotograph(p, l);
         // At 12345 a float has steps of about 0.001, so a hundredth survives the rounding.
         // Written with six significant digits both positions would read 12345.7.
         l.setTranslate(QVector2D(12345.67f / 15000.0f, 0.0f));
     },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setTranslate(QVector2D(12345.68f / 15000.0f, 0.0f)); },
     "5:0:-1"},
    // The picture's edges lie 3000 pixels from its centre: they move 0.012 pixels.
    {"scaled from 1.5 to 1.500004", Project::Layer::Image,
     [](Project::Project &p, RenderTreeTestLayer &l) {
         pixelStepPhotograph(p, l);
         l.setScale(QVector2D(1.5f, 1.5f));
     },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setScale(QVector2D(1.500004f, 1.500004f)); }, "5:0:-1"},
    // The picture's corners lie 3600 pixels from its centre: they move 0.025 pixels.
    {"rotated from 123.456 to 123.4564 degrees", Project::Layer::Image,
     [](Project::Project &p, RenderTreeTestLayer &l) {
         pixelStepPhotograph(p, l);
         // 123.456 and 123.4564 agree in their first six digits; the difference is in the seventh.
         l.setRotation(123.456f);
     },
     [](Project::Project &, RenderTreeTestLayer &l) { l.setRotation(123.4564f); }, "5:0:-1"},
    {"gradient mask start moved a hundredth of a pixel across 6000", Project::Layer::Image,
     [](Project::Project &p, RenderTreeTestLayer &l) {
         pixelStepPhotograph(p, l);
         auto *mask = static_cast<Project::Masks::GradientMask *>(
             renderTreeTestMask(&l, &l, GradientMaskType, Project::Masks::Mask::Union));
         mask->setStartPoint(QPointF(0.25, 0.5));
     },
     [](Project::Project &, RenderTreeTestLayer &l) {
         // The start point is a fraction of the picture's width: 0.25 is pixel 1500 of 6000, and
         // adding 0.01 / 6000, about 0.0000017, moves it by a hundredth of a pixel.
         static_cast<Project::Masks::GradientMask *>(l.masks().first())->setStartPoint(QPointF(0.25 + 0.01 / 6000, 0.5));
     },
     "9:0:-1"},
    {"effect amount 10 to 10.001", Project::Layer::Adjustment,
     [](Project::Project &, RenderTreeTestLayer &l) {
         l.addEffect(renderTreeTestEffect(QStringLiteral("com.tallux.brelvo.effects.Fx")), 0);
     },
     [](Project::Project &, RenderTreeTestLayer &l) { l.effects().first()->setValue(QStringLiteral("amount"), 10.001); },
     "14:0:-1"},
};

} // namespace

void TestRenderTree::diffSeesTheSmallestStepThatChangesAPixel_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(pixelStepCases)); ++row)
        QTest::newRow(pixelStepCases[row].name) << row;
}

void TestRenderTree::diffSeesTheSmallestStepThatChangesAPixel()
{
    QFETCH(int, row);
    const PixelStepCase &step = pixelStepCases[row];
    Project::Project project;
    auto *layer = new RenderTreeTestLayer(step.type, QStringLiteral("L"));
    project.addLayer(layer, 0);
    step.before(project, *layer);
    const RenderTree older(&project);
    step.after(project, *layer);
    const RenderTree newer(&project);
    QCOMPARE(describe(newer.diff(older)), QString::fromLatin1(step.expected));
}

void TestRenderTree::masksRecordedWithUnionLast()
{
    Project::Project project;
    auto *layer = new RenderTreeTestLayer(Project::Layer::Adjustment, QStringLiteral("L"));
    project.addLayer(layer, 0);
    // Modes go in as Subtract, Intersect, Subtract and come out as Subtract, Intersect, Union: the
    // mask in the last position is recorded as a union although its own mode is another.
    Project::Masks::Mask *first = renderTreeTestMask(layer, layer, GradientMaskType, Project::Masks::Mask::Subtract);
    renderTreeTestMask(layer, layer, AreaMaskType, Project::Masks::Mask::Intersect);
    Project::Masks::Mask *third = renderTreeTestMask(layer, layer, GradientMaskType, Project::Masks::Mask::Subtract);

    QList<MaskRenderInfo> masks = RenderTree(&project).layers().first().masks;
    QCOMPARE(masks.size(), 3);
    QCOMPARE(masks.at(0).id, first->id());
    QCOMPARE(masks.at(0).mode, qint32(Project::Masks::Mask::Subtract));
    QCOMPARE(masks.at(1).mode, qint32(Project::Masks::Mask::Intersect));
    QCOMPARE(masks.at(2).mode, qint32(Project::Masks::Mask::Union));
    QCOMPARE(masks.at(1).type, qint32(MaskRenderInfo::Area));

    // The last position decides: with the last mask off, nothing is forced to union.
    third->setActive(false);
    masks = RenderTree(&project).layers().first().masks;
    QCOMPARE(masks.size(), 2);
    QCOMPARE(masks.at(1).mode, qint32(Project::Masks::Mask::Intersect));

    // A mask whose colour is being picked is left out while it stays active, and the pick's flag
    // asks for a new render.
    QSignalSpy renders(first, &Project::Masks::Mask::renderChanged);
    first->setDisplayFlag(true);
    QCOMPARE(renders.count(), 1);
    QVERIFY(first->active());
    // The third mask is still off, so with the first left out the second alone remains.
    masks = RenderTree(&project).layers().first().masks;
    QCOMPARE(masks.size(), 1);
    QVERIFY(masks.at(0).id != first->id());
    first->setDisplayFlag(false);

    layer->setMaskDisplayMode(Project::Layer::DisableAll);
    const RenderTreeLayer disabled = RenderTree(&project).layers().first();
    QVERIFY(disabled.masks.isEmpty());
    QCOMPARE(disabled.maskDisplayMode, 3);
}

void TestRenderTree::effectRecords()
{
    Project::Project project;
    auto *layer = new RenderTreeTestLayer(Project::Layer::Adjustment, QStringLiteral("L"));
    project.addLayer(layer, 0);
    Project::Effects::Effect *masked = renderTreeTestEffect(QStringLiteral("com.tallux.brelvo.effects.Masked"));
    Project::Effects::Effect *inactive = renderTreeTestEffect(QStringLiteral("com.tallux.brelvo.effects.Off"));
    layer->addEffect(masked, 0);
    layer->addEffect(inactive, 1);
    renderTreeTestMask(masked, masked, GradientMaskType, Project::Masks::Mask::Subtract);
    Project::Masks::Mask *dragged = renderTreeTestMask(masked, masked, ColorMaskType, Project::Masks::Mask::Union);
    renderTreeTestMask(masked, masked, GradientMaskType, Project::Masks::Mask::Union);
    renderTreeTestMask(inactive, inactive, GradientMaskType, Project::Masks::Mask::Union);
    // An inactive effect stays in the list as bypassed, so the positions of the effects do not
    // shift; its own mask is not recorded.
    inactive->setActive(false);
    masked->setValue(QStringLiteral("amount"), 42);

    QList<RenderTreeEffect> effects = RenderTree(&project).layers().first().effects;
    QCOMPARE(effects.size(), 2);
    QCOMPARE(effects.at(0).iid, QStringLiteral("com.tallux.brelvo.effects.Masked"));
    QCOMPARE(effects.at(0).values.value(QStringLiteral("amount")).toInt(), 42);
    QVERIFY(effects.at(0).values.contains(QStringLiteral("maskDisplayMode")));
    QVERIFY(!effects.at(0).bypassed);
    QCOMPARE(effects.at(0).masks.size(), 3);
    QVERIFY(effects.at(1).bypassed);
    QVERIFY(effects.at(1).masks.isEmpty());

    // While the colour selector of the second mask is dragged the effect is shown off.
    dragged->setDisplayFlag(true);
    effects = RenderTree(&project).layers().first().effects;
    QVERIFY(effects.at(0).bypassed);
    // Three masks go down to one, not two, so more than the flagged mask drops out while it is
    // dragged.
    QCOMPARE(effects.at(0).masks.size(), 1);

    // Effects switched off on the layer: recorded without masks and not bypassed.
    dragged->setDisplayFlag(false);
    // The drag had to end first: it marks the effect as bypassed, which is the opposite of what is
    // expected here.
    layer->setEffectsDisplayMode(Project::Layer::Disable);
    effects = RenderTree(&project).layers().first().effects;
    QVERIFY(!effects.at(0).bypassed);
    QVERIFY(effects.at(0).masks.isEmpty());
}

void TestRenderTree::textImageOnlyForVisibleText()
{
    RenderTreeFixture fixture;
    QVERIFY(!RenderTree(&fixture.project).layers().at(2).textImage.isNull());
    // One snapshot draws the text once. The count must stay at 1 over the hidden snapshot, which
    // shows that the image is not drawn and thrown away.
    QCOMPARE(fixture.a->renderCalls, 1);
    fixture.a->setVisible(false);
    const RenderTreeLayer hidden = RenderTree(&fixture.project).layers().at(2);
    QVERIFY(hidden.hidden);
    QVERIFY(hidden.textImage.isNull());
    QCOMPARE(fixture.a->renderCalls, 1);
    fixture.a->setVisible(true);
    // Shown again, the text is drawn at the canvas size: 1000x500 through the test layer's
    // division by 100 is 10x5.
    QCOMPARE(RenderTree(&fixture.project).layers().at(2).textImage.size(), QSize(10, 5));
}

void TestRenderTree::diff_data()
{
    // The number picks the case of the switch in diff(), so the two lists have to be kept in step.
    // 0 falls to the default and edits nothing.
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("expected");

    // Positions are bottom-first: C 0, B 1, A 2. Each change is kind:index:index2.
    QTest::newRow("identical trees") << 0 << "";
    QTest::newRow("opacity") << 1 << "6:1:-1";
    QTest::newRow("blend mode") << 2 << "6:1:-1";
    QTest::newRow("position") << 3 << "5:1:-1";
    // The layer gets one change, not two: the position's kind 5 stands in the list, and the
    // opacity's kind 6 is not added to it.
    QTest::newRow("position and opacity") << 4 << "5:1:-1";
    QTest::newRow("solid colour") << 5 << "5:0:-1";
    QTest::newRow("hidden") << 6 << "3:0:-1";
    // For effect changes the index is the position of the effect in its layer, not that of the
    // layer: B is layer 1, its effect is 0.
    QTest::newRow("effect value") << 7 << "14:0:-1";
    QTest::newRow("effect switched off") << 8 << "14:0:-1";
    QTest::newRow("mask added") << 9 << "9:1:-1";
    QTest::newRow("mask switched off") << 10 << "9:1:-1";
    // A mask on an effect gives two changes, the one an edited effect gives and one of a kind of
    // its own.
    QTest::newRow("effect mask added") << 11 << "14:0:-1 15:0:-1";
    // From C, B, A to C, A, B: A is now at 1 and was at 2, B is now at 2 and was at 1.
    QTest::newRow("layer order") << 12 << "4:1:2 4:2:1";
    QTest::newRow("canvas background") << 13 << "0:-1:-1";
    QTest::newRow("canvas size") << 14 << "0:-1:-1";
    QTest::newRow("text content") << 15 << "8:2:-1";
    QTest::newRow("effects display") << 16 << "10:1:-1";
    // Gone from the newer tree, so index is -1 and index2 is its old position 0.
    QTest::newRow("effect removed") << 17 << "12:-1:0";
    // The new effect takes position 0 and pushes the old one from 0 to 1, which gives the second
    // change.
    QTest::newRow("effect added before") << 18 << "11:0:-1 13:1:0";
    // A slides from 2 to 1 to fill the gap, then B is reported as gone from 1.
    QTest::newRow("layer removed") << 19 << "4:1:2 2:-1:1";
    QTest::newRow("renamed") << 20 << "";
}

void TestRenderTree::diff()
{
    QFETCH(int, edit);
    QFETCH(QString, expected);

    RenderTreeFixture fixture;
    // What an edit takes out of the document is the caller's to free.
    std::unique_ptr<QObject> removed;
    const RenderTree older(&fixture.project);
    switch (edit) {
    case 1: fixture.b->setOpacity(0.5f); break;
    case 2: fixture.b->setBlendMode(Project::Layer::BlendMode_Multiply); break;
    case 3: fixture.b->setTranslate(QVector2D(0.25f, 0.0f)); break;
    case 4:
        fixture.b->setTranslate(QVector2D(0.25f, 0.0f));
        fixture.b->setOpacity(0.5f);
        break;
    case 5: fixture.c->setColor(Qt::red); break;
    case 6: fixture.c->setVisible(false); break;
    case 7: fixture.effect->setValue(QStringLiteral("amount"), 55); break;
    case 8: fixture.effect->setActive(false); break;
    case 9: renderTreeTestMask(fixture.b, fixture.b, AreaMaskType, Project::Masks::Mask::Union); break;
    case 10: fixture.mask->setActive(false); break;
    case 11: renderTreeTestMask(fixture.effect, fixture.effect, GradientMaskType, Project::Masks::Mask::Union); break;
    // The list runs from the top down, the reverse of the snapshot's order.
    case 12: fixture.project.updateLayers({fixture.b, fixture.a, fixture.c}); break;
    case 13: fixture.project.setBackground(Qt::white); break;
    case 14: fixture.project.setCanvasSize(QSize(800, 500), false); break;
    case 15: fixture.a->newTextureId(); break;
    case 16: fixture.b->setEffectsDisplayMode(Project::Layer::Disable); break;
    case 17:
        fixture.b->removeEffect(fixture.effect);
        removed.reset(fixture.effect);
        break;
    case 18: fixture.b->addEffect(renderTreeTestEffect(QStringLiteral("com.tallux.brelvo.effects.New")), 0); break;
    case 19:
        fixture.project.removeLayer(fixture.b);
        removed.reset(fixture.b);
        break;
    case 20: fixture.b->setName(QStringLiteral("Renamed")); break;
    default: break;
    }
    const RenderTree newer(&fixture.project);
    QCOMPARE(describe(newer.diff(older)), expected);
}

void TestRenderTree::diffAgainstDefaultTree()
{
    RenderTreeFixture fixture;
    const RenderTree tree(&fixture.project);
    // Compared with an empty tree everything is new: kind 0 for the changed background and canvas,
    // with no layer position, then one kind 1 for each layer from the bottom up.
    QCOMPARE(describe(tree.diff(RenderTree())), QStringLiteral("0:-1:-1 1:0:-1 1:1:-1 1:2:-1"));
    const RenderTree copy = tree;
    QVERIFY(copy.diff(tree).isEmpty());

    const QList<RenderTreeChange> changes = tree.diff(RenderTree());
    QVERIFY(changes.at(0).layerId.isNull());
    QCOMPARE(changes.at(1).layerId, fixture.c->id());
}

// Two missing pictures of a layer, the one shown after the other: another picture, whose placeholder the
// render draws from its own asset and names.
void TestRenderTree::anotherMissingItemIsAnotherPicture()
{
    Project::Project project(QSize(40, 30));
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(&project);
    // Both assets are missing files, so the diff has to tell them apart without any pixels to
    // compare.
    for (const QString &name : {QStringLiteral("first.png"), QStringLiteral("second.png")})
        layer->addItem(assets->assetForFile(TestSupport::testRoot() + QStringLiteral("/nowhere/") + name));
    project.addLayer(layer, 0);
    layer->setCurrentIndex(0);
    const RenderTree first(&project);
    layer->setCurrentIndex(1);
    const RenderTree second(&project);
    QCOMPARE(describe(second.diff(first)), QStringLiteral("7:0:-1"));
    // The same item again is the same picture: a missing file is not reported as changed just
    // because a new snapshot was taken.
    QVERIFY(RenderTree(&project).diff(second).isEmpty());
}

void TestRenderTree::snapshotUnchangedByLaterEdits()
{
    RenderTreeFixture fixture;
    const RenderTree before(&fixture.project);
    const RenderTree copy = before;
    fixture.b->setOpacity(0.1f);
    fixture.effect->setValue(QStringLiteral("amount"), 77);
    fixture.mask->setActive(false);
    fixture.project.setBackground(Qt::green);

    // What the document held before the edits: full opacity, the effect's default of 10, one
    // active mask, and the transparent background a project starts with, unlike the opaque black
    // of a default tree.
    QCOMPARE(before.layers().at(1).opacity, 1.0f);
    QCOMPARE(before.layers().at(1).effects.first().values.value(QStringLiteral("amount")).toInt(), 10);
    QCOMPARE(before.layers().at(1).masks.size(), 1);
    QCOMPARE(before.background(), QColor(0, 0, 0, 0));
    QVERIFY(before.diff(copy).isEmpty());
    QVERIFY(!RenderTree(&fixture.project).diff(before).isEmpty());
}

// Two visible texts: each is drawn for its own state, and snapshots nobody edited in between describe the
// same picture, so a render of the second finds nothing to do. An edit of one text changes that layer alone.
void TestRenderTree::snapshotsOfAnUnchangedDocumentCompareEqual()
{
    Project::Project project;
    project.setCanvasSize(QSize(400, 300), false);
    // Real text layers, not the test class, so that the program's own text drawing is what has to
    // give equal results. Upper is added last at position 0, which makes it index 1 in the
    // snapshot.
    auto *lower = new Project::TextLayer(QStringLiteral("Lower"), &project);
    auto *upper = new Project::TextLayer(QStringLiteral("Upper"), &project);
    project.addLayer(lower, 0);
    project.addLayer(upper, 0);
    const RenderTree first(&project);
    QVERIFY(!first.layers().at(0).textImage.isNull() && !first.layers().at(1).textImage.isNull());
    const RenderTree second(&project);
    const RenderTree third(&project);
    QCOMPARE(describe(second.diff(first)), QString());
    QCOMPARE(describe(third.diff(second)), QString());

    static_cast<Project::TextLayerItem *>(upper->item(0))->setText(QStringLiteral("Edited"));
    const RenderTree edited(&project);
    const QList<RenderTreeChange> changes = edited.diff(third);
    // Looked for inside the list, which leaves room for further changes that come with an edited
    // text; the loop then demands that each change belongs to the upper layer.
    QVERIFY2(describe(changes).contains(QStringLiteral("8:1:-1")), qPrintable(describe(changes)));
    for (const RenderTreeChange &change : changes)
        QVERIFY2(change.index == 1, qPrintable(describe(changes)));
    QCOMPARE(describe(RenderTree(&project).diff(edited)), QString());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestRenderTree)
#include "tst_rendertree.moc"
