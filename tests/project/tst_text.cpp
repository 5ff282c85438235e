#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/FontFamilyAvailability.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemAdd.h"
#include "project/commands/LayerItemRemove.h"
#include "project/commands/LayerItemSelect.h"
#include "tests/support/TestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextLayout>
#include <QUndoStack>

#include <memory>

using Project::TextLayer;

namespace {

const QString textFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// The smallest rectangle holding every pixel brighter than half; empty for an image without ink.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] > 127)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class TextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void inkStaysInTheBox();
    void alignmentMovesTheInk_data();
    void alignmentMovesTheInk();
    void spacingMovesTheInk_data();
    void spacingMovesTheInk();
    void measurement();
    void renderCache();
    void rememberedFontAndSettings();
    void missingFamilyIsNotRemembered_data();
    void missingFamilyIsNotRemembered();
    void writers();
    void boxFollowsScaleAndCanvas();
    void autoBoxFitsTheItemShown_data();
    void autoBoxFitsTheItemShown();
    void substitutedFamilyKeepsItsStyle_data();
    void substitutedFamilyKeepsItsStyle();
    void pixelsToPoints();

private:
    std::unique_ptr<TextLayer> restrictedLayer(const QString &text, const QSize &box);

    QString m_family;
    std::unique_ptr<Project::Project> m_project;
};

void TextTest::initTestCase()
{
    const int id = QFontDatabase::addApplicationFont(textFontFile);
    QVERIFY2(id >= 0, "the pinned font file cannot be loaded");
    m_family = QFontDatabase::applicationFontFamilies(id).value(0);
    QCOMPARE(m_family, QStringLiteral("DejaVu Sans"));
}

void TextTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(1000, 1000));
}

std::unique_ptr<TextLayer> TextTest::restrictedLayer(const QString &text, const QSize &box)
{
    auto layer = std::make_unique<TextLayer>(text, QFont(m_family, 40), m_project.get());
    layer->setSizeRestricted(true);
    layer->setScale(QVector2D(float(box.width()) / 1000.0f, float(box.height()) / 1000.0f));
    return layer;
}

void TextTest::inkStaysInTheBox()
{
    const QString text = QStringLiteral("Hxg");
    auto layer = restrictedLayer(text, QSize(600, 300));
    QCOMPARE(layer->size(), QSize(600, 300));
    const QImage image = layer->renderImage(1000, 1000);
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QCOMPARE(image.size(), QSize(600, 300));

    // Left and top aligned: the ink lies within the text's advance and one line of the 40-pixel
    // font, and nowhere else in the box.
    const QFontMetrics metrics(layer->layoutFont());
    QCOMPARE(layer->layoutFont().pixelSize(), 40);
    const QRect ink = inkBounds(image);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() >= 0 && ink.right() <= metrics.horizontalAdvance(text) + 2, qPrintable(QString::number(ink.right())));
    QVERIFY2(ink.top() >= 0 && ink.bottom() < metrics.height(), qPrintable(QString::number(ink.bottom())));
    // The glyph bodies are there: the ink is as tall as an ascender plus a descender.
    QVERIFY(ink.height() > metrics.ascent() / 2 + metrics.descent() / 2);

    // A box narrower than a word breaks the word inside the box.
    auto narrow = restrictedLayer(QStringLiteral("HHHHHHHHHHHH"), QSize(100, 400));
    const QRect wrapped = inkBounds(narrow->renderImage(1000, 1000));
    QVERIFY(wrapped.right() < 100);
    QVERIFY(wrapped.height() > 2 * metrics.height());
}

void TextTest::alignmentMovesTheInk_data()
{
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    QTest::newRow("left top") << int(TextLayer::HAlign_Left) << int(TextLayer::VAlign_Top);
    QTest::newRow("right top") << int(TextLayer::HAlign_Right) << int(TextLayer::VAlign_Top);
    QTest::newRow("center center") << int(TextLayer::HAlign_Center) << int(TextLayer::VAlign_Center);
    QTest::newRow("left bottom") << int(TextLayer::HAlign_Left) << int(TextLayer::VAlign_Bottom);
}

