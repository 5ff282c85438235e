/*
 * Opens the main window with one gradient photo layer and measures what it draws in device pixels,
 * in a run at ratio 1 and another at ratio 2. runHidpiWindowSuite passes the shared paths through
 * the environment, where initTestCase and compareWithRatio1 read them. Sizes appended to a text
 * file at ratio 1 are what the ratio-2 run is checked against, so the order of the runs matters.
 * The helpers for solid layers, text layers and the picker wait until these show and give null
 * when they do not. The text measurements rest on inkAt, which tells ink from a flat background,
 * and on inkExtent, which finds its bounds.
 */
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "project/Project.h"
#include "project/TextLayerItem.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/LayerItemAdd.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectFactory.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/panels/ContentTextList.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/TransformControls.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/SpinBoxFrame.h"

#include <QAbstractSpinBox>
#include <QCursor>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>
#include <QtMath>

#include <cstdlib>
#include <functional>
#include <memory>


namespace {

// The environment carries both values because each ratio runs in a process of its own, which
// shares no variables with the one that sets them.
const char *const referenceFileVariable = "BRELVO_TEST_WINDOW_REFERENCE";
const char *const programCacheVariable = "BRELVO_TEST_WINDOW_PROGRAM_CACHE";

// A photo whose red rises by one step in every column: a thumbnail drawn at device resolution
// shows a new red in each device column, one scaled up from fewer pixels repeats them.
QString writeGradientPhoto()
{
    QImage photo(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        // Dividing by the width less one lets the last column reach full red: 0 at x = 0, 127 at x
        // = 300 and 255 at x = 599.
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / (photo.width() - 1), 90, 160));
    }
    const QString path = TestSupport::testRoot() + QStringLiteral("/photo.png");
    // An empty path tells initTestCase that the photo could not be written.
    return photo.save(path) ? path : QString();
}

} // namespace

void HidpiWindowFixture::initTestCase()
{
    const QString programCache = qEnvironmentVariable(programCacheVariable);
    // Without the variable the environment's own choice of cache stays as it is.
    if (!programCache.isEmpty())
        CLTestEnvironment::useProgramCache(programCache);
    m_window = std::make_unique<MainWindow>();
    // The size is in logical pixels, so at ratio 2 the window covers 3840x2160 device pixels.
    m_window->setGeometry(0, 0, 1920, 1080);
    m_window->show();
    QVERIFY(TestLimits::waitForWindowExposed(m_window.get()));
    // compareWithRatio1 picks between noting and checking by the window's ratio. A window at
    // another ratio than its desktop's would take the wrong branch.
    QCOMPARE(ratio(), qreal(TestDesktops::ratio()));
    const QString photo = writeGradientPhoto();
    QVERIFY(!photo.isEmpty());
    QVERIFY(m_window->openImage(photo));
    // Showing the new layer's panels holds the window's painting back for a moment: grabs before it
    // paints again would show nothing of them.
    BRELVO_TRY_VERIFY(m_window->updatesEnabled());
}

void HidpiWindowFixture::cleanupTestCase()
{
    // Ends the window at the close of the suite, while the application still runs, rather than
    // leaving it to the fixture's destructor.
    m_window.reset();
}

// A failed check returns from this function only: the calling test function goes on unless it
// looks at QTest::currentTestFailed itself.
void HidpiWindowFixture::compareWithRatio1(const QString &what, int deviceSize)
{
    QFile file(QString::fromLocal8Bit(qgetenv(referenceFileVariable)));
    if (ratio() == 1.0) {
        // Appending keeps the figures of earlier calls, as the file is opened anew for each size.
        QVERIFY(file.open(QIODevice::Append | QIODevice::Text));
        // The name must hold no space: the reader splits the line at spaces and takes only lines
        // of exactly two fields, so "tab height 24" would never be found.
        file.write(QStringLiteral("%1 %2\n").arg(what).arg(deviceSize).toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "the ratio-1 run left no measurements");
    int reference = -1;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
        // The last matching line wins when a name was noted more than once.
        if (fields.size() == 2 && fields.first() == what)
            reference = fields.last().toInt();
    }
    // The reference is still -1 when no line matched, and a noted size of 0 or less is refused
    // too, since doubling it would check nothing.
    QVERIFY2(reference > 0, qPrintable(what + QStringLiteral(" was not measured at ratio 1")));
    QVERIFY2(
        std::abs(deviceSize - 2 * reference) <= 2,
        qPrintable(
            QStringLiteral("%1: %2 device pixels at ratio 2, %3 at ratio 1").arg(what).arg(deviceSize).arg(reference)));
}

