#pragma once

#include <QWebEnginePage>

// The home sidebar's page: a local page that may reach neither other local files nor remote
// addresses, and that stops on every certificate error.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QObject *parent = nullptr);

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;
};
