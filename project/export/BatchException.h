#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Project {
namespace Export {

// Why a batch could not start. Codes: 1 no project, 2 no layers, 3 no outputs, 4 nothing to
// export, 5 no usable output folder.
class BatchException : public std::exception
{
public:
    BatchException(int code, const QString &message);
    ~BatchException() override;

    const char *what() const noexcept override;
    virtual int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace Export
} // namespace Project
