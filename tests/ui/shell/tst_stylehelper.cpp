/*
 * Checks how StyleHelper turns a sheet holding @size, @color and @font tokens into plain Qt style
 * sheet text, and when it does that work again. Some tests hand text straight to processText or
 * ask for single values, while others load the compiled-in sheet or a temporary file and read the
 * result through styleSheet(). Lengths follow one formula: units times 16, times the dpi scale,
 * divided by the ratio. Reprocessing is observed through the updated signal of the
 * StyleHelperNotifications instance.
 */
#include "tests/support/TestSupport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestStyleHelper : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs tokensAreReplaced once for each row here. The values of a row must come in the
    // order and with the types of the addColumn calls.
    void tokensAreReplaced_data()
    {
        QTest::addColumn<double>("dpiScale");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("size unit") << 1.0 << 1.0 << "a: @size(0.75);" << "a: 12px;";
        QTest::newRow("one pixel line") << 1.0 << 1.0 << "a: @size(0.0625);" << "a: 1px;";
        QTest::newRow("fraction") << 1.0 << 1.0 << "a: @size(0.3);" << "a: 4.8px;";
        // The minus stands outside the token, so the replacement must leave it touching the
        // number: 0.1875 * 16 = 3 gives -3px.
        QTest::newRow("negative") << 1.0 << 1.0 << "m: -@size(0.1875);" << "m: -3px;";
        // One unit is 16 * 1.5 / 2 = 12 pixels, so 0.75 gives 9 and 0.0625 gives 0.75. The thin
        // line is not raised to a whole pixel.
        QTest::newRow("scaled") << 1.5 << 2.0 << "a: @size(0.75); b: @size(0.0625);" << "a: 9px; b: 0.75px;";
        // Qt takes a pixel font size as a whole number only: font sizes round, other lengths stay exact.
        QTest::newRow("font size rounds, border stays")
            << 1.04098 << 1.0 << "a { font-size: @size(0.75); border: @size(0.75) solid; }"
            << "a { font-size: 12px; border: 12.4918px solid; }";
        // Both lengths come to 0.875 * 16 * 1.25 = 17.5, and only the font size becomes 18. The
        // sheet has no spaces or semicolons, so finding the property must not depend on them.
        QTest::newRow("font size rounds half up")
            << 1.25 << 1.0 << "a{font-size:@size(0.875)}b{min-height:@size(0.875)}" << "a{font-size:18px}b{min-height:17.5px}";
        // 0.6875 * 16 / 2 = 5.5: the size inside the shorthand rounds to 6 although other words
        // surround it, and the margin keeps 5.5.
        QTest::newRow("font shorthand rounds")
            << 1.0 << 2.0 << "a { font: bold @size(0.6875) Segoe UI; margin: @size(0.6875); }"
            << "a { font: bold 6px Segoe UI; margin: 5.5px; }";
        QTest::newRow("colour") << 1.0 << 1.0 << "c: @color-error;" << "c: rgba(204, 43, 43, 255);";
        QTest::newRow("alpha") << 1.0 << 1.0 << "c: @color-widgetshadow;" << "c: rgba(0, 0, 0, 50);";
        // Were the shorter name replaced first wherever it occurs, the longer token would end up
        // as a colour followed by "disabled".
        QTest::newRow("longer token not touched by its prefix")
            << 1.0 << 1.0 << "c: @color-menuforegrounddisabled; d: @color-menuforeground;"
            << "c: rgba(143, 143, 143, 255); d: rgba(36, 36, 36, 255);";
        QTest::newRow("light background pair")
            << 1.0 << 1.0 << "@color-widgetlightbackground; @color-widgetlightbackgrounddark;"
            << "rgba(250, 250, 250, 255); rgba(240, 240, 240, 255);";
        QTest::newRow("font") << 1.0 << 1.0 << "font-family: @font-default;" << "font-family: Segoe UI;";
        // A token is replaced only when something follows it, as the semicolon does in the row
        // above. Text that ends in the token comes back unchanged.
        QTest::newRow("token at the very end stays") << 1.0 << 1.0 << "f: @font-default" << "f: @font-default";
    }

    void tokensAreReplaced()
    {
        QFETCH(double, dpiScale);
        QFETCH(double, ratio);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The braces matter: with parentheses, helper(QString()) would declare a function instead
        // of an object.
        StyleHelper helper{QString()};
        helper.setDpiScales(dpiScale, ratio);
        QCOMPARE(helper.processText(input), expected);
    }

    void sizeUnitFollowsScaleAndRatio()
    {
        StyleHelper helper{QString()};
        helper.setDpiScales(1.0, 1.0);
        QCOMPARE(helper.size(1.0), 16.0);
        helper.setDpiScales(1.5, 1.0);
        // 0.45 * 16 * 1.5 = 10.8, and the int conversion cuts it to 10. The cast keeps the
        // comparison clear of floating-point error in the product.
        QCOMPARE(int(helper.size(0.45)), 10);
        helper.setDpiScales(2.0, 2.0);
        QCOMPARE(helper.size(0.75), 12.0);
    }

    // Every font size of the compiled-in sheet reaches the widgets it styles, at any scale and ratio.
    void fontSizesTakeEffect_data()
    {
        QTest::addColumn<double>("dpiScale");
        QTest::addColumn<double>("ratio");
        QTest::newRow("scale 1") << 1.0 << 1.0;
        QTest::newRow("a 100 dpi screen") << 1.04098 << 1.0;
        QTest::newRow("125 %") << 1.25 << 1.0;
        QTest::newRow("150 % at ratio 2") << 1.5 << 2.0;
        QTest::newRow("ratio 2") << 2.0 << 2.0;
    }

    void fontSizesTakeEffect()
    {
        QFETCH(double, dpiScale);
        QFETCH(double, ratio);
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        helper.setDpiScales(dpiScale, ratio);

        QWidget window;
        window.setStyleSheet(helper.styleSheet());
        auto *plain = new QLabel(QStringLiteral("plain"), &window);
        auto *heading = new QLabel(QStringLiteral("heading"), &window);
        // The type property is set before the label is polished, because Qt evaluates property
        // selectors at that point and does not follow later changes by itself.
        heading->setProperty("type", QStringLiteral("tlheadinglabel"));
        auto *hint = new QLabel(QStringLiteral("hint"), &window);
        hint->setProperty("type", QStringLiteral("tldialog-label-hint"));
        auto *header = new QWidget(&window);
        header->setProperty("type", QStringLiteral("tldialog-header"));
        // The title has no type of its own. Its 0.875 units, against 0.75 for the plain label,
        // must come from its place inside the header.
        auto *title = new QLabel(QStringLiteral("title"), header);
        const QList<QPair<QLabel *, double>> labels = {{plain, 0.75}, {heading, 0.875}, {hint, 0.6875}, {title, 0.875}};
        for (const auto &label : labels) {
            // The window is never shown, so the style sheet has to be applied to each label by
            // hand before its font is read.
            label.first->ensurePolished();
            // For 0.875 units at scale 1.25 this is qRound(17.5) = 18. A size Qt did not accept
            // from the sheet would leave the label's font at another value.
            const int expected = qRound(16 * label.second * dpiScale / ratio);
            if (label.first->font().pixelSize() != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" is drawn at %2 pixels, not %3")
                                     .arg(label.first->text())
                                     .arg(label.first->font().pixelSize())
                                     .arg(expected)));
        }
    }

    void colorsMatchTheTable()
    {
        StyleHelper helper{QString()};
        QCOMPARE(helper.color(StyleHelper::ColorKey::Error), QColor(204, 43, 43, 255));
        QCOMPARE(helper.color(StyleHelper::ColorKey::MenuSelection), QColor(230, 230, 230, 255));
        QCOMPARE(helper.color(StyleHelper::ColorKey::WidgetShadow), QColor(0, 0, 0, 50));
        QCOMPARE(helper.color(StyleHelper::ColorKey::MessageBarDisabled), QColor(218, 186, 130, 255));
        QCOMPARE(helper.font(StyleHelper::FontKey::Heading), QStringLiteral("Segoe UI"));
    }

    void sameScaleProcessesOnce()
    {
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        // The spy starts after construction, so it counts only what the two calls below emit. The
        // second call repeats the scale and must add nothing.
        QSignalSpy spy(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated);
        helper.setDpiScale(1.25);
        helper.setDpiScale(1.25);
        QCOMPARE(spy.count(), 1);
    }

    void compiledSheetHasNoTokensLeft()
    {
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        const QString sheet = helper.styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("font-size: 12px;")));
        // An @ left over would mean an unknown token, or one at the very end of the sheet, which
        // processText leaves as it is.
        QVERIFY(!sheet.contains(QLatin1Char('@')));
    }

    void missingSheetKeepsThePreviousOne()
    {
        const QString path = TestSupport::testRoot() + QStringLiteral("/sheet.qss");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a { color: @color-error; }");
        // Closing writes the buffered text to disk, which has to happen before the helper reads
        // the file.
        file.close();
        StyleHelper helper(path);
        const QString before = helper.styleSheet();
        QCOMPARE(before, QStringLiteral("a { color: rgba(204, 43, 43, 255); }"));
        QVERIFY(QFile::remove(path));
        QSignalSpy spy(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated);
        // The new scale calls for the sheet to be processed again, but its file is gone. The old
        // text must survive, and no update may be announced for it.
        helper.setDpiScale(2.0);
        QCOMPARE(helper.styleSheet(), before);
        QCOMPARE(spy.count(), 0);
    }

    void highDpiImagePath()
    {
        const QString root = TestSupport::testRoot();
        // The image files stay empty: the choice can only rest on which names exist.
        QFile(root + QStringLiteral("/logo@2x.png")).open(QIODevice::WriteOnly);
        const QString path = root + QStringLiteral("/logo.png");
        // At scale 1.0 the plain path is returned even though a @2x file is there.
        QCOMPARE(StyleHelper::highDpiImagePath(path, 1.0, 4), path);
        QCOMPARE(StyleHelper::highDpiImagePath(path, 2.7, 4), root + QStringLiteral("/logo@2x.png"));
        // Created only now, so that the lookup above had @2x as its best match. With both present,
        // 2.7 takes 2.5 as the nearest scale below it.
        QFile(root + QStringLiteral("/logo@2.5x.png")).open(QIODevice::WriteOnly);
        QCOMPARE(StyleHelper::highDpiImagePath(path, 2.7, 4), root + QStringLiteral("/logo@2.5x.png"));
        // The last argument caps the scale: with 2 the @2.5x file is passed over, though it exists
        // and suited the same 2.7 before.
        QCOMPARE(StyleHelper::highDpiImagePath(path, 2.7, 2), root + QStringLiteral("/logo@2x.png"));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestStyleHelper)
#include "tst_stylehelper.moc"
