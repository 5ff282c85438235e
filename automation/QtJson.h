#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

// The value model of the automation protocol: commands and replies are variant maps. Command
// methods are declared with the type name "QtJson::JsonObject", which the dispatcher compares.
namespace QtJson {

typedef QVariantMap JsonObject;

// Parses UTF-8 JSON text (any JSON value, scalars included) into variants: objects become
// maps, arrays lists, null an invalid value. A number written with a point is a double; one
// without becomes an int when it fits, else a qulonglong, or a qlonglong when negative; an
// integer beyond 64 bits, or a number with an exponent but no point, stays its text. Fails (ok
// false, invalid result) for malformed JSON, ill-formed UTF-8, a number beyond the double
// range or nesting deeper than 1024 levels.
QVariant parse(const QByteArray &json, bool *ok);

// Writes a variant as JSON text. Fails (ok false, empty result) for a value the protocol has
// no rendering for, such as an icon, a rectangle, NaN or an infinity.
QByteArray serialize(const QVariant &value, bool *ok);

} // namespace QtJson
