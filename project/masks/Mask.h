#pragma once

#include "project/masks/MaskRenderInfo.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

class QDataStream;
class QJsonValue;

namespace Project {
namespace Masks {

// The base of every mask a layer or an effect carries. Settings are Qt properties so undo
// commands, the clipboard and the panels reach them by name.
class Mask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY stateChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY stateChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY stateChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY stateChanged)

public:
    enum Mode { Union = 0, Subtract = 1, Intersect = 2 };
    Q_ENUM(Mode)

    enum class Type { Color = 0, Edge = 1, Gradient = 2, Luminance = 3, Vector = 4, Area = 5, Alpha = 6 };
    Q_ENUM(Type)

    explicit Mask(QObject *parent = nullptr);
    ~Mask() override;

    virtual int type() const = 0;
    virtual void invert();
    virtual bool inverted() const = 0;
    virtual void reset();
    virtual QVariantMap properties() const;
    virtual void setProperties(const QVariantMap &properties);
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &json);
    virtual MaskRenderInfo renderInfo(float width, float height) const = 0;

    QUuid id() const { return m_id; }

    QString name() const { return m_name; }
    void setName(const QString &name);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool displayFlag() const { return m_displayFlag; }
    // Set while a colour is picked for the mask: renders leave the mask out (an effect's masks
    // leave the effect out), so the pick sees the picture beneath. Never saved.
    void setDisplayFlag(bool displayFlag);

    QString readablePropertyName(const QString &property) const;

    static QString typeName(int type);
    static int typeFromName(const QString &name);
    static Mask *create(int type, QObject *parent);
    static Mask *createByTypeName(const QString &name, QObject *parent);

signals:
    void activeToggled(bool isActive);
    void selectedChanged(bool newState);
    void stateChanged();
    void renderChanged();

protected:
    // The type's own reset values, written without signals.
    virtual void resetTypeValues() = 0;
    // The type's entries of a properties map, applied without clamping or signals.
    virtual void applyTypeProperties(const QVariantMap &properties) = 0;
    // The type's own JSON keys, read without clamping or signals.
    virtual void readTypeJson(const QJsonObject &json) = 0;

    // Stores a setting the rendered mask depends on; renderers hear of it only when it changed.
    template <typename Value>
    void changeRenderSetting(Value &setting, const Value &value)
    {
        if (setting == value)
            return;
        setting = value;
        emit renderChanged();
    }

    void addReadableName(const QString &property, const QString &readable);
    void setDefaultName();
    void emitWholeStateChanged();

    // Project files are outside input: a number that is missing, of another JSON type or not
    // finite reads as the fallback.
    static double jsonNumber(const QJsonValue &value, double fallback = 0.0);
    static QJsonObject pointToJson(const QPointF &point);
    static QPointF pointFromJson(const QJsonValue &value);

private:
    QMap<QString, QString> m_readableNames;
    QUuid m_id;
    QString m_name;
    Mode m_mode = Union;
    bool m_active = true;
    bool m_selected = false;
    bool m_expanded = true;
    bool m_displayFlag = false;
};

// Clipboard body of a mask, framed by the caller with the mask's type name. A body that is
// truncated, names a property the mask's class does not have, carries more entries than the class
// has properties or a value that does not fit its property is refused: the stream's status is set
// and the mask is left unchanged.
QDataStream &operator<<(QDataStream &stream, const Mask &mask);
QDataStream &operator>>(QDataStream &stream, Mask &mask);

} // namespace Masks
} // namespace Project

typedef Project::Masks::Mask *MaskPtr;
