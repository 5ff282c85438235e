#pragma once

#include "project/Maskable.h"
#include "project/effects/EffectPropertyInfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QDataStream;

namespace Project {
namespace Effects {

// One effect applied to a layer: an instance of an effect plug-in with the values the user chose
// for the properties the plug-in's metadata declares, its state and its own masks.
class Effect : public QObject, public Maskable
{
    Q_OBJECT

public:
    // The effect's own mask display modes; a layer has one more.
    enum MaskDisplayMode { Apply = 0, Show = 1, Overlay = 2, DisableAll = 3 };
    Q_ENUM(MaskDisplayMode)

    // metadata is the plug-in's whole metadata object ("IID" and "MetaData").
    Effect(const QJsonObject &metadata, const QString &pluginKey, QObject *parent = nullptr);
    ~Effect() override;

    QUuid id() const { return m_id; }
    QString type() const { return m_type; }
    QString name() const { return m_name; }
    QString category() const { return m_category; }
    bool isAuto() const { return m_auto; }
    // Whether the effect, as it is set now, reads all of its input rather than only what lies within
    // its padding around each pixel: the metadata's "readsWholeLayer" is true, or maps properties to
    // the values with which it does so.
    bool readsWholeLayer() const;
    // Whether the effect, as it is set now, takes statistics of all of its input (a key colour found in
    // it) and applies what it found to each pixel: the metadata's "measuresWholeLayer" is true, or maps
    // properties to the values with which it does so.
    bool measuresWholeLayer() const;

    bool setValue(const QString &name, const QVariant &value);
    QVariant value(const QString &name) const;
    QVariantMap values() const;
    void setValues(const QVariantMap &values);
    QVariantMap defaultValues() const;
    bool hasChangedValues() const;
    QList<EffectPropertyInfo> properties() const { return m_properties; }
    EffectPropertyInfo propertyInfo(const QString &name) const;
    int indexOfProperty(const QString &name) const;
    bool hasProperty(const QString &name) const { return indexOfProperty(name) >= 0; }
    void setUiVisibility(const QString &name, bool visible);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    int renderFlags() const { return m_renderFlags; }
    void setRenderFlag(int bits, bool on);
    QString activeWatchProperty() const { return m_activeWatchProperty; }
    void setActiveWatchProperty(const QString &name);
    int uiKeyboardModifiers() const { return m_uiKeyboardModifiers; }
    bool hasHud() const { return m_hasHud; }
    EffectPropertyInfo hudProperty() const { return m_hudProperty; }
    bool hasPresets() const { return !m_presets.isEmpty(); }
    QVariantList presets() const { return m_presets; }
    MaskDisplayMode maskDisplayMode() const { return m_maskDisplayMode; }

    QString displayName() const override { return m_name; }
    Kind kind() const override { return Kind::Effect; }
    QList<MaskPtr> masks() const override { return m_masks; }
    bool hasMask(const QUuid &id) const override;
    void addMask(MaskPtr mask, int index) override;
    void addMasks(const QList<QPair<int, MaskPtr>> &masks) override;
    void removeMask(MaskPtr mask) override;
    void removeMasks(const QList<MaskPtr> &masks) override;
    void reorderMasks(const QList<MaskPtr> &masks) override;

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);

    // Parses the plug-in's "ui" array into the effect's property definitions; a malformed
    // element is skipped with a warning, doubtful settings are reported and kept.
    static void parsePropertyDefinitions(Effect *effect, const QJsonArray &ui);

signals:
    void activeToggled(bool isActive);
    void selectedToggled();
    void valueChanged(const QString &propertyName, const QVariant &newValue);
    void uiVisibilityChange(const QString &propertyName, bool isVisible);
    void maskAdded(MaskPtr mask, int index);
    void maskRemoved(MaskPtr mask);
    void masksChanged();
    void masksReordered();
    void stateChanged();
    void renderChanged();

private:
    // Whether a declaration of the metadata holds for the effect's values now.
    bool declaredForValues(const QJsonValue &declaration) const;
    void insertMask(MaskPtr mask, int index);
    void takeMask(MaskPtr mask);
    void setMaskDisplayModeValue(const QVariant &value);

    QUuid m_id;
    QString m_type;
    QString m_name;
    QString m_category;
    bool m_auto = false;
    // The metadata's declarations: true, or properties mapped to the values they hold for.
    QJsonValue m_readsWholeLayer;
    QJsonValue m_measuresWholeLayer;
    bool m_hasHud = false;
    EffectPropertyInfo m_hudProperty;
    QVariantList m_presets;
    QList<EffectPropertyInfo> m_properties;
    QString m_activeWatchProperty{QLatin1String("")};
    int m_uiKeyboardModifiers = 0;
    int m_renderFlags = 0;
    QList<MaskPtr> m_masks;
    bool m_active = true;
    bool m_selected = false;
    bool m_expanded = true;
    MaskDisplayMode m_maskDisplayMode = Apply;
};

// The effect body of clipboard and drag records, framed by the caller with the effect type. It
// carries the values, the on/off state and the masks, not the id or the selection and expansion
// flags. A body that is truncated, names a mask type the program lacks, holds an absurd mask count
// or an on/off state that is no bool is refused: the stream's status is set and the effect is left
// unchanged.
QDataStream &operator<<(QDataStream &stream, const Effect &effect);
QDataStream &operator>>(QDataStream &stream, Effect &effect);

} // namespace Effects
} // namespace Project

typedef Project::Effects::Effect *EffectPtr;
