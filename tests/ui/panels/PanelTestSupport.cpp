/*
 * Support code that lets panel tests act on widgets and check the result. Both render functions
 * run a local RenderEngine, wait for its signal and pass the resulting bitmap through the same
 * conversion, so export and screen images can be compared pixel by pixel. The input helpers
 * deliver synthetic mouse, key, menu and drop events to widgets. Where an effect may come later,
 * they poll with a time limit and report failure through a null or false result.
 */
#include "tests/ui/panels/PanelTestSupport.h"

#include "project/Project.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "render/RenderResultTexture.h"
#include "render/SharedTextureReader.h"
#include "render/opencl/CLImage.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DoubleSlider.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <FreeImage.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest/QtTest>
#include <QSignalSpy>
#include <QUuid>

#include <cmath>

namespace {

// The sRGB curve: linear near black, a power above it. 0.002 gives 12.92 * 0.002 * 255 = 6.6, so
// 7; 0.5 takes the power branch and gives 188.
int encodeSrgb(float linear)
{
    const float v = qBound(0.0f, linear, 1.0f);
    const float encoded = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return int(std::lround(encoded * 255.0f));
}

// Rebuilds the value recursively, dropping the key "selected" from objects at any depth, whatever
// it holds; plain values come back unchanged.
QJsonValue withoutSelection(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &entry : value.toArray())
            array.append(withoutSelection(entry));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        object.remove(QStringLiteral("selected"));
        // Only values are replaced here, no keys are added or removed, so the iterator stays
        // valid.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withoutSelection(it.value());
        return object;
    }
    return value;
}

// Asks the style where it puts the handle, through an option filled in by hand because QSlider's
// own initStyleOption is protected.
QPoint sliderHandleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    // initFrom sets only the general widget state, so the horizontal flag is added here; the
    // helper suits horizontal sliders.
    option.state |= QStyle::State_Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    // sliderPosition is where the handle stands, which differs from value during a drag with
    // tracking off.
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// A linear 16-bit RGBA bitmap, bottom row first, as straight 8-bit sRGB with row 0 at the top.
QImage imageOfBitmap(FIBITMAP *bitmap)
{
    const int width = int(FreeImage_GetWidth(bitmap));
    const int height = int(FreeImage_GetHeight(bitmap));
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, height - 1 - y,
                           qRgba(encodeSrgb(row[x].red / 65535.0f), encodeSrgb(row[x].green / 65535.0f),
                                 encodeSrgb(row[x].blue / 65535.0f), int(std::lround(row[x].alpha / 257.0))));
        }
    }
    return image;
}

} // namespace

