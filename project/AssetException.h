#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Project {

// Thrown when an image file cannot be typed or read.
class AssetException : public std::exception
{
public:
    enum Code { NotReadable = 2, NotSupported = 3 };

    AssetException(int code, const QString &message);
    ~AssetException() override;

    const char *what() const noexcept override;
    virtual int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

}
