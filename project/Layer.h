#pragma once

#include "project/Maskable.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector2D>

#include <functional>
#include <memory>

class QDebug;
class QJsonObject;

namespace Project {
class AssetManager;
class Project;
namespace Effects {
class Effect;
}
}

typedef Project::Effects::Effect *EffectPtr;

namespace Project {

// The base of every layer: identity, placement, compositing, user flags, and the ordered effect
// and mask lists. Every property is reachable by name for undo commands, the clipboard and panels.
class Layer : public QObject, public Maskable
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QPointF anchor READ anchor WRITE setAnchor NOTIFY stateChanged)
    Q_PROPERTY(OriginPoint originPoint READ originPoint WRITE setOriginPoint NOTIFY stateChanged)
    Q_PROPERTY(QVector2D translate READ translate WRITE setTranslate NOTIFY stateChanged)
    Q_PROPERTY(QVector2D scale READ scale WRITE setScale NOTIFY stateChanged)
    Q_PROPERTY(bool scaleLocked READ scaleLocked WRITE setScaleLocked NOTIFY stateChanged)
    Q_PROPERTY(float rotation READ rotation WRITE setRotation NOTIFY stateChanged)
    Q_PROPERTY(FlipModes flips READ flips WRITE setFlips NOTIFY stateChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY stateChanged)
    Q_PROPERTY(BlendMode blendMode READ blendMode WRITE setBlendMode NOTIFY stateChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY stateChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY stateChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY stateChanged)
    Q_PROPERTY(MaskDisplayMode maskDisplayMode READ maskDisplayMode WRITE setMaskDisplayMode NOTIFY stateChanged)
    Q_PROPERTY(EffectsDisplayMode effectsDisplayMode READ effectsDisplayMode WRITE setEffectsDisplayMode NOTIFY stateChanged)

public:
    // Column = value mod 3, row = value div 3.
    enum OriginPoint {
        TopLeft = 0,
        TopCenter = 1,
        TopRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        BottomLeft = 6,
        BottomCenter = 7,
        BottomRight = 8,
    };
    Q_ENUM(OriginPoint)

    enum BlendMode {
        BlendMode_Normal = 0,
        BlendMode_Dissolve = 1,
        BlendMode_Subtract = 2,
        BlendMode_Darken = 3,
        BlendMode_Multiply = 4,
        BlendMode_ColorBurn = 5,
        BlendMode_Add = 6,
        BlendMode_Lighten = 7,
        BlendMode_Screen = 8,
        BlendMode_ColorDodge = 9,
        BlendMode_Overlay = 10,
        BlendMode_SoftLight = 11,
        BlendMode_HardLight = 12,
        BlendMode_Difference = 13,
        BlendMode_Exclusion = 14,
        BlendMode_Average = 15,
        BlendMode_Divide = 20,
        BlendMode_Hue = 16,
        BlendMode_Saturation = 17,
        BlendMode_Color = 18,
        BlendMode_Luminosity = 19,
    };
    Q_ENUM(BlendMode)

    enum FlipMode { FlipMode_None = 0, FlipMode_Horizontal = 1, FlipMode_Vertical = 2 };
    Q_DECLARE_FLAGS(FlipModes, FlipMode)
    Q_FLAG(FlipModes)

    enum LayerType { Image = 0, Solid = 1, Text = 2, Adjustment = 3 };
    Q_ENUM(LayerType)

    enum MaskDisplayMode { Apply = 0, Show = 1, Overlay = 2, Replace = 3, DisableAll = 4 };
    Q_ENUM(MaskDisplayMode)

    enum EffectsDisplayMode { ApplyAll = 0, Disable = 1 };
    Q_ENUM(EffectsDisplayMode)

    explicit Layer(QObject *parent = nullptr);
    ~Layer() override;

    // The process-wide counter behind the default names "Layer %1"; a new project starts it over.
    static void resetLayerCounter();
    // Leaves the counter as it was at its construction when it goes: layers and projects made for the
    // program's own use (the copy of the document a batch renders) take no number from the user's.
    class CounterKeeper
    {
    public:
        CounterKeeper();
        ~CounterKeeper();
        CounterKeeper(const CounterKeeper &) = delete;
        CounterKeeper &operator=(const CounterKeeper &) = delete;

    private:
        int m_value;
    };

    virtual void setScale(const QVector2D &scale);
    virtual void setEditing(bool editing);
    virtual void addedToProject();
    virtual void removedFromProject();
    virtual int contentWidth() const = 0;
    virtual int contentHeight() const = 0;
    // The size the layer shows on the canvas in whole pixels (coveredPixels of its content and scale).
    virtual int scaledWidth() const;
    virtual int scaledHeight() const;
    virtual QVector2D scale() const;
    virtual bool isMulti() const;
    virtual LayerType type() const = 0;
    virtual QUuid textureId() const;
    virtual void newTextureId();
    // The layer's object in the project file; the kinds add their "typeProperties". Reading never
    // fails: what is missing or mistyped takes its default.
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager);

    // Effects are made by the plug-in registry, which sits above the document model, so the
    // program hands its creation function over at start-up. Without one, effects read from files
    // and the clipboard are dropped with a warning.
    using EffectCreator = std::function<EffectPtr(const QString &effectId)>;
    static void setEffectCreator(const EffectCreator &creator);
    // Null for an id no plug-in provides.
    static EffectPtr createEffect(const QString &effectId);

    QUuid id() const { return m_id; }
    bool isEditing() const { return m_editing; }

    QString name() const { return m_name; }
    void setName(const QString &name);
    QPointF anchor() const { return m_anchor; }
    void setAnchor(const QPointF &anchor);
    OriginPoint originPoint() const { return m_originPoint; }
    void setOriginPoint(OriginPoint originPoint);
    QVector2D translate() const { return m_translate; }
    void setTranslate(const QVector2D &translate);
    bool scaleLocked() const { return m_scaleLocked; }
    void setScaleLocked(bool scaleLocked);
    float rotation() const { return m_rotation; }
    void setRotation(float rotation);
    FlipModes flips() const { return m_flips; }
    void setFlips(FlipModes flips);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(BlendMode blendMode);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    MaskDisplayMode maskDisplayMode() const { return m_maskDisplayMode; }
    void setMaskDisplayMode(MaskDisplayMode mode);
    EffectsDisplayMode effectsDisplayMode() const { return m_effectsDisplayMode; }
    void setEffectsDisplayMode(EffectsDisplayMode mode);

    QList<EffectPtr> effects() const { return m_effects; }
    bool hasEffect(const QUuid &id) const;
    void addEffect(EffectPtr effect, int index);
    void addEffects(const QList<QPair<int, EffectPtr>> &effects);
    void removeEffect(EffectPtr effect);
    void removeEffects(const QList<EffectPtr> &effects);
    void reorderEffects(const QList<EffectPtr> &effects);

    QString displayName() const override { return m_name; }
    Kind kind() const override { return Kind::Layer; }
    QList<MaskPtr> masks() const override { return m_masks; }
    bool hasMask(const QUuid &id) const override;
    void addMask(MaskPtr mask, int index) override;
    void addMasks(const QList<QPair<int, MaskPtr>> &masks) override;
    void removeMask(MaskPtr mask) override;
    void removeMasks(const QList<MaskPtr> &masks) override;
    void reorderMasks(const QList<MaskPtr> &masks) override;

    // The layer centre in canvas-centred pixels, x to the right and y upward.
    float positionX(float canvasWidth) const;
    float positionY(float canvasHeight) const;
    // The translate that puts anchorPoint (canvas-centred, y downward) where the anchor is.
    QVector2D translateForPosition(const QPointF &anchorPoint, float canvasWidth, float canvasHeight) const;

    QString propertyLabel(const QString &propertyName) const;
    // A property by name and a value of it.
    using PropertyValue = QPair<QByteArray, QVariant>;
    // The other stored properties that a write of the named one changes with it (a text layer's new
    // family drops its style), with their values as they stand, in the order in which they are to be
    // written back: an undo writes them after the property's own old value, and so gives back the layer
    // the step found.
    virtual QList<PropertyValue> valuesChangedAlongWith(const QByteArray &property);
    // The whole pixels a side of that many pixels takes at that scale: the nearest, so that a scale set to
    // make whole pixels of it, whose product in single precision can come to a hair under them, gives them.
    // 0 for a product that is no number or past what an int holds.
    static int scaledPixels(double pixels, float scale);
    // The whole pixels a side of that many pixels covers at that scale: the product cut to whole pixels,
    // except that one a hair under a whole count, as a scale set to give that count can come to in single
    // precision (400/171 of 171 pixels, a picture filling its canvas), gives that count. 0 for a product that
    // is no number or past what an int holds.
    static int coveredPixels(double pixels, float scale);
    static QString layerTypeName(LayerType type);
    static LayerType layerTypeFromName(const QString &name);
    // A new layer of the kind, child of the project, as a file or the clipboard starts one before
    // reading into it; null for a kind the program does not have.
    static Layer *create(LayerType type, Project *project);

