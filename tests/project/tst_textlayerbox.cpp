#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/TextLayer.h"
#include "tests/support/TestSupport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonObject>

#include <memory>

using Project::TextLayer;

namespace {

const QString textBoxFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// The face that draws the program's default family, Arial, here.
const QString textBoxDefaultFaceFile = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
// Installed nowhere: text set in it is drawn in the family the font configuration falls back to.
const QString textBoxAbsentFamily = QStringLiteral("Brelvo Absent Sans");

QSize textBoxStored(const QJsonObject &json)
{
    const QJsonObject size = json.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("size")).toObject();
    return QSize(size.value(QStringLiteral("width")).toInt(), size.value(QStringLiteral("height")).toInt());
}

// The box a text takes in the family at that size in canvas pixels, as the font's own metrics give it.
QSize textBoxMeasured(const QString &family, int pixels, const QString &text)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return QFontMetrics(font).size(0, text);
}

// The box a layer's scale gives on the canvas: what the render reads.
QSize textBoxOfScale(const TextLayer &layer, const QSize &canvas)
{
    return QSize(qRound(layer.scale().x() * float(canvas.width())), qRound(layer.scale().y() * float(canvas.height())));
}

// The coverage of the text in a picture of it, summed over its pixels.
qint64 textBoxInk(const QImage &picture)
{
    qint64 ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            ink += row[x];
    }
    return ink;
}

} // namespace

// A text layer works out its box lazily, but never later than anyone hears of a change: saving must not
// depend on whether anything asked for the box, and the render, which reads it through the scale alone,
// reads the box everyone else does.
class TextLayerBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void neverLaidOutRoundTrip_data();
    void neverLaidOutRoundTrip();
    void unsetBoxInFileIsLaidOut();
    void boxFromAnotherMachine_data();
    void boxFromAnotherMachine();
    void changeHeardWithItsBox_data();
    void changeHeardWithItsBox();
    void fixedBoxTakesTheNearestPixels_data();
    void fixedBoxTakesTheNearestPixels();
    void fixedBoxFollowsTheCanvasToTheNearestPixel();
    void fixedTextFitsWhereItIsDrawnWhole_data();
    void fixedTextFitsWhereItIsDrawnWhole();

private:
    std::unique_ptr<TextLayer> newLayer(bool restricted);

    QString m_family;
    QString m_defaultFamily;
    std::unique_ptr<Project::Project> m_project;
};

void TextLayerBoxTest::initTestCase()
{
    const int id = QFontDatabase::addApplicationFont(textBoxFontFile);
    QVERIFY2(id >= 0, "the pinned font file cannot be loaded");
    m_family = QFontDatabase::applicationFontFamilies(id).value(0);
    const int defaultFace = QFontDatabase::addApplicationFont(textBoxDefaultFaceFile);
    QVERIFY2(defaultFace >= 0, "the pinned font file of the default family cannot be loaded");
    m_defaultFamily = QFontDatabase::applicationFontFamilies(defaultFace).value(0);
}

void TextLayerBoxTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(1000, 800));
}

std::unique_ptr<TextLayer> TextLayerBoxTest::newLayer(bool restricted)
{
    auto layer = std::make_unique<TextLayer>(QStringLiteral("Boxed words\nsecond line"), QFont(m_family, 40), m_project.get());
    layer->setSizeRestricted(restricted);
    return layer;
}

void TextLayerBoxTest::neverLaidOutRoundTrip_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::newRow("follows the text") << false;
    QTest::newRow("restricted") << true;
}

void TextLayerBoxTest::neverLaidOutRoundTrip()
{
    QFETCH(bool, restricted);
    // The twin is laid out before it is saved: what a layer that was shown on the canvas writes.
    const std::unique_ptr<TextLayer> twin = newLayer(restricted);
    const QSize twinBox(twin->contentWidth(), twin->contentHeight());
    QVERIFY(twinBox.width() > 0 && twinBox.height() > 0);

    const std::unique_ptr<TextLayer> fresh = newLayer(restricted);
    const QJsonObject json = fresh->toJson();
    QCOMPARE(textBoxStored(json), twinBox);

    TextLayer reloaded(m_project.get());
    reloaded.fromJson(json, {});
    QCOMPARE(reloaded.scale(), twin->scale());
    QCOMPARE(QSize(reloaded.contentWidth(), reloaded.contentHeight()), twinBox);
    QCOMPARE(reloaded.scale().x() * 1000.0f, float(twinBox.width()));
    QCOMPARE(reloaded.scale().y() * 800.0f, float(twinBox.height()));
    // Reading renews the texture id, so that no old picture of the layer is shown for it.
    QJsonObject reloadedJson = reloaded.toJson();
    reloadedJson.remove(QStringLiteral("textureId"));
    QJsonObject savedJson = json;
    savedJson.remove(QStringLiteral("textureId"));
    QCOMPARE(reloadedJson, savedJson);
}

