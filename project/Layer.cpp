/*
 * Holds the state layers have in common, turns it into JSON and back, and works out where a layer
 * lies on its canvas. Setters store first and signal afterwards: stateChanged for a changed
 * property, renderChanged where the picture is affected too. Masks and effects become children of
 * the layer, and their signals are forwarded as the layer's own for as long as they are in its
 * lists. The batch operations reuse the single ones with signals blocked and then announce the
 * result once. Loading writes the members directly and goes through those batch operations for
 * masks and effects.
 */
#include "project/Layer.h"

#include "app/Log.h"
#include "project/AdjustmentLayer.h"
#include "project/ImageLayer.h"
#include "project/JsonField.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaEnum>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Project {

namespace {

// Number of the last default name given out; shared by layers of every type and advanced by the
// constructor, also for layers about to be loaded.
int layerCounter = 0;

// A function-local static is built on first use, so a creator can be installed during static
// initialisation, whatever order the source files are initialised in.
Layer::EffectCreator &layerEffectCreator()
{
    static Layer::EffectCreator creator;
    return creator;
}

// These texts are part of the saved format and must match layerMaskDisplayModeFromText. "Disable
// all" contains a space and so cannot be an enumeration key, which is why the meta data is not
// used as it is for the blend mode.
const char *layerMaskDisplayModeText(Layer::MaskDisplayMode mode)
{
    switch (mode) {
    case Layer::Show:
        return "Show";
    case Layer::Overlay:
        return "Overlay";
    case Layer::Replace:
        return "Replace";
    case Layer::DisableAll:
        return "Disable all";
    case Layer::Apply:
        break;
    }
    return "Apply";
}

Layer::MaskDisplayMode layerMaskDisplayModeFromText(const QString &text)
{
    if (text == QLatin1String("Show"))
        return Layer::Show;
    if (text == QLatin1String("Overlay"))
        return Layer::Overlay;
    if (text == QLatin1String("Replace"))
        return Layer::Replace;
    if (text == QLatin1String("Disable all"))
        return Layer::DisableAll;
    // A missing key arrives as an empty text and ends here too, as does an unknown one, without a
    // warning.
    return Layer::Apply;
}

QJsonObject layerPointToJson(double x, double y)
{
    return QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

void layerRegisterMetaTypes()
{
    // The static's initialiser runs once per process, however many layers are built. Registration
    // lets Qt carry these pointer types in queued signals.
    static const bool registered = [] {
        qRegisterMetaType<LayerPtr>("LayerPtr");
        qRegisterMetaType<EffectPtr>("EffectPtr");
        qRegisterMetaType<MaskPtr>("MaskPtr");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

Layer::Layer(QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_textureId(QUuid::createUuid())
{
    layerRegisterMetaTypes();
    // Labels are needed just where the wording differs from the property's name; propertyLabel
    // falls back to the name itself.
    m_propertyLabels.insert(QStringLiteral("originPoint"), QStringLiteral("origin"));
    m_propertyLabels.insert(QStringLiteral("scaleLocked"), QStringLiteral("scale lock"));
    m_propertyLabels.insert(QStringLiteral("blendMode"), QStringLiteral("blend mode"));
    m_propertyLabels.insert(QStringLiteral("translate"), QStringLiteral("position"));
    m_propertyLabels.insert(QStringLiteral("visible"), QStringLiteral("visibility"));
    // Counted up before use, so the first layer after a reset is "Layer 1". A loaded layer
    // replaces the name but has still used up a number.
    ++layerCounter;
    m_name = QStringLiteral("Layer %1").arg(layerCounter);
}

Layer::~Layer() = default;

void Layer::resetLayerCounter()
{
    layerCounter = 0;
}

// Remembers the counter for the lifetime of this object, so that layers built meanwhile use up no
// numbers: with the counter at 5, three temporary layers raise it to 8, the destructor puts back 5
// and the next layer is "Layer 6".
Layer::CounterKeeper::CounterKeeper()
    : m_value(layerCounter)
{
}

Layer::CounterKeeper::~CounterKeeper()
{
    layerCounter = m_value;
}

void Layer::setScale(const QVector2D &scale)
{
    // Exact comparison on purpose: NaN counts as a change.
    if (m_scale.x() == scale.x() && m_scale.y() == scale.y())
        return;
    m_scale = scale;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    // Renewed before the signals, so a slot that reads textureId() already gets the new id. The
    // call can be overridden: an image layer keeps the id of its asset.
    newTextureId();
    emit stateChanged();
    emit renderChanged();
}

void Layer::addedToProject()
{
}

void Layer::removedFromProject()
{
}

int Layer::scaledWidth() const
{
    // Both calls are virtual, so the size follows an image layer's fill mode and not the stored
    // scale. A negative scale gives a negative count.
    return coveredPixels(contentWidth(), scale().x());
}

int Layer::scaledHeight() const
{
    return coveredPixels(contentHeight(), scale().y());
}

// Whole pixels covered by scaled content, cut towards zero after a small allowance. For 10 pixels
// at 0.7f the product is about 6.9999999, which a bare floor would turn into 6; the allowance of
// about 0.0000033 lifts it over 7.
int Layer::coveredPixels(double pixels, float scale)
{
    const double product = pixels * double(scale);
    // Negated so that NaN fails the test as well; like a product too large for an int it gives 0,
    // where the cast below would be undefined.
    if (!(std::fabs(product) < double(std::numeric_limits<int>::max())))
        return 0;
    // A few units in the last place of the product in single precision, the most a scale stored as a float
    // misses the count it was set for by.
    const double hair = std::max(std::fabs(product), 1.0) * 4.0 * double(std::numeric_limits<float>::epsilon());
    return int(product >= 0.0 ? std::floor(product + hair) : std::ceil(product - hair));
}

// Rounds to the nearest pixel, halves away from zero, where coveredPixels cuts: 2.6 becomes 3 here
// and 2 there. NaN and products beyond the int range give 0.
int Layer::scaledPixels(double pixels, float scale)
{
    const float product = float(pixels) * scale;
    if (!(std::fabs(product) < float(std::numeric_limits<int>::max())))
        return 0;
    return int(std::lround(product));
}

QVector2D Layer::scale() const
{
    return m_scale;
}

bool Layer::isMulti() const
{
    return false;
}

QUuid Layer::textureId() const
{
    return m_textureId;
}

void Layer::newTextureId()
{
    m_textureId = QUuid::createUuid();
}

QJsonObject Layer::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("type"), layerTypeName(type()));
    json.insert(QStringLiteral("id"), m_id.toString());
    json.insert(QStringLiteral("textureId"), m_textureId.toString());
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("selected"), m_selected);
    json.insert(QStringLiteral("locked"), m_locked);
    json.insert(QStringLiteral("visible"), m_visible);
    json.insert(QStringLiteral("blending"),
                QJsonObject{{QStringLiteral("mode"), QString::fromLatin1(QMetaEnum::fromType<BlendMode>().valueToKey(m_blendMode))},
                            {QStringLiteral("opacity"), double(m_opacity)}});
    const QMetaEnum flipKeys = QMetaEnum::fromType<FlipModes>();
    // Combined flags are written joined by "|", the form JsonField::enumeration reads back for a
    // flag type.
    const QString flips = m_flips == FlipMode_None ? QStringLiteral("FlipMode_None")
                                                   : QString::fromLatin1(flipKeys.valueToKeys(int(m_flips)));
    QJsonObject transform;
    transform.insert(QStringLiteral("translate"), layerPointToJson(m_translate.x(), m_translate.y()));
    // The stored scale, not scale(): for an image layer in a fill mode this keeps the manual
    // scale, and the mode is saved separately among its type properties.
    transform.insert(QStringLiteral("scale"), layerPointToJson(m_scale.x(), m_scale.y()));
    transform.insert(QStringLiteral("scaleLock"), m_scaleLocked);
    transform.insert(QStringLiteral("rotation"), double(m_rotation));
    transform.insert(QStringLiteral("flips"), flips);
    transform.insert(QStringLiteral("anchor"), layerPointToJson(m_anchor.x(), m_anchor.y()));
    transform.insert(QStringLiteral("origin"), QString::fromLatin1(QMetaEnum::fromType<OriginPoint>().valueToKey(m_originPoint)));
    json.insert(QStringLiteral("transform"), transform);
    json.insert(QStringLiteral("maskDisplayMode"), QString::fromLatin1(layerMaskDisplayModeText(m_maskDisplayMode)));
    QJsonArray masks;
    for (MaskPtr mask : m_masks)
        masks.append(mask->toJson());
    json.insert(QStringLiteral("masks"), masks);
    json.insert(QStringLiteral("effectsDisplayMode"),
                m_effectsDisplayMode == Disable ? QStringLiteral("Disable all") : QStringLiteral("Apply"));
    QJsonArray effects;
    for (EffectPtr effect : m_effects)
        effects.append(effect->toJson());
    json.insert(QStringLiteral("effects"), effects);
    return json;
}

// Members are set without their setters, so the plain properties raise no signals here; a subclass
// such as ImageLayer announces the load when it is done. The "type" key is not read, since the
// object already has its type.
void Layer::fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager)
{
    Q_UNUSED(assetManager)
    m_id = QUuid(json.value(QStringLiteral("id")).toString());
    m_textureId = QUuid(json.value(QStringLiteral("textureId")).toString());
    m_name = json.value(QStringLiteral("name")).toString();
    m_selected = json.value(QStringLiteral("selected")).toBool(false);
    m_locked = json.value(QStringLiteral("locked")).toBool(false);
    m_visible = json.value(QStringLiteral("visible")).toBool(false);

    // Positions and scales far beyond any canvas are damage, not a layout.
    const double farAway = 1.0e7;
    const QJsonObject blending = json.value(QStringLiteral("blending")).toObject();
    // A missing opacity loads as 0, just as a missing "visible" loads as false above.
    m_opacity = float(JsonField::number(blending, QStringLiteral("opacity"), 0.0, 0.0, 1.0));
    m_blendMode = JsonField::enumeration<BlendMode>(blending, QStringLiteral("mode"), BlendMode_Normal);

    const QJsonObject transform = json.value(QStringLiteral("transform")).toObject();
    const QJsonObject anchor = transform.value(QStringLiteral("anchor")).toObject();
    m_anchor = QPointF(JsonField::number(anchor, QStringLiteral("x"), 0.0, -farAway, farAway),
                       JsonField::number(anchor, QStringLiteral("y"), 0.0, -farAway, farAway));
    m_originPoint = JsonField::enumeration<OriginPoint>(transform, QStringLiteral("origin"), MiddleCenter);
    const QJsonObject translate = transform.value(QStringLiteral("translate")).toObject();
    m_translate = QVector2D(float(JsonField::number(translate, QStringLiteral("x"), 0.0, -farAway, farAway)),
                            float(JsonField::number(translate, QStringLiteral("y"), 0.0, -farAway, farAway)));
    m_scaleLocked = transform.value(QStringLiteral("scaleLock")).toBool(false);
    const QJsonObject scale = transform.value(QStringLiteral("scale")).toObject();
    m_scale = QVector2D(float(JsonField::number(scale, QStringLiteral("x"), 0.0, -farAway, farAway)),
                        float(JsonField::number(scale, QStringLiteral("y"), 0.0, -farAway, farAway)));
    // The limits are a full turn either way; a value outside them falls back to 0 with a warning.
    m_rotation = float(JsonField::number(transform, QStringLiteral("rotation"), 0.0, -360.0, 360.0));
    m_flips = JsonField::enumeration<FlipModes>(transform, QStringLiteral("flips"), FlipModes(FlipMode_None));

    m_maskDisplayMode = layerMaskDisplayModeFromText(json.value(QStringLiteral("maskDisplayMode")).toString());

    QList<QPair<int, MaskPtr>> masks;
    const QJsonArray maskArray = json.value(QStringLiteral("masks")).toArray();
    for (const QJsonValue &element : maskArray) {
        const QJsonObject maskJson = element.toObject();
        const QString maskType = maskJson.value(QStringLiteral("type")).toString();
        MaskPtr mask = Masks::Mask::createByTypeName(maskType, this);
        if (!mask) {
            LOG_WARNING("project") << QStringLiteral("Skipping mask of unknown type") << maskType << QStringLiteral("on layer") << m_name;
            continue;
        }
        mask->fromJson(maskJson);
        // The index counts the masks accepted so far, not the position in the file, so a skipped
        // entry leaves no gap: with the second of three unknown, the others get 0 and 1.
        masks.append(qMakePair(masks.size(), mask));
    }
    // Added in one batch so listeners get a single round of general signals; with no masks there
    // is none.
    if (!masks.isEmpty())
        addMasks(masks);

    m_effectsDisplayMode = json.value(QStringLiteral("effectsDisplayMode")).toString() == QLatin1String("Disable all") ? Disable : ApplyAll;

    QList<QPair<int, EffectPtr>> effects;
    const QJsonArray effectArray = json.value(QStringLiteral("effects")).toArray();
    for (const QJsonValue &element : effectArray) {
        const QJsonObject effectJson = element.toObject();
        EffectPtr effect = createEffect(effectJson.value(QStringLiteral("type")).toString());
        // An effect that cannot be created is left out and the rest of the layer still loads.
        if (!effect)
            continue;
        effect->fromJson(effectJson);
        effects.append(qMakePair(effects.size(), effect));
    }
    if (!effects.isEmpty())
        addEffects(effects);
}

// Has to be called before projects with effects are loaded: until then createEffect returns null
// and fromJson drops the effects. A later call replaces the creator for the whole process.
void Layer::setEffectCreator(const EffectCreator &creator)
{
    layerEffectCreator() = creator;
}

EffectPtr Layer::createEffect(const QString &effectId)
{
    const EffectCreator &creator = layerEffectCreator();
    if (!creator) {
        LOG_WARNING("project") << QStringLiteral("No effect registry to create") << effectId << QStringLiteral("with; the effect is dropped.");
        return nullptr;
    }
    return creator(effectId);
}

void Layer::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    // The name does not show in the picture, so no render is asked for; the scale lock and the
    // locked flag are treated the same way.
    emit stateChanged();
}