signals:
    void selectedChanged(bool newState);
    void stateChanged();
    void nameChanged();
    void effectAdded(EffectPtr effect, int index);
    void effectRemoved(EffectPtr effect);
    void effectsChanged();
    void effectsReordered();
    void maskAdded(MaskPtr mask, int index);
    void maskRemoved(MaskPtr mask);
    void masksChanged();
    void masksReordered();
    void renderChanged();

protected:
    void addPropertyLabel(const QString &propertyName, const QString &label);

private:
    void insertEffect(EffectPtr effect, int index);
    void takeEffect(EffectPtr effect);
    void insertMask(MaskPtr mask, int index);
    void takeMask(MaskPtr mask);
    QPointF anchorPoint(float canvasWidth, float canvasHeight) const;

    QMap<QString, QString> m_propertyLabels;
    QVector2D m_scale{1.0f, 1.0f};
    QUuid m_id;
    QUuid m_textureId;
    QString m_name;
    bool m_selected = false;
    bool m_editing = false;
    bool m_locked = false;
    bool m_visible = true;
    QPointF m_anchor{0.0, 0.0};
    OriginPoint m_originPoint = MiddleCenter;
    QVector2D m_translate{0.0f, 0.0f};
    bool m_scaleLocked = true;
    float m_rotation = 0.0f;
    FlipModes m_flips = FlipMode_None;
    float m_opacity = 1.0f;
    BlendMode m_blendMode = BlendMode_Normal;
    QList<EffectPtr> m_effects;
    EffectsDisplayMode m_effectsDisplayMode = ApplyAll;
    QList<MaskPtr> m_masks;
    MaskDisplayMode m_maskDisplayMode = Apply;
};

QDebug operator<<(QDebug debug, const Layer *layer);

} // namespace Project

Q_DECLARE_OPERATORS_FOR_FLAGS(Project::Layer::FlipModes)

typedef Project::Layer *LayerPtr;