void TextTest::alignmentMovesTheInk()
{
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    const QSize box(600, 300);
    auto layer = restrictedLayer(QStringLiteral("HHH"), box);
    layer->setAlignment(TextLayer::HorizontalAlign(horizontal));
    layer->setVerticalAlignment(TextLayer::VerticalAlign(vertical));
    const QRect ink = inkBounds(layer->renderImage(1000, 1000));
    QVERIFY(!ink.isEmpty());
    const QFontMetrics metrics(layer->layoutFont());
    const int advance = metrics.horizontalAdvance(QStringLiteral("HHH"));
    const int slack = 8;

    // Where the ink should start: the line's free space goes to the right, the left or both sides.
    int left = 0;
    if (horizontal == TextLayer::HAlign_Right)
        left = box.width() + 1 - advance;
    else if (horizontal == TextLayer::HAlign_Center)
        left = (box.width() + 1 - advance) / 2;
    QVERIFY2(qAbs(ink.left() - left) <= slack, qPrintable(QStringLiteral("ink starts at %1, expected about %2").arg(ink.left()).arg(left)));

    // Capitals sit on the baseline: their ink ends there.
    int baseline = metrics.ascent();
    if (vertical == TextLayer::VAlign_Center)
        baseline += (box.height() - metrics.height()) / 2;
    else if (vertical == TextLayer::VAlign_Bottom)
        baseline += box.height() - metrics.height();
    QVERIFY2(qAbs(ink.bottom() + 1 - baseline) <= 2, qPrintable(QStringLiteral("ink ends at %1, baseline %2").arg(ink.bottom()).arg(baseline)));
}

void TextTest::spacingMovesTheInk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("metric");
    QTest::addColumn<double>("letterSpacing");
    QTest::addColumn<double>("wordSpacing");
    QTest::addColumn<int>("widening");
    // Absolute letter spacing adds its pixels after every character; the last one has no ink after it.
    QTest::newRow("letters 20 px apart") << QStringLiteral("HHHHH") << int(TextLayer::SpacingType_Absolute) << 20.0 << 0.0 << 80;
    QTest::newRow("letters 10 px closer") << QStringLiteral("HHHHH") << int(TextLayer::SpacingType_Absolute) << -10.0 << 0.0 << -40;
    QTest::newRow("words 30 px apart") << QStringLiteral("H H H") << int(TextLayer::SpacingType_Percentage) << 100.0 << 30.0 << 60;
}

void TextTest::spacingMovesTheInk()
{
    QFETCH(QString, text);
    QFETCH(int, metric);
    QFETCH(double, letterSpacing);
    QFETCH(double, wordSpacing);
    QFETCH(int, widening);
    auto plain = restrictedLayer(text, QSize(900, 200));
    const QRect plainInk = inkBounds(plain->renderImage(1000, 1000));
    auto spaced = restrictedLayer(text, QSize(900, 200));
    spaced->setLetterSpacingMetric(TextLayer::SpacingType(metric));
    spaced->setLetterSpacing(letterSpacing);
    spaced->setWordSpacing(wordSpacing);
    const QRect spacedInk = inkBounds(spaced->renderImage(1000, 1000));
    QCOMPARE(spacedInk.left(), plainInk.left());
    QVERIFY2(qAbs(spacedInk.width() - plainInk.width() - widening) <= 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(plainInk.width()).arg(spacedInk.width())));

    // Line spacing pushes the second paragraph down by the extra distance.
    auto lines = restrictedLayer(text + QLatin1Char('\n') + text, QSize(900, 400));
    const QRect single = inkBounds(lines->renderImage(1000, 1000));
    lines->setLineSpacing(200);
    const QRect doubled = inkBounds(lines->renderImage(1000, 1000));
    const int extra = QFontMetrics(lines->font()).lineSpacing();
    QVERIFY2(qAbs(doubled.height() - single.height() - extra) <= 1,
             qPrintable(QStringLiteral("%1 -> %2, extra %3").arg(single.height()).arg(doubled.height()).arg(extra)));
}

