/*
 * Keeps the message's UTF-8 bytes as a member, so the pointer from what() lives with the
 * exception.
 */
#include "project/CodedException.h"

namespace Project {

CodedException::CodedException(int code, const QString &message)
    : m_code(code)
    , m_message(message)
    , m_utf8(message.toUtf8())
{
}

CodedException::~CodedException() = default;

const char *CodedException::what() const noexcept
{
    return m_utf8.constData();
}

} // namespace Project
