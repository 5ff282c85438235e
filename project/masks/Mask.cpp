/*
 * Implements what the mask types share: common settings, JSON, properties maps, creation by type
 * and the clipboard body. The shared entry points handle the common fields and call a hook for the
 * rest: reset calls resetTypeValues, setProperties calls applyTypeProperties and fromJson calls
 * readTypeJson. Hooks write members silently, and the entry point signals after they return. The
 * clipboard operators work through Qt's property system instead, so a pasted value arrives through
 * the setter, with that setter's checks and signals.
 */
#include "project/masks/Mask.h"

#include "app/Constants.h"
#include "project/ClipboardValueReader.h"
#include "project/masks/AlphaMask.h"
#include "project/masks/AreaMask.h"
#include "project/masks/ColorMask.h"
#include "project/masks/EdgeMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/VectorMask.h"

#include <QDataStream>
#include <QJsonValue>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointF>
#include <QSignalBlocker>
#include <QSizeF>
#include <QVector>

#include <cmath>

namespace Project {
namespace Masks {

Mask::Mask(QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
{
    // Shows up through readablePropertyName: "mode" becomes "combination mode", while a property
    // without an entry is returned under its own name.
    m_readableNames.insert(QStringLiteral("mode"), QStringLiteral("combination mode"));
}

Mask::~Mask() = default;

// Empty in the base, so a type that does not override it ignores the call.
void Mask::invert()
{
}

void Mask::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit stateChanged();
}

void Mask::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit stateChanged();
    emit renderChanged();
}

void Mask::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit stateChanged();
    // Activity is part of the stored state and of the picture, so both general signals go out
    // before the one that carries the new value.
    emit renderChanged();
    emit activeToggled(m_active);
}

void Mask::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedChanged(m_selected);
}

void Mask::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit stateChanged();
}

// Restores active, mode and the type's own values; id, name, selection and expansion keep what
// they had. The inner scope ends the signal block before emitWholeStateChanged, whose signals
// would otherwise be swallowed.
void Mask::reset()
{
    {
        const QSignalBlocker blocker(this);
        m_active = true;
        m_mode = Union;
        resetTypeValues();
    }
    emitWholeStateChanged();
}

QVariantMap Mask::properties() const
{
    QVariantMap map;
    map.insert(QStringLiteral("active"), m_active);
    map.insert(QStringLiteral("mode"), QVariant::fromValue(m_mode));
    return map;
}

// Applies a map such as the one properties() returns. An absent "active" or "mode" leaves that
// member alone; how other absent keys behave is up to applyTypeProperties. Listeners get one round
// of signals at the end, even when no value changed.
void Mask::setProperties(const QVariantMap &properties)
{
    {
        const QSignalBlocker blocker(this);
        const auto active = properties.constFind(QStringLiteral("active"));
        if (active != properties.constEnd())
            m_active = active->toBool();
        const auto mode = properties.constFind(QStringLiteral("mode"));
        if (mode != properties.constEnd()) {
            // A map from properties() carries the enum itself and is taken as it is. Otherwise the
            // value is converted: 2 gives Intersect, the text "Subtract" fails toInt and is looked
            // up as a key to give 1, and 7 is out of range and gives Union.
            if (mode->userType() == qMetaTypeId<Mode>()) {
                m_mode = mode->value<Mode>();
            } else {
                // A number or a key converts; anything else combines as Union.
                bool ok = false;
                int value = mode->toInt(&ok);
                if (!ok && mode->userType() == QMetaType::QString)
                    value = QMetaEnum::fromType<Mode>().keyToValue(mode->toString().toLatin1().constData(), &ok);
                m_mode = (ok && value >= Union && value <= Intersect) ? Mode(value) : Union;
            }
        }
        applyTypeProperties(properties);
    }
    emitWholeStateChanged();
}