void TextTest::measurement()
{
    const QString text = QStringLiteral("Measure me");
    TextLayer layer(text, QFont(m_family, 32.7), m_project.get());
    QCOMPARE(layer.layoutFont().pixelSize(), 32);
    const QSize measured = QFontMetrics(layer.layoutFont()).size(0, text);
    // An unrestricted box takes the text's size, and the scale its fraction of the canvas.
    QCOMPARE(layer.contentWidth(), measured.width());
    QCOMPARE(layer.contentHeight(), measured.height());
    QCOMPARE(layer.scale(), QVector2D(measured.width() / 1000.0f, measured.height() / 1000.0f));

    // Tight letter spacing widens the box for overhanging glyphs; wide spacing does not.
    layer.setLetterSpacing(80.0);
    const int tight = QFontMetrics(layer.layoutFont()).size(0, text).width();
    QCOMPARE(layer.updatedSize().width(), int(tight * 1.06));
    layer.setLetterSpacing(120.0);
    QCOMPARE(layer.updatedSize().width(), QFontMetrics(layer.layoutFont()).size(0, text).width());

    // Two line breaks in a row make three paragraphs, the middle one empty.
    layer.setLetterSpacing(100.0);
    static_cast<Project::TextLayerItem *>(layer.currentItem())->setText(QStringLiteral("a\n\nb"));
    QPixmap device(10, 10);
    const TextLayer::Paragraphs paragraphs = layer.layoutParagraphs(&device, layer.layoutFont(), 500, layer.currentText());
    QCOMPARE(int(paragraphs.layouts.size()), 3);
    QVERIFY(paragraphs.layouts[1]->text().isEmpty());
    // At 100 % the paragraphs stand directly under each other.
    const int fontHeight = QFontMetrics(layer.layoutFont()).height();
    const double distance = layer.lineDistance();
    QCOMPARE(paragraphs.height, int(3 * fontHeight + 2 * (distance - fontHeight)));
}

void TextTest::renderCache()
{
    TextLayer layer(QStringLiteral("Cached"), QFont(m_family, 30), m_project.get());
    layer.contentWidth();
    const QImage first = layer.renderImage(1000, 1000);
    const QUuid texture = layer.textureId();
    const QImage second = layer.renderImage(1000, 1000);
    QCOMPARE(second, first);
    QCOMPARE(layer.textureId(), texture);

    // An equal layer shares the cached image.
    TextLayer twin(QStringLiteral("Cached"), QFont(m_family, 30), m_project.get());
    twin.contentWidth();
    QCOMPARE(twin.renderImage(1000, 1000), first);

    layer.setWordSpacing(5.0);
    layer.renderImage(1000, 1000);
    QVERIFY(layer.textureId() != texture);

    layer.setEditing(true);
    QVERIFY(layer.renderImage(1000, 1000).isNull());
    layer.setEditing(false);
    static_cast<Project::TextLayerItem *>(layer.currentItem())->setText(QString());
    QVERIFY(layer.renderImage(1000, 1000).isNull());
}

void TextTest::rememberedFontAndSettings()
{
    TextLayer edited(QStringLiteral("a"), QFont(m_family, 20), m_project.get());
    edited.setFontSize(48.0);
    edited.setFontStyles(TextLayer::FontStyle_Underline);
    edited.setColor(QColor(1, 2, 3));
    edited.setAlignment(TextLayer::HAlign_Right);
    TextLayer next(QStringLiteral("b"), m_project.get());
    QCOMPARE(next.fontSize(), 48.0);
    QCOMPARE(next.fontStyles(), TextLayer::FontStyles(TextLayer::FontStyle_Underline));
    QCOMPARE(next.fontFamily(), m_family);
    QCOMPARE(next.color(), QColor(1, 2, 3));
    QCOMPARE(next.alignment(), TextLayer::HAlign_Right);
    // An absolute spacing of zero is remembered as such, not as the percentage default.
    edited.setLetterSpacingMetric(TextLayer::SpacingType_Absolute);
    TextLayer tight(QStringLiteral("c"), m_project.get());
    QCOMPARE(tight.letterSpacingMetric(), TextLayer::SpacingType_Absolute);
    QCOMPARE(tight.letterSpacing(), 0.0);
    QCOMPARE(tight.font().letterSpacing(), 0.0);
    QCOMPARE(TextLayer::defaultFont().family(), QStringLiteral("Arial"));
    QCOMPARE(TextLayer::defaultFont().pointSize(), 32);
}

void TextTest::missingFamilyIsNotRemembered_data()
{
    QTest::addColumn<bool>("editedAfterOpening");
    QTest::newRow("opened") << false;
    QTest::newRow("opened and its size set") << true;
}