EffectItem *HidpiWindowFixture::addEffect(const QString &effectId)
{
    Project::Project *project = this->project();
    Project::Effects::Effect *effect = EffectFactory::instance().create(effectId);
    if (!project || project->layers().isEmpty() || !effect)
        return nullptr;
    // Pushing runs the command's redo at once and hands the command to the stack, so the panel is
    // searched right after it without waiting.
    project->undoStack()->push(new Project::Commands::EffectAdd(project->layers().first(), effect, 0));
    auto *panel = m_window->findChild<QWidget *>(QStringLiteral("effectsWidget"));
    if (!panel)
        return nullptr;
    for (EffectItem *row : panel->findChildren<EffectItem *>()) {
        // Compared by the effect object rather than its id, so a second effect of the same kind
        // gives its own row.
        if (row->effect() == effect)
            return row;
    }
    return nullptr;
}

ColorPickerWell *HidpiWindowFixture::solidLayerColorWell()
{
    // Looked up before the layer is added, so a missing panel or well leaves the project
    // unchanged.
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    auto *well = panel ? panel->findChild<ColorPickerWell *>() : nullptr;
    if (!well)
        return nullptr;
    m_window->addSolidLayer();
    // On a timeout the result is null but the solid layer stays in the project.
    return TestLimits::waitFor([well] { return well->isVisible(); }) ? well : nullptr;
}

ColorPicker *HidpiWindowFixture::clickToOpenPicker(ColorPickerWell *well)
{
    // A picker closed a moment ago is the active window until the window system has taken the focus
    // from it: opened again before that, the late news of its closing would close it again.
    if (!TestLimits::waitFor([well] {
            // A picker never shown has no window handle yet, so there is no earlier showing to
            // wait for.
            const QWindow *shown = well->picker()->windowHandle();
            return !shown || QGuiApplication::focusWindow() != shown;
        }))
        return nullptr;
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    ColorPicker *picker = well->picker();
    if (!TestLimits::waitForWindowExposed(picker))
        return nullptr;
    // As the click leaves it, the picker is the active window, whose fields take the keys. The
    // window system may still be taking the focus from its last showing: asked again until it holds.
    const bool active = TestLimits::waitFor([picker] {
        if (QApplication::activeWindow() != picker)
            picker->activateWindow();
        // Read again after the request, because activation may arrive only later. Until then the
        // wait goes round once more.
        return QApplication::activeWindow() == picker;
    });
    // The picker may have closed again during the wait, so its visibility is checked last.
    return active && picker->isVisible() ? picker : nullptr;
}

ContentTextList *HidpiWindowFixture::textListOfNewLayer(const QStringList &texts)
{
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    if (!content || texts.isEmpty())
        return nullptr;
    m_window->addTextLayer(texts.first());
    // The row of the first text has to exist before its item can lead to the new layer below.
    if (!TestLimits::waitFor([content] { return content->textList() && content->textList()->count() == 1; }))
        return nullptr;
    auto *layer = static_cast<ContentTextItem *>(content->textList()->widgetAt(0))->item()->owner();
    // Every further text is an undo step of its own. With a single text, mid(1) is empty and
    // nothing is pushed.
    for (const QString &text : texts.mid(1))
        project()->undoStack()->push(new Project::Commands::LayerItemAdd(layer, new Project::TextLayerItem(text, layer)));
    const auto shown = [content, &texts] {
        // The list is fetched afresh at each poll, so no pointer from before the additions is
        // relied on. While its updates are off, a grab could miss the rows, so that counts as not
        // shown.
        ContentTextList *list = content->textList();
        if (!list || list->count() != texts.size() || !list->updatesEnabled())
            return false;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->widgetAt(i)->isVisible())
                return false;
        }
        return true;
    };
    return TestLimits::waitFor(shown) ? content->textList() : nullptr;
}

void HidpiWindowFixture::clickInWindow(QWidget *widget)
{
    // The pointer goes there too: where it rests decides which widget the window system tells it entered,
    // as a menu closes, and the canvas takes the keyboard when entered.
    const QPoint centre = widget->rect().center();
    QCursor::setPos(widget->mapToGlobal(centre));
    (void)TestLimits::waitFor([widget, centre] { return widget->mapFromGlobal(QCursor::pos()) == centre; });
    // The event goes to the native window in the window's coordinates, leaving Qt to find the
    // receiver, whereas a click sent to the widget itself would pass by an open menu.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(m_window.get(), centre));
}

