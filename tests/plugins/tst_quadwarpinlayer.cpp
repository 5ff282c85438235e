/*
 * Renders a 12 by 9 solid layer through LayerRenderer with short effect lists and compares the
 * resulting pixels, to pin down how the QuadWarp effect treats the room an earlier effect has
 * added around the layer. All renders go through one helper, which draws the layer, runs the
 * effects from the end of the list to its start and copies the image into plain memory. One
 * environment and one renderer serve the whole run, so whatever a test wants from the renderer
 * itself has to be read before the next render starts.
 */
#include "render/LayerRenderer.h"
#include "render/RenderContext.h"
#include "render/RenderRequest.h"
#include "render/RenderResult.h"
#include "render/opencl/CLImage.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QGuiApplication>
#include <QUuid>
#include <QtTest/QTest>

#include <FreeImage.h>

#include <memory>

// The corner pin after an outline or a glow inside the layer renderer: the host grows the area by
// the earlier effect's padding first, and the warp must carry that space with the layer.
class TestQuadWarpInLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void warpCarriesEarlierPadding();
    void cleanupTestCase();

private:
    // Stays default-constructed when renderLayer fails: the size is invalid and both lists are
    // empty. An empty message list is therefore no proof of success, and a test has to check the
    // size or the pixels too.
    struct Rendered {
        QSize size;
        // 16-bit RGBA, row 0 (the bottom row) first.
        QVector<quint16> pixels;
        QList<RenderMessage> messages;
    };
    Rendered render(const QList<RenderTreeEffect> &effects);

    std::unique_ptr<PluginTestEnvironment> m_environment;
    std::unique_ptr<LayerRenderer> m_renderer;
};

namespace {

const QSize quadWarpInLayerSize(12, 9);

// Each call makes a new id, but a test that passes the same object to two renders reuses it, as
// the outline and the glow do.
RenderTreeEffect quadWarpInLayerEffect(const QString &name, const QVariantMap &values)
{
    RenderTreeEffect effect;
    effect.id = QUuid::createUuid();
    effect.iid = QStringLiteral("com.tallux.brelvo.effects.") + name;
    effect.values = values;
    return effect;
}

// Needs four corners, in the order top left, top right, bottom left, bottom right. They are
// percentages counted from the top left, so (100, 0) is the undistorted top right corner.
RenderTreeEffect quadWarpInLayerWarp(const QList<QPointF> &corners)
{
    // A point travels as a map in which left holds x and right holds y: (100, 0) becomes left 100,
    // right 0.
    const auto corner = [](QPointF p) {
        return QVariantMap{{QStringLiteral("left"), p.x()}, {QStringLiteral("right"), p.y()}};
    };
    return quadWarpInLayerEffect(
        QStringLiteral("QuadWarp"),
        {{QStringLiteral("quad"), QVariantMap{{QStringLiteral("topLeft"), corner(corners.at(0))},
                                              {QStringLiteral("topRight"), corner(corners.at(1))},
                                              {QStringLiteral("bottomLeft"), corner(corners.at(2))},
                                              {QStringLiteral("bottomRight"), corner(corners.at(3))}}},
         {QStringLiteral("perspective"), true}});
}

} // namespace

void TestQuadWarpInLayer::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    // A failure here returns before a renderer exists; Qt Test then skips the test functions, so
    // render() can use m_renderer without a null check.
    QVERIFY(m_environment->isReady());
    m_renderer = std::make_unique<LayerRenderer>(m_environment->sharedContext());
}

void TestQuadWarpInLayer::cleanupTestCase()
{
    // The renderer was built on the environment's shared context, so it has to go first.
    m_renderer.reset();
    m_environment.reset();
}

// Applies the effects from the last entry to the first, so render({warp, outline}) outlines the
// layer and then warps the outlined result. Size and image are read after the loop, because
// effects may enlarge the area.
TestQuadWarpInLayer::Rendered TestQuadWarpInLayer::render(const QList<RenderTreeEffect> &effects)
{
    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("solid");
    layer.type = 1;
    layer.width = float(quadWarpInLayerSize.width());
    layer.height = float(quadWarpInLayerSize.height());
    // One flat colour: inside the layer a mirrored render looks like a plain one, and only the
    // glow around it can tell them apart.
    layer.solidColor = QColor::fromRgbF(0.1, 0.3, 0.9, 1.0);
    layer.textureId = QUuid::createUuid();
    layer.effects = effects;

    Rendered rendered;
    if (!m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, quadWarpInLayerSize))
        return rendered;
    auto result = std::make_shared<RenderResult>();
    RenderRequest request;
    request.tree.canvasSize = quadWarpInLayerSize;
    bool stop = false;
    // Only the index is passed, since the list itself went in with the layer. An effect that sets
    // stop ends the loop, and what has been drawn so far is still read back.
    for (int i = effects.size() - 1; i >= 0 && !stop; --i)
        m_renderer->renderEffect(i, nullptr, nullptr, result, request, &stop);
    rendered.messages = result->messages();
    rendered.size = m_renderer->fullSize();
    FIBITMAP *bitmap = m_renderer->image()->readBack();
    // A failed readback keeps size and messages but leaves pixels empty, which the pixel count
    // check in the test catches.
    if (!bitmap)
        return rendered;
    for (int y = 0; y < rendered.size.height(); ++y) {
        const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
        // Four values per pixel, row after row, so channel c of pixel (x, y) is at (y * width + x)
        // * 4 + c, with alpha at c = 3.
        for (int x = 0; x < rendered.size.width(); ++x)
            rendered.pixels << row[x].red << row[x].green << row[x].blue << row[x].alpha;
    }
    FreeImage_Unload(bitmap);
    return rendered;
}