// A project from a machine that has a family this one lacks: its text layer neither carries the family
// into the text layers added afterwards, in this project or the next, nor does a later edit of it.
void TextTest::missingFamilyIsNotRemembered()
{
    QFETCH(bool, editedAfterOpening);
    const QString missing = QStringLiteral("No Such Family");
    QVERIFY(!Project::FontFamilyAvailability::isAvailable(missing));
    const QString path = TestSupport::testRoot() + QStringLiteral("/missing family.brelvo");
    {
        Project::Project elsewhere(QSize(400, 400));
        auto *layer = new TextLayer(QStringLiteral("Brelvo text"), QFont(m_family, 30), &elsewhere);
        layer->setFontFamily(missing);
        elsewhere.addLayer(layer, 0);
        QVERIFY(elsewhere.save(path, QVariantMap()));
    }
    // The font last used here is an installed one.
    TextLayer edited(QStringLiteral("a"), QFont(m_family, 20), m_project.get());
    edited.setFontSize(24.0);

    Project::Project opened(QSize(1, 1));
    QVariantMap viewer;
    QVERIFY(opened.open(path, viewer));
    auto *openedText = qobject_cast<TextLayer *>(opened.layers().value(0));
    QVERIFY(openedText);
    QCOMPARE(openedText->fontFamily(), missing);
    if (editedAfterOpening)
        openedText->setFontSize(48.0);

    Project::Project next(QSize(1200, 1800));
    TextLayer added(QStringLiteral("b"), &next);
    QCOMPARE(added.fontFamily(), m_family);
    QCOMPARE(added.fontSize(), 24.0);
    const QJsonObject saved = added.toJson().value(QStringLiteral("typeProperties")).toObject();
    QCOMPARE(saved.value(QStringLiteral("fontFamily")).toString(), m_family);
}

void TextTest::writers()
{
    TextLayer layer(QStringLiteral("w"), QFont(m_family, 20), m_project.get());
    layer.setLetterSpacingMetric(TextLayer::SpacingType_Absolute);
    QCOMPARE(layer.letterSpacing(), 0.0);
    layer.setLetterSpacingMetric(TextLayer::SpacingType_Percentage);
    QCOMPARE(layer.letterSpacing(), 100.0);

    QVERIFY(layer.setProperty("lineSpacing", 120.7));
    QCOMPARE(layer.lineSpacing(), 120);

    const QUuid texture = layer.textureId();
    layer.setColor(Qt::red);
    QCOMPARE(layer.textureId(), texture);
    layer.setAlignment(TextLayer::HAlign_Center);
    QVERIFY(layer.textureId() != texture);

    // A font size of zero or less cannot be drawn and is refused.
    layer.setFontSize(0.0);
    QCOMPARE(layer.fontSize(), 20.0);
}

void TextTest::boxFollowsScaleAndCanvas()
{
    TextLayer restricted(QStringLiteral("box"), QFont(m_family, 20), m_project.get());
    restricted.setSizeRestricted(true);
    QSignalSpy state(&restricted, &Project::Layer::stateChanged);
    QSignalSpy render(&restricted, &Project::Layer::renderChanged);
    restricted.setScale(QVector2D(0.4f, 0.2f));
    QCOMPARE(restricted.size(), QSize(400, 200));
    QCOMPARE(state.size(), 1);
    QCOMPARE(render.size(), 1);
    restricted.setScale(QVector2D(0.4f, 0.2f));
    QCOMPARE(state.size(), 1);
    // A new scale that gives the same box still reports the change once.
    restricted.setScale(QVector2D(0.4001f, 0.2f));
    QCOMPARE(state.size(), 2);
    QCOMPARE(render.size(), 2);

    TextLayer unrestricted(QStringLiteral("free"), QFont(m_family, 20), m_project.get());
    const QSize free = QSize(unrestricted.contentWidth(), unrestricted.contentHeight());
    const float scaleX = unrestricted.scale().x();

    m_project->setCanvasSize(QSize(2000, 1000), true);
    QCOMPARE(restricted.size(), QSize(800, 200));
    QCOMPARE(unrestricted.contentWidth(), free.width());
    QCOMPARE(unrestricted.scale().x(), scaleX / 2.0f);
}

void TextTest::autoBoxFitsTheItemShown_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");
    // The layer shows "First" of "First" and "SecondX". Each step is a command pushed, or the history's
    // undo or redo.
    QTest::newRow("the other item removed, then undone") << QStringLiteral("remove SecondX, undo") << QStringLiteral("First");
    QTest::newRow("the item shown removed") << QStringLiteral("remove First") << QStringLiteral("SecondX");
    QTest::newRow("the item shown removed, then undone") << QStringLiteral("remove First, undo") << QStringLiteral("First");
    QTest::newRow("an item added") << QStringLiteral("add") << QStringLiteral("Text");
    QTest::newRow("an item added, then undone") << QStringLiteral("add, undo") << QStringLiteral("First");
    QTest::newRow("an item added, undone and redone") << QStringLiteral("add, undo, redo") << QStringLiteral("Text");
    QTest::newRow("another item chosen, then undone") << QStringLiteral("select SecondX, undo") << QStringLiteral("First");
}

