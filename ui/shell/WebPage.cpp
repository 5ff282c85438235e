/*
 * Sets the restrictions once, at construction, on the page's own settings, so other pages keep
 * theirs.
 */
#include "ui/shell/WebPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineSettings>

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

bool WebPage::certificateError(const QWebEngineCertificateError &)
{
    // False means the error is not to be ignored.
    return false;
}