bool HidpiWindowFixture::addPhotoVariation()
{
    const QString first = TestSupport::testRoot() + QStringLiteral("/photo.png");
    const QString second = TestSupport::testRoot() + QStringLiteral("/photo-variation.png");
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    // QFile::copy refuses to overwrite, so a copy left by an earlier call is used again instead of
    // counting as a failure.
    if (!content || !(QFile::exists(second) || QFile::copy(first, second)))
        return false;
    content->addImageFiles({second});
    return true;
}

// One channel differing by more than 40 is enough: on a background of (50, 50, 50), (91, 50, 50)
// is ink and (90, 90, 90) is not. The caller keeps x and y inside the image.
bool HidpiWindowFixture::inkAt(const QImage &image, int x, int y, const QColor &background)
{
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - background.red()) > 40 || std::abs(pixel.green() - background.green()) > 40 ||
           std::abs(pixel.blue() - background.blue()) > 40;
}

// Positions count from the area's own edge, not the image's: ink in image columns 5 to 9 of an
// area starting at column 2 gives (3, 7).
QPair<int, int> HidpiWindowFixture::inkExtent(const QImage &image, const QRect &area, const QColor &background, Qt::Orientation orientation)
{
    int first = -1;
    int last = -1;
    const bool horizontal = orientation == Qt::Horizontal;
    const int lines = horizontal ? area.width() : area.height();
    const int along = horizontal ? area.height() : area.width();
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < along; ++j) {
            // i numbers the columns or rows being looked for, and j walks along each of them, so
            // the two swap places with the orientation.
            const int x = area.left() + (horizontal ? i : j);
            const int y = area.top() + (horizontal ? j : i);
            if (inkAt(image, x, y, background)) {
                if (first < 0)
                    first = i;
                last = i;
                // One ink pixel settles the line, so the rest of it is skipped.
                break;
            }
        }
    }
    return {first, last};
}

QPair<int, int> HidpiWindowFixture::inkOfWholeText(const QString &text, const QFont &font, qreal ratio,
                                                   const QColor &pen, const QColor &background)
{
    const QFontMetricsF metrics(font);
    // A line height of room on either side keeps strokes that reach beyond the text's advance on
    // the canvas.
    const int margin = qCeil(metrics.height());
    QImage canvas(
        QSize(qCeil((metrics.horizontalAdvance(text) + 2 * margin) * ratio), qCeil(3 * metrics.height() * ratio)),
        QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that it draws in logical coordinates and the text comes
    // out at device resolution.
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(background);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(pen);
        // The point is the baseline: one line height plus the ascent puts the text in the middle
        // of the three heights.
        painter.drawText(QPointF(margin, metrics.height() + metrics.ascent()), text);
    }
    const QPair<int, int> columns = inkExtent(canvas, canvas.rect(), background, Qt::Horizontal);
    // With a margin of 18 at ratio 2 the text starts at column 36, so ink in columns 38 to 97
    // gives (2, 61). A stroke reaching left of the start gives a negative first column.
    const int start = qRound(margin * ratio);
    return columns.first < 0 ? columns : qMakePair(columns.first - start, columns.second - start);
}

