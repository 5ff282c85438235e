/*
 * Gives destinations the JSON they share: the type, written as its enumerator's name ("Local" or
 * "Print"), to which subclasses add their keys.
 */
#include "project/export/Destination.h"

#include <QMetaEnum>

namespace Project {
namespace Export {

Destination::Destination(QObject *parent)
    : QObject(parent)
{
}

QString Destination::typeKey(Type type)
{
    return QString::fromLatin1(QMetaEnum::fromType<Type>().valueToKey(type));
}

QJsonObject Destination::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), typeKey(type()));
    return object;
}

} // namespace Export
} // namespace Project
