#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/TextLayer.h"
#include "tests/support/TestSupport.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonObject>

#include <memory>

using Project::TextLayer;

namespace {

const QString textBoxFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

QSize textBoxStored(const QJsonObject &json)
{
    const QJsonObject size = json.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("size")).toObject();
    return QSize(size.value(QStringLiteral("width")).toInt(), size.value(QStringLiteral("height")).toInt());
}

} // namespace

// A text layer works out its box lazily; saving must not depend on whether anything asked for it.
class TextLayerBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void neverLaidOutRoundTrip_data();
    void neverLaidOutRoundTrip();
    void unsetBoxInFileIsLaidOut();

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

BRELVO_TEST_MAIN_WITH(QGuiApplication, TextLayerBoxTest)
#include "tst_textlayerbox.moc"
