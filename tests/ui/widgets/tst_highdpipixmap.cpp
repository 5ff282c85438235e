/*
 * Checks at a device pixel ratio of 2 that images are loaded from their denser files and drawn
 * from them by the widgets. The loader is tested first, with resource images and with solid-colour
 * files that initTestCase() writes to the scratch directory, so that one must run before the data
 * rows that name them. The drawing tests then grab a shown widget, cut out the rectangle where an
 * image belongs, and compare it with the "@2x" file blended by over() on the expected background.
 * Layout is worked out in logical pixels and doubled just before the cut.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ProjectItem.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/RotationDial.h"
#include "ui/widgets/WidgetResources.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest/QtTest>

// A screen of twice the density: Qt takes the scale from the environment when the application is made.
static const bool highDpiPixmapTestScaled = qputenv("QT_SCALE_FACTOR", "2");

// Images the program draws itself come from their "@2x" files on a screen of device pixel ratio 2 and
// cover the same logical rectangle as the plain image does at ratio 1.
class TestHighDpiPixmap : public QObject
{
    Q_OBJECT

private:
    // `image` laid over `background` by the "over" rule on straight alpha, as 8-bit RGB.
    static QImage over(const QImage &image, const QImage &background)
    {
        // Format_ARGB32 holds colours not multiplied by alpha, which the formula below needs; a
        // premultiplied source would have its alpha applied twice.
        const QImage source = image.convertToFormat(QImage::Format_ARGB32);
        QImage result = background.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb s = source.pixel(x, y);
                const QRgb b = result.pixel(x, y);
                const double a = qAlpha(s) / 255.0;
                // Black at alpha 128 over a channel of 240 gives 0 + 240 * (1 - 128/255) = 119.5,
                // rounded to 120. At alpha 0 the background comes through unchanged, at 255 the
                // image does.
                const auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1.0 - a))); };
                result.setPixel(x, y, qRgb(mix(qRed(s), qRed(b)), mix(qGreen(s), qGreen(b)), mix(qBlue(s), qBlue(b))));
            }
        }
        return result;
    }

    static QImage filled(const QSize &size, const QColor &color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    static QImage grabbed(QWidget *widget)
    {
        // grab() renders at the widget's own pixel ratio, so a 120 x 120 widget gives a 240 x 240
        // image.
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Without the doubled screen every comparison below would pass for the wrong reason or none.
        if (image.size() != widget->size() * 2)
            qFatal("the widget was not grabbed at a device pixel ratio of 2");
        return image;
    }

    static void saveImage(const QString &name, const QSize &size, const QColor &color)
    {
        // Each rendition is one flat colour, so a comparison of pixels tells which file was loaded
        // even where the sizes would fit.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QVERIFY(image.save(TestSupport::testRoot() + QStringLiteral("/scratch/") + name));
    }

private slots:
    void initTestCase()
    {
        registerWidgetResources();
        // Stops here if the scale set in the environment did not reach the application, since the
        // drawing tests rely on it.
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        // A user's images beside one another: "mark" has only a one-and-a-half-size rendition, "badge" has
        // renditions at 2 and 3.
        saveImage(QStringLiteral("mark.png"), QSize(10, 4), Qt::red);
        // One and a half times 10 x 4, so that 15 / 1.5 and 6 / 1.5 give back the plain image's
        // logical size.
        saveImage(QStringLiteral("mark@1.5x.png"), QSize(15, 6), Qt::green);
        saveImage(QStringLiteral("badge.png"), QSize(6, 6), Qt::red);
        saveImage(QStringLiteral("badge@2x.png"), QSize(12, 12), Qt::green);
        saveImage(QStringLiteral("badge@3x.png"), QSize(18, 18), Qt::blue);
    }

    void loadsTheRenditionForTheRatio_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("maximumScale");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<double>("expectedRatio");
        const QString icon = QStringLiteral(":/images/icon/point-black.png");
        const QString icon2x = QStringLiteral(":/images/icon/point-black@2x.png");
        const QString scratch = TestSupport::testRoot() + QStringLiteral("/scratch/");
        QTest::newRow("plain at 1") << icon << 1.0 << 2.0 << icon << 1.0;
        QTest::newRow("@2x at 2") << icon << 2.0 << 2.0 << icon2x << 2.0;
        // A ratio between two renditions takes the denser one: 1.25 is served by the file at 2,
        // not by the plain one.
        QTest::newRow("@2x at 1.25") << icon << 1.25 << 2.0 << icon2x << 2.0;
        QTest::newRow("@2x at 3, at most 2") << icon << 3.0 << 2.0 << icon2x << 2.0;
        // With no denser file beside it, the plain image is given and keeps ratio 1, even on a
        // screen of ratio 2.
        QTest::newRow("tile without rendition") << QStringLiteral(":/slider-alpha-tile.png") << 2.0 << 2.0
                                                << QStringLiteral(":/slider-alpha-tile.png") << 1.0;
        // No file reaches the ratio of 2 here, so the densest one there is, at 1.5, is preferred
        // to the plain image.
        QTest::newRow("user file, @1.5x only") << scratch + QStringLiteral("mark.png") << 2.0 << 4.0
                                               << scratch + QStringLiteral("mark@1.5x.png") << 1.5;
        QTest::newRow("user file, @3x at 3") << scratch + QStringLiteral("badge.png") << 3.0 << 4.0
                                             << scratch + QStringLiteral("badge@3x.png") << 3.0;
        // The maximum of 2 rules out the file at 3 although the screen asks for it, and the next
        // one down is taken.
        QTest::newRow("user file, @3x over the maximum") << scratch + QStringLiteral("badge.png") << 3.0 << 2.0
                                                         << scratch + QStringLiteral("badge@2x.png") << 2.0;
    }

    void loadsTheRenditionForTheRatio()
    {
        QFETCH(QString, path);
        QFETCH(double, ratio);
        QFETCH(double, maximumScale);
        QFETCH(QString, expectedFile);
        QFETCH(double, expectedRatio);
        const QPixmap pixmap = highDpiPixmap(path, ratio, maximumScale);
        QCOMPARE(pixmap.devicePixelRatioF(), expectedRatio);
        QCOMPARE(logicalSize(pixmap), QImageReader(path).size());
        BRELVO_COMPARE_IMAGES(pixmap.toImage(), QImage(expectedFile), 0);
    }

    void missingImageGivesANullPixmap()
    {
        QVERIFY(highDpiPixmap(QStringLiteral(":/images/icon/no-such-icon.png"), 2.0).isNull());
    }

    // The marker sits centred on the chosen point (in the board's scene) over the board's colours.
    void colorPickerMarkerIsDrawnFromItsRendition()
    {
        ColorPickerBoard board;
        board.resize(120, 120);
        TestSupport::showActive(&board);
        const QPoint point(40, 30);
        // The marker is 11 pixels wide, so its corner lies 5 before the point: for x = 40 it
        // covers 35 to 45, with 40 in the middle.
        const QPoint corner = board.viewport()->mapTo(&board, board.mapFromScene(QPointF(point - QPoint(5, 5))));
        const QRect marker(corner, QSize(11, 11));
        // The marker is moved well away first, so that the grab shows the bare board colours at
        // the place where it is drawn next.
        board.setMarkerPosition(QPoint(110, 10));
        const QImage background = grabbed(&board);
        board.setMarkerPosition(point);
        const QRect device(marker.topLeft() * 2, marker.size() * 2);
        const QImage expected = over(QImage(QStringLiteral(":/images/icon/point-black@2x.png")), background.copy(device));
        BRELVO_COMPARE_IMAGES(grabbed(&board).copy(device), expected, 2);
    }

    // A project without a thumbnail shows the placeholder centred in the picture area; the card's menu
    // caret sits 10 pixels inside the bottom-right corner of the name bar.
    void projectCardImagesAreDrawnFromTheirRenditions()
    {
        // Declared before the view and so destroyed after it; setModel() does not take ownership.
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Holiday")));
        QListView view;
        view.setModel(&model);
        view.setItemDelegate(new ProjectItem(nullptr, &view));
        view.resize(300, 300);
        TestSupport::showActive(&view);
        const QImage shown = grabbed(view.viewport());

        const QRect card = view.visualRect(model.index(0, 0)).adjusted(6, 6, -6, -6);
        // The lowest 29 pixels of the card are the name bar, and the picture area is what remains
        // above.
        const QRect picture(card.left(), card.top(), card.width(), card.height() - 29);
        const QSize placeholder(29, 54);
        // The conversion to int cuts off a half: in a picture area starting at 0 and 100 wide,
        // (100 - 29) * 0.5 = 35.5 puts the placeholder at 35.
        const QRect thumbnail(int(picture.left() + (picture.width() - placeholder.width()) * 0.5),
                              int(picture.top() + (picture.height() - placeholder.height()) * 0.5),
                              placeholder.width(), placeholder.height());
        // QRect::right() is the last column inside the card. Starting at right - 17 and 8 wide,
        // the caret ends at right - 10, which leaves 10 columns free.
        const QRect caret(card.right() - 17, card.bottom() - 17, 8, 8);

        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        const struct
        {
            QRect rect;
            const char *file;
            // The colour expected behind the image, which shows through wherever the image is
            // transparent.
            StyleHelper::ColorKey ground;
        } drawn[] = {{thumbnail, ":/project-thumbnail-missing@2x.png", StyleHelper::ColorKey::ViewerBackground},
                     {caret, ":/images/icon/caret-down-normal@2x.png", StyleHelper::ColorKey::WindowBackgroundLight}};
        for (const auto &image : drawn) {
            const QRect device(image.rect.topLeft() * 2, image.rect.size() * 2);
            const QImage expected = over(QImage(QLatin1String(image.file)), filled(device.size(), style->color(image.ground)));
            BRELVO_COMPARE_IMAGES(shown.copy(device), expected, 2);
        }
    }

    // A dial of the knob image's own size shows the knob upright at 0 degrees.
    void dialKnobIsDrawnFromItsRendition()
    {
        RotationDial dial;
        dial.setRange(0, 359);
        dial.setFixedSize(26, 26);
        TestSupport::showActive(&dial);
        dial.setValue(0);
        // The file covers the whole 26 x 26 dial, 52 x 52 in device pixels, so the entire grab is
        // compared and anything else drawn on the dial would fail it.
        const QImage expected = over(QImage(QStringLiteral(":/dial@2x.png")),
                                     filled(QSize(52, 52), dial.palette().color(dial.backgroundRole())));
        BRELVO_COMPARE_IMAGES(grabbed(&dial), expected, 2);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestHighDpiPixmap)
#include "tst_highdpipixmap.moc"