QJsonObject Mask::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("type"), typeName(type()));
    json.insert(QStringLiteral("id"), m_id.toString());
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("active"), m_active);
    json.insert(QStringLiteral("selected"), m_selected);
    // The mode is saved as its key, for example "Subtract", which fromJson looks up again;
    // renaming an enumerator would therefore change how saved projects read.
    json.insert(QStringLiteral("mode"), QString::fromLatin1(QMetaEnum::fromType<Mode>().valueToKey(m_mode)));
    json.insert(QStringLiteral("expanded"), m_expanded);
    return json;
}

// Replaces the id made by the constructor with the saved one; an id that is missing or does not
// parse becomes a null QUuid. Missing flags read as false, whatever the member initialisers say.
// The type's values are read before renderChanged goes out, so a listener that asks for renderInfo
// sees the whole loaded mask.
void Mask::fromJson(const QJsonObject &json)
{
    m_id = QUuid(json.value(QStringLiteral("id")).toString());
    m_name = json.value(QStringLiteral("name")).toString();
    m_active = json.value(QStringLiteral("active")).toBool();
    m_selected = json.value(QStringLiteral("selected")).toBool();
    m_expanded = json.value(QStringLiteral("expanded")).toBool();
    // A mode that names none of the three keys combines as Union, like a missing one.
    bool known = false;
    const QString modeKey = json.value(QStringLiteral("mode")).toString();
    const int mode = modeKey.isEmpty() ? -1 : QMetaEnum::fromType<Mode>().keyToValue(modeKey.toLatin1().constData(), &known);
    m_mode = known ? Mode(mode) : Union;

    readTypeJson(json);
    emit renderChanged();
}

void Mask::setDisplayFlag(bool displayFlag)
{
    if (displayFlag == m_displayFlag)
        return;
    m_displayFlag = displayFlag;
    // No stateChanged here, because the flag is in neither properties() nor toJson().
    emit renderChanged();
}

QString Mask::readablePropertyName(const QString &property) const
{
    return m_readableNames.value(property, property);
}

// Searches the name table backwards, by value. A number without an entry gives "Area", the same
// default typeFromName uses for an unknown name.
QString Mask::typeName(int type)
{
    for (auto it = maskKindNames.constBegin(); it != maskKindNames.constEnd(); ++it) {
        if (it.value() == type)
            return it.key();
    }
    return QStringLiteral("Area");
}

int Mask::typeFromName(const QString &name)
{
    // "Path" is accepted as another name for "Vector"; typeName does not produce it from this
    // alias.
    const QString key = name == QLatin1String("Path") ? QStringLiteral("Vector") : name;
    return maskKindNames.value(key, int(Type::Area));
}

Mask *Mask::create(int type, QObject *parent)
{
    switch (Type(type)) {
    case Type::Color:
        return new ColorMask(parent);
    case Type::Edge:
        return new EdgeMask(parent);
    case Type::Gradient:
        return new GradientMask(parent);
    case Type::Luminance:
        return new LuminanceMask(parent);
    case Type::Vector:
        return new VectorMask(parent);
    case Type::Area:
        return new AreaMask(parent);
    case Type::Alpha:
        return new AlphaMask(parent);
    }
    // Reached only by a number outside Type, such as 7, so callers with a raw number must expect
    // null.
    return nullptr;
}

// A name missing from the table still yields a mask, an AreaMask, since typeFromName falls back to
// Area.
Mask *Mask::createByTypeName(const QString &name, QObject *parent)
{
    return create(typeFromName(name), parent);
}

void Mask::addReadableName(const QString &property, const QString &readable)
{
    m_readableNames.insert(property, readable);
}

// Calls the virtual type(), so it belongs in the constructor of the concrete class. During a base
// constructor the override is not yet in place, and type() is pure virtual here. The name is
// written without a signal.
void Mask::setDefaultName()
{
    m_name = QStringLiteral("%1 Mask").arg(typeName(type()));
}

void Mask::emitWholeStateChanged()
{
    emit stateChanged();
    emit renderChanged();
    emit activeToggled(m_active);
}