void Layer::setAnchor(const QPointF &anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setOriginPoint(OriginPoint originPoint)
{
    if (m_originPoint == originPoint)
        return;
    m_originPoint = originPoint;
    emit stateChanged();
    emit renderChanged();
}

// Stores and signals on every call: a drag that returns to where it started still ends with a
// render of that position.
void Layer::setTranslate(const QVector2D &translate)
{
    m_translate = translate;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setScaleLocked(bool scaleLocked)
{
    if (m_scaleLocked == scaleLocked)
        return;
    m_scaleLocked = scaleLocked;
    emit stateChanged();
}

// Keeps angles up to one turn past the limit within -360 to 360: 370 is stored as 10 and -370 as
// -10, while 360 stays 360. The comparison uses the angle as given, so 370 on top of a stored 10
// still signals.
void Layer::setRotation(float rotation)
{
    if (m_rotation == rotation)
        return;
    // One fold only, so a value just past a full turn keeps its direction of travel.
    if (rotation > 360.0f)
        m_rotation = rotation - 360.0f;
    else if (rotation < -360.0f)
        m_rotation = rotation + 360.0f;
    else
        m_rotation = rotation;
    emit stateChanged();
    emit renderChanged();
}

// Signals on every call, also for unchanged flips, as do the setters of the two display modes.
void Layer::setFlips(FlipModes flips)
{
    m_flips = flips;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setOpacity(float opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setBlendMode(BlendMode blendMode)
{
    if (m_blendMode == blendMode)
        return;
    m_blendMode = blendMode;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Deselecting a layer deselects its masks and effects too, before selectedChanged goes out;
    // selecting it leaves them as they are.
    if (!selected) {
        for (MaskPtr mask : qAsConst(m_masks))
            mask->setSelected(false);
        for (EffectPtr effect : qAsConst(m_effects))
            effect->setSelected(false);
    }
    emit selectedChanged(selected);
}

void Layer::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit stateChanged();
}

void Layer::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setMaskDisplayMode(MaskDisplayMode mode)
{
    m_maskDisplayMode = mode;
    emit stateChanged();
    emit renderChanged();
}

void Layer::setEffectsDisplayMode(EffectsDisplayMode mode)
{
    m_effectsDisplayMode = mode;
    emit stateChanged();
    emit renderChanged();
}

bool Layer::hasEffect(const QUuid &id) const
{
    for (EffectPtr effect : m_effects) {
        if (effect->id() == id)
            return true;
    }
    return false;
}

// Takes the effect in as a child of the layer and forwards its signals. Shared by the paths that
// put effects into the list, so a connection added here needs its counterpart in takeEffect.
void Layer::insertEffect(EffectPtr effect, int index)
{
    effect->setParent(this);
    // Out-of-range positions are clamped: in a list of two, 9 means the end and -1 the front.
    m_effects.insert(qBound(0, index, m_effects.size()), effect);
    connect(effect, &Effects::Effect::stateChanged, this, &Layer::stateChanged);
    connect(effect, &Effects::Effect::masksChanged, this, &Layer::masksChanged);
    connect(effect, &Effects::Effect::selectedToggled, this, &Layer::effectsChanged);
    connect(effect, &Effects::Effect::renderChanged, this, &Layer::renderChanged);
}

// Undoes insertEffect except for the parent: the effect is neither deleted nor reparented, so it
// can be put back, and it is destroyed with the layer unless it gets another parent. A connection
// left in place would let a removed effect trigger renders and would fire twice after reinsertion.
void Layer::takeEffect(EffectPtr effect)
{
    m_effects.removeOne(effect);
    disconnect(effect, &Effects::Effect::stateChanged, this, &Layer::stateChanged);
    disconnect(effect, &Effects::Effect::masksChanged, this, &Layer::masksChanged);
    disconnect(effect, &Effects::Effect::selectedToggled, this, &Layer::effectsChanged);
    disconnect(effect, &Effects::Effect::renderChanged, this, &Layer::renderChanged);
}

void Layer::addEffect(EffectPtr effect, int index)
{
    if (!effect)
        return;
    insertEffect(effect, index);
    emit stateChanged();
    // Carries the position asked for, which can differ from the clamped one the effect really has.
    emit effectAdded(effect, index);
    emit effectsChanged();
    emit renderChanged();
}

// Positions apply one after another, each to the list as the entries before it left it: (0, a)
// followed by (0, b) ends as b, a. Null effects are passed over.
void Layer::addEffects(const QList<QPair<int, EffectPtr>> &effects)
{
    {
        // Silences the layer while addEffect runs for each entry; the block ends with this scope,
        // before the signals below, which would otherwise be lost.
        const QSignalBlocker blocker(this);
        for (const auto &entry : effects)
            addEffect(entry.second, entry.first);
    }
    emit stateChanged();
    for (const auto &entry : effects) {
        if (entry.second)
            emit effectAdded(entry.second, entry.first);
    }
    emit effectsChanged();
    emit renderChanged();
}

void Layer::removeEffect(EffectPtr effect)
{
    // Ignores null and effects of other layers, so takeEffect gets no effect it would have to
    // disconnect in vain.
    if (!m_effects.contains(effect))
        return;
    takeEffect(effect);
    emit stateChanged();
    emit effectRemoved(effect);
    emit effectsChanged();
    emit renderChanged();
}

// Removes quietly first, so that slots run by the signals see the finished list and not a
// half-emptied one.
void Layer::removeEffects(const QList<EffectPtr> &effects)
{
    {
        const QSignalBlocker blocker(this);
        for (EffectPtr effect : effects)
            removeEffect(effect);
    }
    emit stateChanged();
    for (EffectPtr effect : effects)
        emit effectRemoved(effect);
    emit effectsChanged();
    emit renderChanged();
}

// Makes the list's content and order the layer's own. An effect that is left out leaves the layer
// without an effectRemoved signal, so callers should pass the complete set.
void Layer::reorderEffects(const QList<EffectPtr> &effects)
{
    {
        const QSignalBlocker blocker(this);
        while (!m_effects.isEmpty())
            takeEffect(m_effects.first());
        // Inserting at the front from the last entry to the first restores the given order: for a,
        // b, c the list grows as c, then b c, then a b c. Of a repeated effect the last occurrence
        // counts: a, b, a ends as b, a.
        for (int i = effects.size() - 1; i >= 0; --i) {
            if (effects.at(i) && !m_effects.contains(effects.at(i)))
                addEffect(effects.at(i), 0);
        }
    }
    emit stateChanged();
    emit effectsChanged();
    emit effectsReordered();
    emit renderChanged();
}

bool Layer::hasMask(const QUuid &id) const
{
    for (MaskPtr mask : m_masks) {
        if (mask->id() == id)
            return true;
    }
    return false;
}

// The counterpart of insertEffect for masks. A mask's stateChanged is forwarded twice, as
// masksChanged and as stateChanged, so listeners to either one hear of an edit.
void Layer::insertMask(MaskPtr mask, int index)
{
    mask->setParent(this);
    m_masks.insert(qBound(0, index, m_masks.size()), mask);
    connect(mask, &Masks::Mask::stateChanged, this, &Layer::masksChanged);
    connect(mask, &Masks::Mask::stateChanged, this, &Layer::stateChanged);
    connect(mask, &Masks::Mask::selectedChanged, this, &Layer::masksChanged);
    connect(mask, &Masks::Mask::renderChanged, this, &Layer::renderChanged);
}

// Must undo the four connections of insertMask; as with effects, the mask stays a child of the
// layer and is not deleted.
void Layer::takeMask(MaskPtr mask)
{
    m_masks.removeOne(mask);
    disconnect(mask, &Masks::Mask::stateChanged, this, &Layer::masksChanged);
    disconnect(mask, &Masks::Mask::stateChanged, this, &Layer::stateChanged);
    disconnect(mask, &Masks::Mask::selectedChanged, this, &Layer::masksChanged);
    disconnect(mask, &Masks::Mask::renderChanged, this, &Layer::renderChanged);
}

void Layer::addMask(MaskPtr mask, int index)
{
    if (!mask)
        return;
    insertMask(mask, index);
    emit stateChanged();
    emit maskAdded(mask, index);
    emit masksChanged();
    emit renderChanged();
}

// Works as addEffects does: insert silently, then one maskAdded per non-null mask between single
// general signals.
void Layer::addMasks(const QList<QPair<int, MaskPtr>> &masks)
{
    {
        const QSignalBlocker blocker(this);
        for (const auto &entry : masks)
            addMask(entry.second, entry.first);
    }
    emit stateChanged();
    for (const auto &entry : masks) {
        if (entry.second)
            emit maskAdded(entry.second, entry.first);
    }
    emit masksChanged();
    emit renderChanged();
}

void Layer::removeMask(MaskPtr mask)
{
    if (!m_masks.contains(mask))
        return;
    takeMask(mask);
    emit stateChanged();
    emit maskRemoved(mask);
    emit masksChanged();
    emit renderChanged();
}

void Layer::removeMasks(const QList<MaskPtr> &masks)
{
    {
        const QSignalBlocker blocker(this);
        for (MaskPtr mask : masks)
            removeMask(mask);
    }
    emit stateChanged();
    for (MaskPtr mask : masks)
        emit maskRemoved(mask);
    emit masksChanged();
    emit renderChanged();
}

// Follows the same rebuild as reorderEffects, including its handling of nulls, repeats and masks
// left out.
void Layer::reorderMasks(const QList<MaskPtr> &masks)
{
    {
        const QSignalBlocker blocker(this);
        while (!m_masks.isEmpty())
            takeMask(m_masks.first());
        for (int i = masks.size() - 1; i >= 0; --i) {
            if (masks.at(i) && !m_masks.contains(masks.at(i)))
                addMask(masks.at(i), 0);
        }
    }
    emit stateChanged();
    emit masksChanged();
    emit masksReordered();
    emit renderChanged();
}

// The layer's anchor point in pixels, measured from the canvas centre with y growing upwards. The
// translation is a fraction of the canvas, counted from the origin point. On a 1000 x 500 canvas
// with translate (0.1, 0.1), the top left origin gives x = 100 - 500 = -400 and y = 250 - 50 =
// 200.
QPointF Layer::anchorPoint(float canvasWidth, float canvasHeight) const
{
    const int origin = int(m_originPoint);
    if (origin < TopLeft || origin > BottomRight)
        return QPointF(0.0, 0.0);
    const double w = canvasWidth;
    const double h = canvasHeight;
    const double tx = m_translate.x() * canvasWidth;
    const double ty = m_translate.y() * canvasHeight;
    double x = 0.0;
    // The origin points are numbered row by row, three to a row: the remainder is the column and
    // the quotient below is the row.
    switch (origin % 3) {
    case 0:
        x = tx - w / 2.0;
        break;
    case 1:
        // From the centre a translation of 1 reaches the canvas edge, half the width, whereas from
        // a side it spans the full width.
        x = tx / 2.0;
        break;
    default:
        // Measured inwards from the right edge, so a growing translation moves the layer left: 0.1
        // on a width of 1000 gives 400.
        x = w / 2.0 - tx;
        break;
    }
    double y = 0.0;
    switch (origin / 3) {
    case 0:
        y = h / 2.0 - ty;
        break;
    case 1:
        y = -ty / 2.0;
        break;
    default:
        // Unlike the right column this is not mirrored: a positive translation goes down past the
        // bottom edge, and a negative one moves up into the canvas.
        y = -h / 2.0 - ty;
        break;
    }
    return QPointF(x, y);
}

float Layer::positionX(float canvasWidth) const
{
    // The x result does not depend on the height, so 0 is passed for it; positionY does the same
    // with the width.
    const QPointF anchor = anchorPoint(canvasWidth, 0.0f);
    // The anchor counts in percent of half the size: for a layer 400 pixels wide an anchor of 100
    // shifts it by 400 * 100 * 0.005 = 200 pixels, half its width.
    return float(anchor.x() - scaledWidth() * m_anchor.x() * 0.005);
}

float Layer::positionY(float canvasHeight) const
{
    const QPointF anchor = anchorPoint(0.0f, canvasHeight);
    // Added where positionX subtracts, because y grows upwards here.
    return float(anchor.y() + scaledHeight() * m_anchor.y() * 0.005);
}

// Solves anchorPoint for the translation, but takes y growing downwards, so a y from anchorPoint
// has to be negated first. On a 1000 x 500 canvas with the top left origin, (-400, -200) gives
// -0.4 + 0.5 = 0.1 on both axes. The canvas sides are divisors and must not be zero.
QVector2D Layer::translateForPosition(const QPointF &anchorPoint, float canvasWidth, float canvasHeight) const
{
    const int origin = int(m_originPoint);
    if (origin < TopLeft || origin > BottomRight)
        return QVector2D(0.0f, 0.0f);
    const double w = canvasWidth;
    const double h = canvasHeight;
    double tx = 0.0;
    switch (origin % 3) {
    case 0:
        tx = anchorPoint.x() / w + 0.5;
        break;
    case 1:
        tx = anchorPoint.x() / (w / 2.0);
        break;
    default:
        tx = 0.5 - anchorPoint.x() / w;
        break;
    }
    double ty = 0.0;
    switch (origin / 3) {
    case 0:
        ty = anchorPoint.y() / h + 0.5;
        break;
    case 1:
        ty = anchorPoint.y() / (h / 2.0);
        break;
    default:
        ty = anchorPoint.y() / h - 0.5;
        break;
    }
    return QVector2D(float(tx), float(ty));
}

QString Layer::propertyLabel(const QString &propertyName) const
{
    // A property without a label is shown under its own name.
    return m_propertyLabels.value(propertyName, propertyName);
}

QList<Layer::PropertyValue> Layer::valuesChangedAlongWith(const QByteArray &)
{
    // The base properties are set each on its own.
    return {};
}

void Layer::addPropertyLabel(const QString &propertyName, const QString &label)
{
    // Replaces an earlier label of the same property, so a subclass can reword those set in the
    // base constructor.
    m_propertyLabels.insert(propertyName, label);
}

// The enumeration key is what toJson saves as "type" and layerTypeFromName compares with, so
// renaming a key changes the file format.
QString Layer::layerTypeName(LayerType type)
{
    return QString::fromLatin1(QMetaEnum::fromType<LayerType>().valueToKey(type));
}

// The new layer gets the project as its QObject parent, which deletes it unless it is reparented;
// this alone does not call addedToProject.
Layer *Layer::create(LayerType type, Project *project)
{
    switch (type) {
    case Image:
        return new ImageLayer(project);
    case Solid:
        return new SolidLayer(project);
    case Text:
        return new TextLayer(project);
    case Adjustment:
        return new AdjustmentLayer(project);
    }
    // Reached for a value outside the enumeration, so callers that cast a number have to expect
    // null.
    return nullptr;
}

Layer::LayerType Layer::layerTypeFromName(const QString &name)
{
    if (name == QLatin1String("Image"))
        return Image;
    if (name == QLatin1String("Solid"))
        return Solid;
    if (name == QLatin1String("Text"))
        return Text;
    // Stands for "Adjustment" and for names that are not recognised; no warning is given.
    return Adjustment;
}

QDebug operator<<(QDebug debug, const Layer *layer)
{
    // Restores the stream's spacing on return, which nospace() would otherwise leave changed for
    // the caller. A null layer is printed with an empty name.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "Pointer(" << static_cast<const void *>(layer) << ") to "
                    << "Project::Layer(" << (layer ? layer->name() : QString()) << ")";
    return debug;
}

} // namespace Project