void TestQuadWarpInLayer::warpCarriesEarlierPadding()
{
    const RenderTreeEffect outline = quadWarpInLayerEffect(
        QStringLiteral("Outline"), {{QStringLiteral("thickness"), 2.0}, {QStringLiteral("position"), QStringLiteral("outside")}});
    const Rendered plain = render({outline});
    QVERIFY(plain.messages.isEmpty());
    QVERIFY(plain.size.width() > quadWarpInLayerSize.width());
    QCOMPARE(plain.pixels.size(), plain.size.width() * plain.size.height() * 4);
    // The stroke beside the layer.
    QVERIFY(plain.pixels.at(((plain.size.height() / 2) * plain.size.width() + 3) * 4 + 3) > 0);

    // The default corners change nothing, the outline around the layer included.
    const Rendered same = render({quadWarpInLayerWarp({{0, 0}, {100, 0}, {0, 100}, {100, 100}}), outline});
    QVERIFY(same.messages.isEmpty());
    QCOMPARE(same.size, plain.size);
    // Compared without tolerance: the warp with default corners may not alter a single 16-bit
    // value, edge pixels included.
    QCOMPARE(same.pixels, plain.pixels);

    // Left and right corners swapped after a glow pushed to the right: the layer is mirrored about
    // its own centre and carries the glow to its left; the area, which only the corners decide,
    // stays where it was, so what lands beyond it is cut.
    const RenderTreeEffect glow = quadWarpInLayerEffect(
        QStringLiteral("OuterGlow"),
        {{QStringLiteral("size"), 2.0}, {QStringLiteral("offset"), QVariantMap{{QStringLiteral("left"), 4}}}});
    const Rendered glowing = render({glow});
    // Taken before the next render, while the renderer still describes the run with the glow
    // alone.
    const QList<EffectPadding> glowPadding = m_renderer->paddings();
    const Rendered mirrored = render({quadWarpInLayerWarp({{100, 0}, {0, 0}, {100, 100}, {0, 100}}), glow});
    QVERIFY(glowing.messages.isEmpty() && mirrored.messages.isEmpty());
    QCOMPARE(mirrored.size, glowing.size);
    QCOMPARE(glowPadding.size(), 1);
    const int left = glowPadding.first().left;
    QVERIFY(glowPadding.first().right > left);
    const int width = glowing.size.width();
    const int middle = glowing.size.height() / 2;
    // The glow reaches further right than left.
    QVERIFY(glowing.pixels.at((middle * width + width - 3) * 4 + 3) > 0);
    // Columns 2 and width - 3 are equally far from their edges. Without this difference between
    // the sides, a warp that did nothing could pass the comparison below.
    QCOMPARE(glowing.pixels.at((middle * width + 2) * 4 + 3), quint16(0));
    for (int y = 0; y < glowing.size.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            // The layer starts at column left and is 12 wide, so mirroring about its centre maps x
            // to 2 * left + 11 - x. With left = 2, column 2 takes from 13 and column 13 from 2,
            // while column 19 would take from -4, outside the area, and must be empty.
            const int source = 2 * left + quadWarpInLayerSize.width() - 1 - x;
            for (int c = 0; c < 4; ++c) {
                const int expected = source >= 0 && source < width ? glowing.pixels.at((y * width + source) * 4 + c) : 0;
                const int actual = mirrored.pixels.at((y * width + x) * 4 + c);
                if (actual != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) channel %3: %4, expected %5")
                                         .arg(x).arg(y).arg(c).arg(actual).arg(expected)));
            }
        }
    }
}

// The Q_OBJECT class is declared in this source file, so the moc output has to be included below
// it.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestQuadWarpInLayer)
#include "tst_quadwarpinlayer.moc"
