/*
 * Keeps the page layout for printing and carries it to and from JSON. Each setter stores a
 * differing value and then emits stateChanged, so listeners already read the new state. Loading
 * assigns the fields directly and emits nothing, and it replaces every field, so nothing of the
 * earlier layout survives it.
 */
#include "project/export/DestinationPrint.h"

#include "project/JsonField.h"

#include <QJsonValue>
#include <QMetaEnum>

namespace Project {
namespace Export {

DestinationPrint::DestinationPrint(QObject *parent)
    : Destination(parent)
{
}

// Returning early on an equal value, as the other setters do, means that a listener writing the
// same value back does not set off another round of signals.
void DestinationPrint::setPrinter(const QString &printer)
{
    if (printer == m_printer)
        return;
    m_printer = printer;
    emit stateChanged();
}

void DestinationPrint::setPageSize(const QString &pageSizeKey)
{
    if (pageSizeKey == m_pageSize)
        return;
    m_pageSize = pageSizeKey;
    emit stateChanged();
}

void DestinationPrint::setOrientation(int orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    emit stateChanged();
}

void DestinationPrint::setScaleAuto(bool scaleAuto)
{
    if (scaleAuto == m_scaleAuto)
        return;
    m_scaleAuto = scaleAuto;
    emit stateChanged();
}

// A factor, not a number of percent: 1.5 means 150 %. The comparison is exact, so even a tiny
// difference is stored and announced.
void DestinationPrint::setScalePercent(double scalePercent)
{
    if (scalePercent == m_scalePercent)
        return;
    m_scalePercent = scalePercent;
    emit stateChanged();
}

void DestinationPrint::setPositionAuto(bool positionAuto)
{
    if (positionAuto == m_positionAuto)
        return;
    m_positionAuto = positionAuto;
    emit stateChanged();
}

void DestinationPrint::setPosition(const QPointF &position)
{
    // Fuzzy: the dialog's spin boxes round-trip through millimetre conversions.
    if (position == m_position)
        return;
    m_position = position;
    emit stateChanged();
}

void DestinationPrint::setMarginMode(int marginMode)
{
    if (marginMode == m_marginMode)
        return;
    m_marginMode = marginMode;
    emit stateChanged();
}

// QMarginsF also compares fuzzily, so margins that differ only by rounding keep the stored value
// and emit nothing.
void DestinationPrint::setMargins(const QMarginsF &margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    emit stateChanged();
}

QJsonObject DestinationPrint::toJson() const
{
    QJsonObject object = Destination::toJson();
    object.insert(QStringLiteral("printer"), m_printer);
    object.insert(QStringLiteral("pageSize"), m_pageSize);
    // Written as a number, while the margin mode below goes by name; fromJson reads each in the
    // same form.
    object.insert(QStringLiteral("orientation"), m_orientation);
    object.insert(QStringLiteral("scaleAuto"), m_scaleAuto);
    object.insert(QStringLiteral("scalePercent"), m_scalePercent);
    object.insert(QStringLiteral("positionAuto"), m_positionAuto);
    object.insert(QStringLiteral("position"),
                  QJsonObject{{QStringLiteral("x"), m_position.x()}, {QStringLiteral("y"), m_position.y()}});
    // The mode is a plain int, so it may match no enumerator; valueToKey then returns null and an
    // empty text is written. A mode of 2 becomes "Custom".
    const char *marginKey = QMetaEnum::fromType<MarginMode>().valueToKey(m_marginMode);
    object.insert(QStringLiteral("marginMode"), marginKey ? QString::fromLatin1(marginKey) : QString());
    object.insert(QStringLiteral("margins"), QJsonObject{{QStringLiteral("left"), m_margins.left()},
                                                         {QStringLiteral("top"), m_margins.top()},
                                                         {QStringLiteral("right"), m_margins.right()},
                                                         {QStringLiteral("bottom"), m_margins.bottom()}});
    return object;
}

void DestinationPrint::fromJson(const QJsonObject &object)
{
    m_printer = object.value(QStringLiteral("printer")).toString();
    m_pageSize = object.value(QStringLiteral("pageSize")).toString();
    // toInt gives 0 for a missing key, for text and for a number with a fraction such as 1.5.
    m_orientation = object.value(QStringLiteral("orientation")).toInt();
    // A missing key gives false here and for positionAuto, although a new destination starts with
    // both true.
    m_scaleAuto = object.value(QStringLiteral("scaleAuto")).toBool();
    m_scalePercent = JsonField::number(object, QStringLiteral("scalePercent"), 0.0, 0.0, 100000.0);
    m_positionAuto = object.value(QStringLiteral("positionAuto")).toBool();
    // toObject turns a missing or mistyped "position" into an empty object, so both coordinates
    // are then read as absent keys; "margins" below works the same way.
    const QJsonObject position = object.value(QStringLiteral("position")).toObject();
    // In millimetres this is 10 km. It is passed with both signs, since positions and margins may
    // be negative.
    const double far = 1.0e7;
    m_position = QPointF(JsonField::number(position, QStringLiteral("x"), 0.0, -far, far),
                         JsonField::number(position, QStringLiteral("y"), 0.0, -far, far));
    m_marginMode = JsonField::enumeration<MarginMode>(object, QStringLiteral("marginMode"), Default);
    const QJsonObject margins = object.value(QStringLiteral("margins")).toObject();
    m_margins = QMarginsF(JsonField::number(margins, QStringLiteral("left"), 0.0, -far, far),
                          JsonField::number(margins, QStringLiteral("top"), 0.0, -far, far),
                          JsonField::number(margins, QStringLiteral("right"), 0.0, -far, far),
                          JsonField::number(margins, QStringLiteral("bottom"), 0.0, -far, far));
}

} // namespace Export
} // namespace Project