QColor HidpiWindowFixture::strongestInk(const QImage &image, const QRect &area, const QColor &background)
{
    QColor strongest = background;
    int strongestDifference = 0;
    // Clipped to the image, so an area reaching past its edges reads no pixel outside it.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int difference = std::abs(pixel.red() - background.red()) +
                                   std::abs(pixel.green() - background.green()) +
                                   std::abs(pixel.blue() - background.blue());
            // Edge pixels of smoothed text blend with the background, so the largest summed
            // difference is nearest to the pen. On a tie the first pixel found stays, and an area
            // of plain background gives back the background.
            if (difference > strongestDifference) {
                strongestDifference = difference;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

QStringList HidpiWindowFixture::numberFieldPartsCutOff(SpinBoxFrame *frame, QAbstractSpinBox *box, qreal ratio)
{
    QList<QPair<QWidget *, QString>> parts{{box, box->findChild<QLineEdit *>()->text()}};
    // Only direct children count, which keeps out labels nested deeper in the frame.
    for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            parts.append({label, label->text()});
    }
    QStringList cutOff;
    for (const auto &part : parts) {
        const QImage grab = part.first->grab().toImage();
        // Within the part's contents, whose text may reach their edges, below and above the lines of
        // its frame.
        const QRect contents = toDevice(part.first->contentsRect(), ratio);
        // The grab is in device pixels, so two rows are left out at the top and at the bottom
        // whatever the ratio. The first pixel inside then serves as background and must hold no
        // ink.
        const QRect inner(contents.left(), 2, contents.width(), grab.height() - 4);
        const QColor background = grab.pixelColor(inner.topLeft());
        const QPair<int, int> columns = inkExtent(grab, inner, background, Qt::Horizontal);
        // Both ends count: ink from column 3 to 12 is 10 wide.
        const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
        // Drawn with the pen colour found in the grab, since a fainter or stronger one would move
        // the ink threshold at the strokes' edges and change the width.
        const QPair<int, int> whole =
            inkOfWholeText(part.second, part.first->font(), ratio, strongestInk(grab, inner, background), background);
        const int expected = whole.second - whole.first + 1;
        // One logical pixel may be missing: at ratio 2, a text 60 wide passes with 58 and is
        // listed with 57.
        if (ink < expected - qRound(ratio))
            cutOff << QStringLiteral("\"%1\": %2 of %3").arg(part.second).arg(ink).arg(expected);
    }
    return cutOff;
}

int HidpiWindowFixture::textInkHeight(QWidget *field)
{
    const QImage grab = field->grab().toImage();
    // Leaves out two device pixels on each side, so that the field's border is not taken for ink.
    const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
    const QPair<int, int> rows = inkExtent(grab, inner, grab.pixelColor(inner.topLeft()), Qt::Vertical);
    return rows.first < 0 ? 0 : rows.second - rows.first + 1;
}

// The two runs are counted apart, so a column wholly in the colour gives the full image height for
// both. Each channel may be off by up to 8.
QPair<int, int> HidpiWindowFixture::edgeRuns(const QImage &image, int x, const QColor &color)
{
    const auto near = [&](int y) {
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - color.red()) <= 8 && std::abs(pixel.green() - color.green()) <= 8 &&
               std::abs(pixel.blue() - color.blue()) <= 8;
    };
    int top = 0;
    while (top < image.height() && near(top))
        ++top;
    int bottom = 0;
    while (bottom < image.height() && near(image.height() - 1 - bottom))
        ++bottom;
    return {top, bottom};
}

QImage HidpiWindowFixture::shownInWindow(QWidget *widget, const QMargins &around)
{
    QWidget *window = widget->window();
    // Grabbing the window rather than the widget brings in clipping by parents and whatever lies
    // over it. The margins widen the area in logical pixels.
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()) + around).toImage();
}

QRect HidpiWindowFixture::toDevice(const QRect &logical, qreal ratio)
{
    // The width is scaled rather than the right edge, which QRect counts inclusively: left 3 and
    // width 10 become 6 and 20 at ratio 2, ending at 25, while doubling the right edge 12 would
    // give 24.
    return QRect(qRound(logical.left() * ratio), qRound(logical.top() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

bool HidpiWindowFixture::clearlyDifferent(const QColor &one, const QColor &other)
{
    // The same limit as in inkAt: the two have to change together.
    return std::abs(one.red() - other.red()) > 40 || std::abs(one.green() - other.green()) > 40 ||
           std::abs(one.blue() - other.blue()) > 40;
}

QRect HidpiWindowFixture::areaInWindow(const QWidget *widget)
{
    // In logical pixels: pass it through toDevice before using it on a grab.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString HidpiWindowFixture::describeArea(const QRect &area)
{
    // The right end is the last column inside: left 10 and width 20 read "x 10 to 29".
    return QStringLiteral("x %1 to %2").arg(area.left()).arg(area.right());
}

int runHidpiWindowSuite(int argc, char *argv[], const std::function<int(int, char **)> &runSuite)
{
    // Set only by the process that starts the runs, before it starts them, so that both find the
    // same paths.
    if (!TestDesktops::onOneDesktop()) {
        // Ratio 1 first: the ratio-2 run compares with its figures.
        setenv(referenceFileVariable,
               (TestSupport::testRoot() + QStringLiteral("/ratio-1.txt")).toLocal8Bit().constData(), 1);
        // Both runs take the render passes' and the effects' programs that the render tests build, rather than
        // building every one again in each run of each suite: building them is no subject of these suites.
        setenv(programCacheVariable, CLTestEnvironment::sharedProgramCache().toLocal8Bit().constData(), 1);
    }
    return TestDesktops::run(argc, argv, {QStringLiteral("none-1"), QStringLiteral("none-2")},
                             [&](int runArgc, char **runArgv) {
                                 // As the program starts: Qt scales the window by the ratio and picks "@2x"
                                 // images.
                                 QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
                                 // Qt takes this attribute into account only when it is set before
                                 // the application object is made.
                                 QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
                                 ProgramTestApplication app(runArgc, runArgv);
                                 return runSuite(runArgc, runArgv);
                             });
}
