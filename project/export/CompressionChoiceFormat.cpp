/*
 * Adds one compression method to the state a format keeps. It is held as an int and looked up in
 * the subclass's enumeration: the setter checks it there, JSON carries it by enumerator name, and
 * the property map carries the plain number.
 */
#include "project/export/CompressionChoiceFormat.h"

#include "app/Log.h"
#include "project/JsonField.h"

#include <QJsonValue>

namespace Project {
namespace Export {

namespace {

const QString compressionChoiceKey = QStringLiteral("compressionFormat");

} // namespace

CompressionChoiceFormat::CompressionChoiceFormat(const QMetaEnum &methods, int defaultMethod, QObject *parent)
    : Format(parent)
    , m_methods(methods)
    , m_defaultMethod(defaultMethod)
    , m_method(defaultMethod)
{
}

void CompressionChoiceFormat::setCompressionMethod(int method)
{
    if (method == m_method)
        return;
    // valueToKey returns null for a number that is no enumerator; the old method then stays and no
    // signal goes out.
    if (!m_methods.valueToKey(method)) {
        LOG_WARNING("project_export") << QStringLiteral("Compression format") << method << QStringLiteral("refused");
        return;
    }
    m_method = method;
    emit stateChanged();
}

QJsonObject CompressionChoiceFormat::toJson() const
{
    QJsonObject object = Format::toJson();
    const char *key = m_methods.valueToKey(m_method);
    object.insert(compressionChoiceKey, key ? QString::fromLatin1(key) : QString());
    return object;
}

void CompressionChoiceFormat::fromJson(const QJsonObject &object)
{
    Format::fromJson(object);
    // Set directly, not through the setter, so this line emits no stateChanged.
    m_method = JsonField::enumeration(object, compressionChoiceKey, m_methods, m_defaultMethod);
}

QVariantMap CompressionChoiceFormat::properties() const
{
    QVariantMap map = Format::properties();
    map.insert(compressionChoiceKey, m_method);
    return map;
}

} // namespace Export
} // namespace Project
