#include "tests/support/ProgramTestApplication.h"
#include "project/Layer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/LayerListRoles.h"
#include "ui/panels/TransformControls.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/AlphaSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

// The main window with one photo layer as a user sees it at device-pixel ratio 1 on a 1920x1080
// screen and at ratio 2 on a 3840x2160 screen. The program runs once per ratio, each run on an X
// server of its own; the ratio-2 run compares what it measures with the ratio-1 run's figures.

namespace {

const char *const windowRatioVariable = "BRELVO_TEST_WINDOW_RATIO";
const char *const referenceFileVariable = "BRELVO_TEST_WINDOW_REFERENCE";

// Whether the pixel differs clearly from the flat background: text or an icon is drawn there.
bool inkAt(const QImage &image, int x, int y, const QColor &background)
{
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - background.red()) > 40 || std::abs(pixel.green() - background.green()) > 40 ||
           std::abs(pixel.blue() - background.blue()) > 40;
}

// The first and last column (horizontal) or row holding ink inside the area, or (-1, -1).
QPair<int, int> inkExtent(const QImage &image, const QRect &area, const QColor &background, Qt::Orientation orientation)
{
    int first = -1;
    int last = -1;
    const bool horizontal = orientation == Qt::Horizontal;
    const int lines = horizontal ? area.width() : area.height();
    const int along = horizontal ? area.height() : area.width();
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < along; ++j) {
            const int x = area.left() + (horizontal ? i : j);
            const int y = area.top() + (horizontal ? j : i);
            if (inkAt(image, x, y, background)) {
                if (first < 0)
                    first = i;
                last = i;
                break;
            }
        }
    }
    return {first, last};
}

