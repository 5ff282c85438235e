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

private:
    std::unique_ptr<TextLayer> newLayer(bool restricted);

    QString m_family;
    std::unique_ptr<Project::Project> m_project;
};

void TextLayerBoxTest::initTestCase()
{
    const int id = QFontDatabase::addApplicationFont(textBoxFontFile);
    QVERIFY2(id >= 0, "the pinned font file cannot be loaded");
    m_family = QFontDatabase::applicationFontFamilies(id).value(0);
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

BRELVO_TEST_MAIN_WITH(QGuiApplication, TextLayerBoxTest)
#include "tst_textlayerbox.moc"
