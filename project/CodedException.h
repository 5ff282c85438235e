#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Project {

// An error that carries a number callers branch on and a message meant for the user.
class CodedException : public std::exception
{
public:
    CodedException(int code, const QString &message);
    ~CodedException() override;

    const char *what() const noexcept override;
    virtual int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace Project
