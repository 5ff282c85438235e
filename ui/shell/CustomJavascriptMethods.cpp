/*
 * Passes a link to the desktop's URL handler once it parses, names a host and has the scheme http
 * or https in any letter case; anything else is logged and dropped.
 */
#include "ui/shell/CustomJavascriptMethods.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

void CustomJavascriptMethods::openInBrowser(const QString &urlString)
{
    const QUrl url(urlString, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "Refused to open a link that is not a web address:" << urlString;
        return;
    }
    QDesktopServices::openUrl(url);
}