void TextLayerBoxTest::unsetBoxInFileIsLaidOut()
{
    // Files written before the box was laid out on saving hold (-1, -1); reading one must not
    // turn it into a negative scale.
    const std::unique_ptr<TextLayer> twin = newLayer(false);
    QJsonObject json = twin->toJson();
    const QSize twinBox(twin->contentWidth(), twin->contentHeight());
    QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
    properties.insert(QStringLiteral("size"), QJsonObject{{QStringLiteral("width"), -1}, {QStringLiteral("height"), -1}});
    json.insert(QStringLiteral("typeProperties"), properties);

    TextLayer reloaded(m_project.get());
    reloaded.fromJson(json, {});
    QVERIFY(reloaded.scale().x() > 0.0f && reloaded.scale().y() > 0.0f);
    QCOMPARE(reloaded.scale(), twin->scale());
    QCOMPARE(textBoxStored(reloaded.toJson()), twinBox);
}

void TextLayerBoxTest::boxFromAnotherMachine_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::newRow("follows the text") << false;
    QTest::newRow("restricted") << true;
}

// A file from another machine holds the box its text took there, in a family not installed here. A box
// that follows its text takes the size the text takes here as the layer loads, before anything asks for
// it; a restricted box keeps its size.
void TextLayerBoxTest::boxFromAnotherMachine()
{
    QFETCH(bool, restricted);
    QJsonObject json = newLayer(restricted)->toJson();
    QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
    const QSize stored(37, 11);
    properties.insert(QStringLiteral("size"), QJsonObject{{QStringLiteral("width"), stored.width()}, {QStringLiteral("height"), stored.height()}});
    properties.insert(QStringLiteral("fontFamily"), textBoxAbsentFamily);
    json.insert(QStringLiteral("typeProperties"), properties);

    TextLayer reloaded(m_project.get());
    reloaded.fromJson(json, {});
    const QSize box = restricted ? stored : textBoxMeasured(textBoxAbsentFamily, 40, reloaded.currentText());
    QCOMPARE(textBoxOfScale(reloaded, QSize(1000, 800)), box);
    QCOMPARE(reloaded.renderImage(1000, 800).size(), box);
    QCOMPARE(QSize(reloaded.contentWidth(), reloaded.contentHeight()), box);
    QCOMPARE(reloaded.fontFamily(), textBoxAbsentFamily);
}

void TextLayerBoxTest::changeHeardWithItsBox_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("the font's size") << QStringLiteral("size") << 60 << QSize(1000, 800);
    QTest::newRow("the canvas's width halved") << QStringLiteral("canvas") << 40 << QSize(500, 800);
    QTest::newRow("Auto sizing after a fixed box") << QStringLiteral("auto") << 40 << QSize(1000, 800);
}

// A layer whose box follows its text is changed; those who hear of it, the render first, read the box of
// the text as changed through the scale, with nothing having asked for the box before.
void TextLayerBoxTest::changeHeardWithItsBox()
{
    QFETCH(QString, change);
    QFETCH(int, pixels);
    QFETCH(QSize, canvas);
    const std::unique_ptr<TextLayer> layer = newLayer(change == QLatin1String("auto"));
    if (change == QLatin1String("auto"))
        layer->setScale(QVector2D(0.05f, 0.05f));
    else
        layer->contentWidth();
    QList<QSize> heard;
    connect(layer.get(), &Project::Layer::renderChanged, this, [&] { heard.append(textBoxOfScale(*layer, canvas)); });
    if (change == QLatin1String("size"))
        layer->setFontSize(pixels);
    else if (change == QLatin1String("canvas"))
        m_project->setCanvasSize(canvas, true);
    else
        layer->setSizeRestricted(false);
    const QSize box = textBoxMeasured(m_family, pixels, layer->currentText());
    QCOMPARE(heard, QList<QSize>{box});
    QCOMPARE(layer->renderImage(canvas.width(), canvas.height()).size(), box);
}