QRect toDevice(const QRect &logical, qreal ratio)
{
    return QRect(qRound(logical.left() * ratio), qRound(logical.top() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

// A photo whose red rises by one step in every column: a thumbnail drawn at device resolution
// shows a new red in each device column, one scaled up from fewer pixels repeats them.
QString writeGradientPhoto()
{
    QImage photo(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / (photo.width() - 1), 90, 160));
    }
    const QString path = TestSupport::testRoot() + QStringLiteral("/photo.png");
    return photo.save(path) ? path : QString();
}

// Runs this program again with the ratio set, waits for it and gives its exit status.
int runAtRatio(char **argv, const char *ratio)
{
    const pid_t child = fork();
    if (child == 0) {
        setenv(windowRatioVariable, ratio, 1);
        setenv("BRELVO_TEST_ROOT",
               (TestSupport::testRoot() + QStringLiteral("/ratio-") + QLatin1String(ratio)).toLocal8Bit().constData(),
               1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

class HidpiWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layerRowIsDrawnToScale();
    void panelButtonsAreDrawnToScale_data();
    void panelButtonsAreDrawnToScale();
    void numberFieldsShowTheirWidestValue_data();
    void numberFieldsShowTheirWidestValue();
    void layerTypeIconsAreSharp();

private:
    qreal ratio() const { return m_window->devicePixelRatioF(); }
    // At ratio 1 notes a size in device pixels; at ratio 2 checks that it is twice the noted one,
    // give or take two pixels.
    void compareWithRatio1(const QString &what, int deviceSize);

    std::unique_ptr<MainWindow> m_window;
};

void HidpiWindowTest::initTestCase()
{
    m_window = std::make_unique<MainWindow>();
    m_window->setGeometry(0, 0, 1920, 1080);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(ratio(), qEnvironmentVariableIntValue(windowRatioVariable) == 2 ? 2.0 : 1.0);
    const QString photo = writeGradientPhoto();
    QVERIFY(!photo.isEmpty());
    QVERIFY(m_window->openImage(photo));
}

void HidpiWindowTest::cleanupTestCase()
{
    m_window.reset();
}

void HidpiWindowTest::layerRowIsDrawnToScale()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 1);
    const QModelIndex index = list->model()->index(0, 0);
    const QRect row = list->visualRect(index);
    QCOMPARE(row.height(), 40);
    const QRect eye = LayerItemDelegate::visibilityIconRect(row);
    const QRect thumb = LayerItemDelegate::thumbnailRect(row);

    // The thumbnail is read from the file in the background: wait until the row shows it.
    QImage grab;
    const QRect thumbDevice = toDevice(thumb, ratio());
    const QRect eyeDevice = toDevice(eye, ratio());
    const int middle = thumbDevice.center().y();
    QTRY_VERIFY((grab = list->viewport()->grab().toImage(), qGreen(grab.pixel(thumbDevice.center())) == 90));
    QCOMPARE(grab.devicePixelRatioF(), ratio());

    // The row's own background, left of the thumbnail where no text reaches.
    const QColor background = grab.pixelColor(thumbDevice.left() - 3, toDevice(row, ratio()).center().y());

    // The thumbnail has the detail of device pixels: the photo's red changes from each device column to the next.
    int photoColumns = 0;
    int changes = 0;
    for (int x = thumbDevice.left(); x < thumbDevice.right(); ++x) {
        if (qGreen(grab.pixel(x, middle)) != 90 || qGreen(grab.pixel(x + 1, middle)) != 90)
            continue;
        ++photoColumns;
        changes += qRed(grab.pixel(x, middle)) != qRed(grab.pixel(x + 1, middle)) ? 1 : 0;
    }
    QVERIFY2(photoColumns >= thumbDevice.width() - 4 && changes * 10 >= photoColumns * 9,
             qPrintable(QStringLiteral("thumbnail: %1 changes in %2 columns of %3")
                            .arg(changes)
                            .arg(photoColumns)
                            .arg(thumbDevice.width())));

    // The name's height in device pixels, from the top of its tallest letter to the bottom of its lowest.
    const QRect nameArea(eyeDevice.right() + 1, toDevice(row, ratio()).top(),
                         thumbDevice.left() - 4 - eyeDevice.right(), toDevice(row, ratio()).height());
    const QPair<int, int> rows = inkExtent(grab, nameArea, background, Qt::Vertical);
    QVERIFY(rows.first >= 0);
    const int nameHeight = rows.second - rows.first + 1;

    compareWithRatio1(QStringLiteral("name"), nameHeight);
    if (QTest::currentTestFailed())
        return;

    // The eye is its icon at one image pixel per device pixel: the "@2x" file at ratio 2.
    const QString eyeState =
        list->selectionModel()->isSelected(index) ? QStringLiteral("normal") : QStringLiteral("active");
    const QImage icon(QStringLiteral(":/images/icon/visible-%1%2.png")
                          .arg(eyeState, ratio() > 1.0 ? QStringLiteral("@2x") : QString()));
    QVERIFY2(!icon.isNull(), qPrintable(QStringLiteral("no eye icon for ratio %1").arg(ratio())));
    QCOMPARE(icon.size(), eyeDevice.size());
    QImage expectedEye(eyeDevice.size(), QImage::Format_ARGB32);
    expectedEye.setDevicePixelRatio(icon.devicePixelRatioF());
    expectedEye.fill(grab.pixelColor(eyeDevice.left() - 2, eyeDevice.center().y()));
    QPainter(&expectedEye).drawImage(0, 0, icon);
    BRELVO_COMPARE_IMAGES(grab.copy(eyeDevice), expectedEye, 2);
}

void HidpiWindowTest::panelButtonsAreDrawnToScale_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("button");
    QTest::newRow("transform reset") << QStringLiteral("transformControlsWidget")
                                     << QStringLiteral("resetAdjustmentsButton");
    QTest::newRow("masks add") << QStringLiteral("masksWidget") << QStringLiteral("addButton");
    QTest::newRow("effects add") << QStringLiteral("effectsWidget") << QStringLiteral("addButton");
    QTest::newRow("content add") << QStringLiteral("contentWidget") << QStringLiteral("addButton");
}

