/*
 * Keeps the message's UTF-8 bytes in the exception, so the pointer what() returns stays valid
 * while the exception lives.
 */
#include "project/export/BatchException.h"

namespace Project {
namespace Export {

BatchException::BatchException(int code, const QString &message)
    : m_code(code)
    , m_message(message)
    , m_utf8(message.toUtf8())
{
}

BatchException::~BatchException() = default;

const char *BatchException::what() const noexcept
{
    return m_utf8.constData();
}

} // namespace Export
} // namespace Project