namespace PanelTest {

void prepareRendering()
{
    // The render functions read RenderResultPtr out of recorded signal arguments, which needs the
    // type known to Qt's meta-type system.
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

QImage renderProject(Project::Project *project)
{
    RenderEngine engine(project);
    // The spy is connected before the request, so that a result emitted during the request is
    // recorded too.
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, project);
    // The list is checked first because wait() returns only for a further signal; a result already
    // recorded would otherwise run into the timeout.
    if (exports.isEmpty() && !exports.wait(TestLimits::waitMs()))
        return QImage();
    const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
    if (!result || !result->bitmap())
        return QImage();
    const QImage image = imageOfBitmap(result->bitmap());
    // The image holds its own copy of the pixels, so the bitmap can be given up before returning.
    result->releaseBitmap();
    return image;
}

QImage renderProjectForScreen(Project::Project *project)
{
    RenderEngine engine(project);
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    if (screens.isEmpty() && !screens.wait(TestLimits::waitMs()))
        return QImage();
    const RenderResultPtr result = screens.takeFirst().at(0).value<RenderResultPtr>();
    // Held in a local pointer so that the texture outlives the read below.
    const std::shared_ptr<RenderResultTexture> texture = result ? result->texture() : nullptr;
    if (!texture)
        return QImage();
    SharedTextureReader reader;
    QString failure;
    const QByteArray texels = reader.read(texture->context(), texture->textureId(), texture->size(), &failure);
    FIBITMAP *bitmap = CLImage::halfTexelsToBitmap(texels, texture->size());
    if (!bitmap) {
        qWarning() << "the screen result's texture could not be read:" << failure;
        return QImage();
    }
    const QImage image = imageOfBitmap(bitmap);
    // This bitmap was made for this call and belongs to it, unlike the export's, which is released
    // through its result.
    FreeImage_Unload(bitmap);
    return image;
}

// Alpha is not compared. With tolerance 2, 100 and 102 match in a channel, 100 and 103 do not.
bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString writeImageFile(const QString &name, const QSize &size, const QColor &color)
{
    // RGB32 stores no alpha, so the colour is written opaque; the suffix of name decides the file
    // format.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

QJsonObject documentJson(const Project::Project &project)
{
    return withoutSelection(project.toJson()).toObject();
}

void dragSlider(DoubleSliderSpinBox *box, int dx)
{
    QSlider *slider = box->slider();
    // The press has to land on the handle, as one on the groove would not pick it up.
    const QPoint from = sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
    const int step = dx > 0 ? 1 : -1;
    // The end is one step past the target so that the target itself is visited: from 50 with dx -3
    // the moves go to 49, 48 and 47. With dx 0 there are none, just press and release.
    for (int x = from.x() + step; x != from.x() + dx + step; x += step) {
        const QPoint local(x, from.y());
        QMouseEvent move(QEvent::MouseMove, local, slider->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(from.x() + dx, from.y()));
}

void typeNumber(DoubleSpinBox *field, const QString &text)
{
    QLineEdit *edit = field->spinBox()->lineEdit();
    // On failure QVERIFY marks the test failed and leaves this function only; the caller carries
    // on.
    QVERIFY(TestSupport::clickToReplace(edit));
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Meant for menus shown without blocking: a handler that ran QMenu::exec() would hold sendEvent
// until the menu closed. Null when no menu comes up in time.
QMenu *openContextMenu(QWidget *widget, const QPoint &pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    QMenu *opened = nullptr;
    (void)TestLimits::waitFor([&opened] {
        opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return opened != nullptr;
    });
    return opened;
}

// Compares the whole text, including any mnemonic ampersand, and the first match decides. A null
// menu gives false, so the result of openContextMenu can be passed straight in.
bool clickMenuEntry(QMenu *menu, const QString &text)
{
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            if (!action->isEnabled())
                return false;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

void dropOn(QWidget *widget, const QString &mimeType, const QByteArray &data, const QPoint &pos, Qt::DropAction action)
{
    QMimeData mime;
    mime.setData(mimeType, data);
    // Without a drag in progress the proposed action follows the modifiers: Shift proposes a move.
    const Qt::KeyboardModifiers modifiers = action == Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    // The enter goes first, since its acceptance settles which widget receives the drop. Both
    // events are delivered synchronously, so the data on the stack lives long enough.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &drop);
}

void dragWithMouse(QWidget *source, const QPoint &pressAt, QWidget *target, const QPoint &dropAt)
{
    const QPoint dropGlobal = target->mapToGlobal(dropAt);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, pressAt);
    // Scheduled before the drag starts, because the sendEvent at the end does not return until the
    // drag is over; the timer fires inside the drag's event loop.
    QTimer::singleShot(100, target, [target, dropGlobal] {
        for (int step = 0; step <= 4; ++step) {
            // Approaches from below in steps of 10 pixels: 40, 30, 20, 10, then the drop point
            // itself.
            const QPoint global = dropGlobal + QPoint(0, (4 - step) * 10);
            QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            QTest::qWait(30);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(dropGlobal), dropGlobal, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    });
    // Beyond the start distance, so that the source takes the move for a drag and not for a click.
    const QPoint beyond = pressAt + QPoint(0, QApplication::startDragDistance() + 20);
    QMouseEvent start(QEvent::MouseMove, beyond, source->mapToGlobal(beyond), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &start);
}

QWidget *byQaid(QWidget *parent, const QString &qaid)
{
    const QList<QWidget *> children = parent->findChildren<QWidget *>();
    for (QWidget *child : children)
        if (child->property("qaid").toString() == qaid)
            return child;
    return nullptr;
}

ColorPicker *openColorPicker(ColorPickerWell *well)
{
    // The well's window must be active before the click, and the picker exposed and then active
    // before it is handed out, or typed keys could go elsewhere.
    if (!TestSupport::waitUntilActive(well->window()))
        return nullptr;
    QTest::mouseClick(well, Qt::LeftButton);
    ColorPicker *picker = well->picker();
    return TestLimits::waitForWindowExposed(picker) && TestSupport::waitUntilActive(picker) ? picker : nullptr;
}

bool typeHexColor(ColorPicker *picker, const QString &hex, int finishingKey)
{
    auto *field = picker->findChild<QLineEdit *>(QStringLiteral("input_hex"));
    QTest::mouseClick(field, Qt::LeftButton);
    if (!TestLimits::waitFor([field] { return field->hasFocus(); }))
        return false;
    // Selects the old text so that the typed hex replaces it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, hex);
    if (finishingKey)
        QTest::keyClick(field, Qt::Key(finishingKey));
    return true;
}

bool pickColor(ColorPickerWell *well, const QString &hex, int finishingKey)
{
    ColorPicker *picker = openColorPicker(well);
    if (!picker || !typeHexColor(picker, hex, finishingKey))
        return false;
    // With finishingKey 0 this click comes while the typed text is still unfinished.
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    return TestLimits::waitFor([picker] { return !picker->isVisible(); });
}

} // namespace PanelTest