void HidpiWindowTest::panelButtonsAreDrawnToScale()
{
    QFETCH(QString, panel);
    QFETCH(QString, button);
    auto *container = m_window->findChild<QWidget *>(panel);
    QVERIFY(container);
    auto *pushButton = container->findChild<QAbstractButton *>(button);
    QVERIFY(pushButton && pushButton->isVisible());
    // Qt draws the icon at the button's icon size: compare that size in device pixels.
    compareWithRatio1(panel + QLatin1Char('/') + button, qRound(pushButton->iconSize().height() * ratio()));
}

void HidpiWindowTest::compareWithRatio1(const QString &what, int deviceSize)
{
    QFile file(QString::fromLocal8Bit(qgetenv(referenceFileVariable)));
    if (ratio() == 1.0) {
        QVERIFY(file.open(QIODevice::Append | QIODevice::Text));
        file.write(QStringLiteral("%1 %2\n").arg(what).arg(deviceSize).toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "the ratio-1 run left no measurements");
    int reference = -1;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
        if (fields.size() == 2 && fields.first() == what)
            reference = fields.last().toInt();
    }
    QVERIFY2(reference > 0, qPrintable(what + QStringLiteral(" was not measured at ratio 1")));
    QVERIFY2(
        std::abs(deviceSize - 2 * reference) <= 2,
        qPrintable(
            QStringLiteral("%1: %2 device pixels at ratio 2, %3 at ratio 1").arg(what).arg(deviceSize).arg(reference)));
}

void HidpiWindowTest::numberFieldsShowTheirWidestValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("opacity 100") << QStringLiteral("opacity") << 100.0;
    QTest::newRow("scale w 1000") << QStringLiteral("scaleX") << 1000.0;
    QTest::newRow("scale h 1000") << QStringLiteral("scaleY") << 1000.0;
    QTest::newRow("position x -9999.99") << QStringLiteral("translateX") << -9999.99;
    QTest::newRow("position y -9999.99") << QStringLiteral("translateY") << -9999.99;
    QTest::newRow("anchor x -100") << QStringLiteral("anchorX") << -100.0;
    QTest::newRow("anchor y -100") << QStringLiteral("anchorY") << -100.0;
    QTest::newRow("rotation -360") << QStringLiteral("rotate") << -360.0;
}

void HidpiWindowTest::numberFieldsShowTheirWidestValue()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    QVERIFY(panel && panel->isVisible());
    SpinBoxFrame *frame = nullptr;
    QAbstractSpinBox *box = nullptr;
    if (auto *opacity = panel->findChild<AlphaSliderSpinBox *>(field)) {
        frame = opacity->spinBox();
        box = opacity->spinBox()->spinBox();
        const QSignalBlocker blocker(box);
        opacity->spinBox()->setValue(int(value));
    } else if (auto *number = panel->findChild<DoubleSpinBox *>(field)) {
        frame = number;
        box = number->spinBox();
        const QSignalBlocker blocker(box);
        number->setValue(value);
    }
    QVERIFY2(box, qPrintable(field));
    QApplication::processEvents();

    // Every part shows its whole text: the ink of the grabbed part is as wide as the text's own shape.
    const QString valueText = box->findChild<QLineEdit *>()->text();
    QVERIFY(valueText.size() >= 3);
    QList<QPair<QWidget *, QString>> parts{{box, valueText}};
    for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            parts.append({label, label->text()});
    }
    QVERIFY(parts.size() >= 2);
    for (const auto &part : parts) {
        const QImage grab = part.first->grab().toImage();
        const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
        const QColor background = grab.pixelColor(inner.topLeft());
        const QPair<int, int> columns = inkExtent(grab, inner, background, Qt::Horizontal);
        const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
        const qreal expected = QFontMetricsF(part.first->font()).tightBoundingRect(part.second).width() * ratio();
        QVERIFY2(ink >= expected - 3 * ratio(),
                 qPrintable(QStringLiteral("%1 shows %2 device pixels of \"%3\", %4 wide")
                                .arg(field)
                                .arg(ink)
                                .arg(part.second)
                                .arg(expected)));
    }
}

