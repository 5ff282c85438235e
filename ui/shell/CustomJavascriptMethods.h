#pragma once

#include <QObject>
#include <QString>

// The object that the home sidebar page reaches through the web channel as "tljsapi".
class CustomJavascriptMethods : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    // Opens a web link in the user's browser. Only http and https links are opened: the page must
    // not be able to start programs or open local files through the system's URL handlers.
    void openInBrowser(const QString &urlString);
};
