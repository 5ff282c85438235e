/*
 * Holds the message as UTF-8 too, so the pointer from what() lives as long as the exception.
 */
#include "project/AssetException.h"

namespace Project {

AssetException::AssetException(int code, const QString &message)
    : m_code(code), m_message(message), m_utf8(message.toUtf8())
{
}

AssetException::~AssetException() = default;

const char *AssetException::what() const noexcept
{
    return m_utf8.constData();
}

}
