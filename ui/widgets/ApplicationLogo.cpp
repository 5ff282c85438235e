#include "ui/widgets/ApplicationLogo.h"

#include "app/Settings.h"
#include "ui/shell/StyleHelper.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>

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
        scale = std::ceil(qApp ? qApp->devicePixelRatio() : 1.0);

    QPixmap result(StyleHelper::highDpiImagePath(QStringLiteral(":/logo.png"), scale, 4.0));
    App::Settings &settings = App::Settings::instance();
    if (settings.contains(QStringLiteral("home/logo"), App::User)) {
        const QString path = settings.value(QStringLiteral("home/logo"), App::User, QVariant()).toString();
        if (QFileInfo::exists(path)) {
            const QPixmap own(StyleHelper::highDpiImagePath(path, scale, 4.0));
            if (!own.isNull())
                result = own;
        }
    }
    return result;
}