// With Auto sizing the box is the size of the text shown after any change of the item shown, before
// anything asks for the layer's size: the render reads the box through the scale alone.
void TextTest::autoBoxFitsTheItemShown()
{
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    TextLayer layer(QStringLiteral("First"), QFont(m_family, 40), m_project.get());
    auto *second = new Project::TextLayerItem(QStringLiteral("SecondX"), &layer);
    layer.appendItem(second);
    layer.setCurrentIndex(0);
    QUndoStack stack;
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        if (step == QLatin1String("undo"))
            stack.undo();
        else if (step == QLatin1String("redo"))
            stack.redo();
        else if (step == QLatin1String("add"))
            stack.push(new Project::Commands::LayerItemAdd(&layer, new Project::TextLayerItem(QStringLiteral("Text"), &layer)));
        else if (step == QLatin1String("remove First"))
            stack.push(new Project::Commands::LayerItemRemove(&layer, layer.item(0)));
        else if (step == QLatin1String("remove SecondX"))
            stack.push(new Project::Commands::LayerItemRemove(&layer, second));
        else if (step == QLatin1String("select SecondX"))
            stack.push(new Project::Commands::LayerItemSelect(&layer, layer.indexOfItem(second)));
    }
    QCOMPARE(layer.currentText(), shown);

    QFont font(m_family);
    font.setPixelSize(40);
    const QSize text = QFontMetrics(font).size(0, shown);
    const QVector2D scale = layer.scale();
    QCOMPARE(QSize(qRound(scale.x() * 1000.0f), qRound(scale.y() * 1000.0f)), text);
    const QImage image = layer.renderImage(1000, 1000);
    QCOMPARE(image.size(), text);
    // The whole text is drawn: its last letter reaches the box's right part.
    const QRect ink = inkBounds(image);
    QVERIFY2(ink.right() >= text.width() - QFontMetrics(font).horizontalAdvance(shown.right(1)),
             qPrintable(QStringLiteral("ink ends at %1 in a box %2 wide").arg(ink.right()).arg(text.width())));
}

void TextTest::substitutedFamilyKeepsItsStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("bold") << QStringLiteral("Bold");
    QTest::newRow("italic") << QStringLiteral("Italic");
    QTest::newRow("bold italic") << QStringLiteral("Bold Italic");
}

// "Arial" is not installed here: the font configuration draws it in a metric-compatible family. A style
// chosen for it draws as that family's own face of the style does, and not as its regular face.
void TextTest::substitutedFamilyKeepsItsStyle()
{
    QFETCH(QString, style);
    const QString stored = QStringLiteral("Arial");
    const QString drawn = Project::FontFamilyAvailability::drawnFamily(stored);
    QVERIFY2(TextLayer::isUsableFontFamily(stored) && QFontDatabase().styles(drawn).contains(style),
             qPrintable(QStringLiteral("%1 is drawn in %2, without a %3 face (fonts-liberation2 is needed)").arg(stored, drawn, style)));
    const QString text = QStringLiteral("Hgfy");
    const auto render = [this, &text, &style](const QString &family, bool styled) {
        TextLayer layer(text, QFont(family, 60), m_project.get());
        if (styled)
            layer.setFontVariant(style);
        layer.contentWidth();
        return std::make_pair(layer.renderImage(1000, 1000), QFontInfo(layer.layoutFont()));
    };
    const auto substituted = render(stored, true);
    QCOMPARE(substituted.second.family(), drawn);
    QCOMPARE(substituted.second.styleName(), style);
    const QImage own = render(drawn, true).first;
    QVERIFY(!own.isNull());
    QCOMPARE(substituted.first, own);
    QVERIFY(substituted.first != render(stored, false).first);
}

void TextTest::pixelsToPoints()
{
    QCOMPARE(TextLayer::pixelsToPoints(100.0, 300), 25.0);
    QCOMPARE(TextLayer::pixelsToPoints(100.0, 96), 100.0);
    QCOMPARE(TextLayer::pixelsToPoints(100.0, 143), 100.0);
    QCOMPARE(TextLayer::pixelsToPoints(100.0, 0), 100.0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TextTest)
#include "tst_text.moc"
