/*
 * Builds cursors from pictures in the program's resources and sets them as the application's
 * override cursor. Each picture is looked up by the name that belongs to its kind.
 */
#include "ui/dialogs/CursorUtilities.h"

#include "app/Log.h"
#include "ui/widgets/HighDpiPixmap.h"

#include <QGuiApplication>

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void cursorUtilitiesInitResources()
{
    Q_INIT_RESOURCE(cursors);
}

namespace CursorUtilities {

namespace {

const char *cursorUtilitiesImageName(CursorType kind)
{
    switch (kind) {
    case MaskAddPoint:
        return "mask-add-point";
    case MaskBendPath:
        return "mask-bend-path";
    case MaskBreakPath:
        return "mask-break-path";
    case MaskCompletePath:
        return "mask-complete-path";
    case MaskMovePoint:
        return "mask-move-point";
    case MaskSelectPoint:
        return "mask-select-point";
    case TransformRotate:
        return "transform-rotate";
    }
    return "";
}

} // namespace

QCursor cursor(CursorType kind)
{
    cursorUtilitiesInitResources();
    const QString name = QStringLiteral(":/images/cursors/%1.png").arg(QLatin1String(cursorUtilitiesImageName(kind)));
    // Without an application object there is no screen scale to ask for, so 1.0 is used.
    const QPixmap picture = highDpiPixmap(name, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    if (kind == TransformRotate) {
        // The hot spot is counted in logical pixels: a picture 64 pixels wide at ratio 2 measures
        // 32, so its middle is 16.
        const QSize size = logicalSize(picture);
        return QCursor(picture, size.width() / 2, size.height() / 2);
    }
    return QCursor(picture, 1, 1);
}

void setOverrideCursor(CursorType kind)
{
    LOG_INFO("ui_cursor-utils") << QStringLiteral("CursorUtilities::setOverrideCursor()") << int(kind);
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor(kind));
    else
        QGuiApplication::setOverrideCursor(cursor(kind));
}

void resetOverrideCursor()
{
    LOG_INFO("ui_cursor-utils") << QStringLiteral("CursorUtilities::resetOverrideCursor()");
    QGuiApplication::restoreOverrideCursor();
}

} // namespace CursorUtilities