void TextLayerBoxTest::fixedBoxTakesTheNearestPixels_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSizeF>("asked");
    QTest::addColumn<QSize>("box");
    // Each side's fraction of the canvas times the canvas comes to a hair under the whole pixels in single
    // precision.
    QTest::newRow("59 x 59 of 400 x 400, 14.75 %") << QSize(400, 400) << QSizeF(59, 59) << QSize(59, 59);
    QTest::newRow("105 x 53 of 400 x 400") << QSize(400, 400) << QSizeF(105, 53) << QSize(105, 53);
    QTest::newRow("963 x 565 of 1920 x 1080") << QSize(1920, 1080) << QSizeF(963, 565) << QSize(963, 565);
    QTest::newRow("252 x 175 of 1920 x 1080") << QSize(1920, 1080) << QSizeF(252, 175) << QSize(252, 175);
    // Fractions typed into the text panel's boxes, on either side of half a pixel.
    QTest::newRow("a hair under half a pixel") << QSize(400, 400) << QSizeF(58.49, 101.49) << QSize(58, 101);
    QTest::newRow("a hair over half a pixel") << QSize(400, 400) << QSizeF(58.51, 101.51) << QSize(59, 102);
}

// A fixed box set to a fraction of the canvas, as the handles and the text panel set it, takes the nearest
// whole pixels: the box the layer keeps, lays its text out in and saves, and the picture the render draws.
void TextLayerBoxTest::fixedBoxTakesTheNearestPixels()
{
    QFETCH(QSize, canvas);
    QFETCH(QSizeF, asked);
    QFETCH(QSize, box);
    m_project->setCanvasSize(canvas, true);
    const std::unique_ptr<TextLayer> layer = newLayer(true);
    layer->setScale(QVector2D(float(asked.width()) / float(canvas.width()), float(asked.height()) / float(canvas.height())));
    QCOMPARE(layer->size(), box);
    QCOMPARE(QSize(layer->scaledWidth(), layer->scaledHeight()), box);
    QCOMPARE(layer->updatedSize().width(), box.width());
    QCOMPARE(layer->renderImage(canvas.width(), canvas.height()).size(), box);
    QCOMPARE(textBoxStored(layer->toJson()), box);
}

// A fixed box keeps its fraction of a canvas that changes size, to the nearest pixel; along a side whose
// canvas keeps its size the box keeps its pixels, and the canvas back at its size gives back the box.
void TextLayerBoxTest::fixedBoxFollowsTheCanvasToTheNearestPixel()
{
    m_project->setCanvasSize(QSize(400, 400), true);
    const std::unique_ptr<TextLayer> layer = newLayer(true);
    layer->setScale(QVector2D(105.0f / 400.0f, 59.0f / 400.0f));
    QCOMPARE(layer->size(), QSize(105, 59));
    m_project->setCanvasSize(QSize(400, 800), true);
    QCOMPARE(layer->size(), QSize(105, 118));
    QCOMPARE(layer->renderImage(400, 800).size(), QSize(105, 118));
    m_project->setCanvasSize(QSize(400, 400), true);
    QCOMPARE(layer->size(), QSize(105, 59));
}

void TextLayerBoxTest::fixedTextFitsWhereItIsDrawnWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shorter");
    QTest::addColumn<bool>("fits");
    const QString lines = QStringLiteral("Jumpy fog\nquietly going\nby the quay");
    QTest::newRow("three lines in the box they fill") << lines << 0 << true;
    QTest::newRow("three lines, the box a line taller") << lines << -40 << true;
    QTest::newRow("three lines, the box a quarter of a line shorter") << lines << 10 << false;
    QTest::newRow("three lines, the box a line shorter") << lines << 40 << false;
    QTest::newRow("one line in the box it fills") << QStringLiteral("Jumpy") << 0 << true;
    QTest::newRow("one line, the box half a line shorter") << QStringLiteral("Jumpy") << 20 << false;
}

// A text in the face of the default family whose box follows it is made fixed, the box then drawn that much
// shorter or taller (or not at all): the layer says the text fits exactly where its picture in the box shows
// all of the text, as much of it as a box far taller shows.
void TextLayerBoxTest::fixedTextFitsWhereItIsDrawnWhole()
{
    QFETCH(QString, text);
    QFETCH(int, shorter);
    QFETCH(bool, fits);
    TextLayer layer(text, QFont(m_defaultFamily, 40), m_project.get());
    const QSize filled(layer.contentWidth(), layer.contentHeight());
    const auto boxOfHeight = [&](int height) {
        layer.setScale(QVector2D(float(filled.width()) / 1000.0f, float(height) / 800.0f));
    };
    layer.setSizeRestricted(true);
    boxOfHeight(filled.height() * 3);
    const qint64 whole = textBoxInk(layer.renderImage(1000, 800));
    QVERIFY(whole > 0);

    boxOfHeight(filled.height() - shorter);
    QCOMPARE(layer.size(), filled - QSize(0, shorter));
    QCOMPARE(textBoxInk(layer.renderImage(1000, 800)) == whole, fits);
    QCOMPARE(layer.textFits(), fits);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TextLayerBoxTest)
#include "tst_textlayerbox.moc"
