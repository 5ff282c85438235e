#include "ui/widgets/ApplicationLogo.h"

#include "app/Settings.h"
#include "ui/widgets/HighDpiPixmap.h"

#include <QFileInfo>
#include <QGuiApplication>

// Resources compiled into a static library are only linked when something refers to them; the
// built-in logo is one of the main window's.
static void applicationLogoInitResources()
{
    Q_INIT_RESOURCE(mainwindow);
}

QPixmap applicationLogo(double scale)
{
    static const bool registered = (applicationLogoInitResources(), true);
    Q_UNUSED(registered)
    if (scale <= 0.0)
        scale = qApp ? qApp->devicePixelRatio() : 1.0;

    QPixmap result = highDpiPixmap(QStringLiteral(":/logo.png"), scale, 4.0);
    App::Settings &settings = App::Settings::instance();
    if (settings.contains(QStringLiteral("home/logo"), App::User)) {
        const QString path = settings.value(QStringLiteral("home/logo"), App::User, QVariant()).toString();
        if (QFileInfo::exists(path)) {
            const QPixmap own = highDpiPixmap(path, scale, 4.0);
            if (!own.isNull())
                result = own;
        }
    }
    return result;
}