double Mask::jsonNumber(const QJsonValue &value, double fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    return std::isfinite(number) ? number : fallback;
}

QJsonObject Mask::pointToJson(const QPointF &point)
{
    QJsonObject json;
    json.insert(QStringLiteral("x"), point.x());
    json.insert(QStringLiteral("y"), point.y());
    return json;
}

// A value that is not an object gives (0, 0), and a lone {"x": 3} gives (3, 0).
QPointF Mask::pointFromJson(const QJsonValue &value)
{
    const QJsonObject json = value.toObject();
    return QPointF(jsonNumber(json.value(QStringLiteral("x"))), jsonNumber(json.value(QStringLiteral("y"))));
}

// Non-finite numbers of a pasted body are refused because no setter expects them and they would
// reach the renderer unchecked.
static bool maskStreamValueFits(const QMetaProperty &property, const QVariant &value)
{
    switch (property.userType()) {
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    case QMetaType::QPointF: {
        const QPointF point = value.toPointF();
        return std::isfinite(point.x()) && std::isfinite(point.y());
    }
    case QMetaType::QSizeF: {
        const QSizeF size = value.toSizeF();
        return std::isfinite(size.width()) && std::isfinite(size.height());
    }
    default:
        return true;
    }
}

QDataStream &operator<<(QDataStream &stream, const Mask &mask)
{
    const QMetaObject *meta = mask.metaObject();
    // The two left out are objectName and name, which the loop skips. From Mask's own level that
    // leaves four entries: mode, active, selected and expanded. Skipping another property means
    // changing this number and the reader's bound as well.
    stream << qint32(meta->propertyCount() - 2);
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (name == QLatin1String("objectName") || name == QLatin1String("name"))
            continue;
        stream << name;
        if (name == QLatin1String("mode"))
            stream << QVariant(QString::fromLatin1(QMetaEnum::fromType<Mask::Mode>().valueToKey(mask.mode())));
        else
            stream << property.read(&mask);
    }
    return stream;
}

QDataStream &operator>>(QDataStream &stream, Mask &mask)
{
    const QMetaObject *meta = mask.metaObject();
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return stream;
    // Checked before the loop, so the number read from the stream cannot drive it past the class's
    // property count. Fewer entries are accepted, and the properties not named keep their values.
    if (count < 0 || count > meta->propertyCount() - 2) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    // Everything is read and checked before the first property is written, so a refused body
    // leaves the mask as it was.
    QVector<QPair<QMetaProperty, QVariant>> entries;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        stream >> name;
        if (stream.status() != QDataStream::Ok)
            return stream;
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0 || name == QLatin1String("objectName") || name == QLatin1String("name")) {
            stream.setStatus(QDataStream::ReadCorruptData);
            return stream;
        }
        // The mode travels as its key's text, every other value as its property's own type.
        const QMetaProperty property = meta->property(index);
        const bool isMode = name == QLatin1String("mode");
        QVariant value;
        if (!ClipboardValueReader(stream).read(isMode ? int(QMetaType::QString) : property.userType(), value))
            return stream;
        if (isMode) {
            bool known = false;
            const int mode = QMetaEnum::fromType<Mask::Mode>().keyToValue(value.toString().toLatin1().constData(), &known);
            if (!known) {
                stream.setStatus(QDataStream::ReadCorruptData);
                return stream;
            }
            // Back to the enum type, so that the write below hands the mode property a value of
            // its own type.
            value = QVariant::fromValue(Mask::Mode(mode));
        } else if (!maskStreamValueFits(property, value)) {
            stream.setStatus(QDataStream::ReadCorruptData);
            return stream;
        }
        entries.append(qMakePair(property, value));
    }

    // Writes in stream order through the setters, each of which may signal by itself, so listeners
    // can see the mask between two entries.
    for (const auto &entry : qAsConst(entries))
        entry.first.write(&mask, entry.second);
    return stream;
}

} // namespace Masks
} // namespace Project
