#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

// The value model of the automation protocol: commands and replies are variant maps. Command
// methods are declared with the type name "QtJson::JsonObject", which the dispatcher compares.
namespace QtJson {

typedef QVariantMap JsonObject;

// Parses UTF-8 JSON text into variants: objects become maps, arrays lists, null an invalid
// value; a number without a fraction becomes an int when it fits, else a qlonglong.
QVariant parse(const QByteArray &json, bool *ok);

// Writes a variant as JSON text. Fails (ok false, empty result) for a value the protocol has
// no rendering for, such as an icon, a rectangle, NaN or an infinity.
QByteArray serialize(const QVariant &value, bool *ok);

} // namespace QtJson