// Runs last: the layers it adds change the selection the other cases look at.
void HidpiWindowTest::layerTypeIconsAreSharp()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    m_window->addTextLayer(QStringLiteral("Caption"));
    m_window->addAdjustmentLayer();
    const QString suffix = ratio() > 1.0 ? QStringLiteral("@2x") : QString();
    // Wherever an icon file is opaque its row shows the file's pixel: an icon scaled up from fewer
    // pixels blurs or blocks its edges. Empty when every icon is so; the list lays out new rows late.
    const auto iconDifferences = [&]() -> QString {
        const QImage grab = list->viewport()->grab().toImage();
        QStringList found;
        int checked = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const Project::Layer::LayerType type =
                Project::Layer::layerTypeFromName(index.data(LayerTypeRole).toString());
            if (type != Project::Layer::Text && type != Project::Layer::Adjustment)
                continue;
            const QString name = type == Project::Layer::Text ? QStringLiteral("text-layer-normal")
                                                              : QStringLiteral("adjustment-layer-normal");
            ++checked;
            const QImage icon(QStringLiteral(":/images/icon/") + name + suffix + QStringLiteral(".png"));
            if (icon.isNull())
                return QStringLiteral("no file for ") + name + suffix;
            const QRect thumb = LayerItemDelegate::thumbnailRect(list->visualRect(index));
            const QSize logical = (QSizeF(icon.size()) / icon.devicePixelRatioF()).toSize();
            const QPoint origin(qRound((thumb.left() + int((thumb.width() - logical.width()) * 0.5)) * ratio()),
                                qRound((thumb.top() + int((thumb.height() - logical.height()) * 0.5)) * ratio()));
            int opaque = 0;
            int different = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb expected = icon.pixel(x, y);
                    if (qAlpha(expected) < 255)
                        continue;
                    ++opaque;
                    const QRgb actual = grab.pixel(origin + QPoint(x, y));
                    if (std::abs(qRed(actual) - qRed(expected)) > 8 ||
                        std::abs(qGreen(actual) - qGreen(expected)) > 8 ||
                        std::abs(qBlue(actual) - qBlue(expected)) > 8)
                        ++different;
                }
            }
            if (opaque == 0 || different > 0)
                found << QStringLiteral("%1: %2 of %3 opaque pixels differ").arg(name).arg(different).arg(opaque);
        }
        if (checked < 2)
            found << QStringLiteral("%1 text and adjustment rows shown").arg(checked);
        return found.join(QStringLiteral("; "));
    };
    QString differences;
    QTRY_VERIFY2((differences = iconDifferences()).isEmpty(), qPrintable(differences));
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    const QByteArray ratio = qgetenv(windowRatioVariable);
    if (ratio.isEmpty()) {
        // Ratio 1 first: the ratio-2 run compares with its figures.
        setenv(referenceFileVariable,
               (TestSupport::testRoot() + QStringLiteral("/ratio-1.txt")).toLocal8Bit().constData(), 1);
        const int first = runAtRatio(argv, "1");
        const int second = runAtRatio(argv, "2");
        return first != 0 ? first : second;
    }
    XvfbServer server;
    if (!server.start({ratio == "2" ? QStringLiteral("3840x2160x24") : QStringLiteral("1920x1080x24")}))
        return 1;
    qputenv("QT_SCALE_FACTOR", ratio);
    // As the program starts: Qt scales the window by the ratio and picks "@2x" images.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    ProgramTestApplication app(argc, argv);
    HidpiWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpiwindow.moc"
