#include "render/RenderTree.h"

#include "app/Log.h"
#include "project/AssetItemImage.h"
#include "project/ColorManagement.h"
#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Trees built from a project so far in this process; default trees take no number.
std::atomic<int> renderTreeCounter{0};

struct RenderTreeOrigin
{
    float originX;
    float originY;
    int multiplierX;
    int multiplierY;
};

RenderTreeOrigin renderTreeOrigin(int originPoint, int width, int height)
{
    const int halfWidth = int(float(width) * 0.5f);
    const int halfHeight = int(float(height) * 0.5f);
    // Right-hand origins count x leftwards; bottom origins count y like top ones, as the layer does.
    switch (originPoint) {
    case Project::Layer::TopLeft: return {-1.0f, 1.0f, width, height};
    case Project::Layer::TopCenter: return {0.0f, 1.0f, halfWidth, height};
    case Project::Layer::TopRight: return {1.0f, 1.0f, -width, height};
    case Project::Layer::MiddleLeft: return {-1.0f, 0.0f, width, halfHeight};
    case Project::Layer::MiddleRight: return {1.0f, 0.0f, -width, halfHeight};
    case Project::Layer::BottomLeft: return {-1.0f, -1.0f, width, height};
    case Project::Layer::BottomCenter: return {0.0f, -1.0f, halfWidth, height};
    case Project::Layer::BottomRight: return {1.0f, -1.0f, -width, height};
    default: return {0.0f, 0.0f, halfWidth, halfHeight};
    }
}

int renderTreeLayerMaskMode(Project::Layer::MaskDisplayMode mode)
{
    switch (mode) {
    case Project::Layer::Replace: return 4;
    case Project::Layer::DisableAll: return 3;
    default: return int(mode);
    }
}

// Records the active masks of an owner when record is set. The combine mode of the mask at the
// last position of the whole list is forced to union, whether or not that mask is recorded. A mask
// whose colour is being picked (display flag) is left out; with stopAtDisplayFlag it instead makes
// this return false, keeping what was recorded before: the owner is then shown without its effect.
bool renderTreeRecordMasks(const QList<MaskPtr> &masks, float width, float height, bool record,
                           bool stopAtDisplayFlag, QList<MaskRenderInfo> *recorded)
{
    const int count = masks.size();
    for (int i = 0; i < count; ++i) {
        const MaskPtr mask = masks.at(i);
        if (stopAtDisplayFlag && mask->displayFlag())
            return false;
        if (!record || !mask->active() || mask->displayFlag())
            continue;
        MaskRenderInfo info = mask->renderInfo(width, height);
        info.id = mask->id();
        info.mode = i == count - 1 ? qint32(Project::Masks::Mask::Union) : qint32(mask->mode());
        recorded->append(info);
    }
    return true;
}

// Whether a colour is being picked for one of the layer's masks or its effects' masks.
bool renderTreePicksColor(const Project::Layer *layer)
{
    const auto picking = [](const QList<MaskPtr> &masks) {
        return std::any_of(masks.begin(), masks.end(), [](const MaskPtr mask) { return mask->displayFlag(); });
    };
    if (picking(layer->masks()))
        return true;
    const QList<EffectPtr> effects = layer->effects();
    return std::any_of(effects.begin(), effects.end(), [&picking](const EffectPtr effect) { return picking(effect->masks()); });
}

// Each field ends in a separator, so neighbouring values cannot run into each other: x 1, y 23 and
// x 12, y 3 give different texts. Nine significant digits tell every two floats apart, so any step
// that the layer renderer would see, however small, changes the text.
void renderTreeAppendNumber(QString *text, float value)
{
    *text += QString::number(double(value), 'g', std::numeric_limits<float>::max_digits10) + QLatin1Char(',');
}

// The components as the layer renderer hands them to its kernel. Colours in the linear working space
// keep the dark steps of an 8-bit sRGB colour only in their finer bits: (0, 103, 0) and (0, 104, 0)
// are the same green at 8 bits. An unset colour counts as opaque black.
void renderTreeAppendColor(QString *text, const QColor &color)
{
    const QColor value = color.isValid() ? color : QColor(0, 0, 0, 255);
    for (qreal channel : {value.redF(), value.greenF(), value.blueF(), value.alphaF()})
        renderTreeAppendNumber(text, float(channel));
}

std::shared_ptr<Project::AssetItemImage> renderTreeImageAsset(const Project::MultiLayer *layer, int itemIndex)
{
    if (!layer)
        return nullptr;
    const auto *item = dynamic_cast<const Project::ImageLayerItem *>(layer->item(itemIndex));
    if (!item)
        return nullptr;
    return std::dynamic_pointer_cast<Project::AssetItemImage>(item->asset());
}

QImage renderTreeTextImage(const Project::Layer *layer, int width, int height)
{
    QImage image;
    // The text layer draws its own text for the canvas size; it is reached through its meta-object
    // so the render side does not depend on the layer kinds' headers.
    const bool called = QMetaObject::invokeMethod(const_cast<Project::Layer *>(layer), "renderImage",
                                                  Qt::DirectConnection, Q_RETURN_ARG(QImage, image),
                                                  Q_ARG(int, width), Q_ARG(int, height));
    if (!called)
        LOG_WARNING("render") << QStringLiteral("Text layer cannot render its text:") << layer->id();
    return image;
}

} // namespace

RenderTree::RenderTree() = default;

RenderTree::RenderTree(const Project::Project *project)
    : RenderTree(project, project->layers(), QSize(project->width(), project->height()), RenderTreeOverrides())
{
}

RenderTree::RenderTree(const Project::Project *project, const QList<Project::Layer *> &layers, const QSize &canvas,
                       const RenderTreeOverrides &overrides)
{
    name = QStringLiteral("RenderTree instance ") + QString::number(++renderTreeCounter);
    canvasSize = canvas;
    workingProfile = int(project->workspaceProfile());
    renderingIntent = int(project->renderingIntent());
    // Picked like a solid layer's colour, in sRGB: the canvas is filled in the working space.
    m_background = ColorManagement::convertColor(project->background(), workingProfile, renderingIntent);

    for (int i = layers.size() - 1; i >= 0; --i) {
        const auto override = overrides.constFind(layers.at(i));
        m_layers.append(snapshotLayer(layers.at(i), override == overrides.constEnd() ? nullptr : &override.value()));
    }
}

RenderTreeLayer RenderTree::snapshotLayer(const Project::Layer *layer, const RenderTreeOverride *override) const
{
    const int canvasWidth = canvasSize.width();
    const int canvasHeight = canvasSize.height();

    RenderTreeLayer record;
    record.id = layer->id();
    record.name = layer->name();
    record.type = int(layer->type());
    record.hidden = override ? !override->visible : !layer->visible();
    const auto *multi = qobject_cast<const Project::MultiLayer *>(layer);
    int itemIndex = multi ? multi->currentIndex() : -1;
    // An overridden layer is read through its view of the item, which changes nothing of the layer, also
    // where that item is the current one.
    const bool viewed = multi && override;
    Project::MultiLayer::ItemView view;
    if (viewed) {
        const int overridden = multi->indexOfItemId(override->itemId);
        if (overridden >= 0)
            itemIndex = overridden;
        const bool drawsText = layer->type() == Project::Layer::Text && !record.hidden;
        view = multi->itemView(itemIndex, canvasSize, drawsText);
    }
    const QVector2D scale = viewed ? view.scale : layer->scale();
    record.scaleX = scale.x();
    record.scaleY = scale.y();
    record.rotation = layer->rotation();
    record.flips = int(layer->flips());
    // A colour mask keys the layer's own pixels: while its colour is picked from the canvas, the
    // layer is shown as those pixels, not as their blend with what lies below.
    const bool picksColor = renderTreePicksColor(layer);
    record.opacity = picksColor ? 1.0f : layer->opacity();
    record.blendMode = picksColor ? int(Project::Layer::BlendMode_Normal) : int(layer->blendMode());

    const RenderTreeOrigin origin = renderTreeOrigin(int(layer->originPoint()), canvasWidth, canvasHeight);
    record.originX = origin.originX;
    record.originY = origin.originY;
    const QVector2D translate = layer->translate();
    record.x = float(origin.multiplierX) * translate.x();
    record.y = -(float(origin.multiplierY) * translate.y());

    const QPointF anchor = layer->anchor();
    record.anchorX = float(anchor.x() * 0.01);
    record.anchorY = float(-(anchor.y() * 0.01));

    record.maskDisplayMode = renderTreeLayerMaskMode(layer->maskDisplayMode());
    record.effectsDisplayMode = int(layer->effectsDisplayMode());

    switch (layer->type()) {
    case Project::Layer::Image:
        record.imageAsset = renderTreeImageAsset(multi, itemIndex);
        record.width = float(viewed ? view.contentWidth : layer->contentWidth());
        record.height = float(viewed ? view.contentHeight : layer->contentHeight());
        break;
    case Project::Layer::Solid:
        record.width = float(canvasWidth);
        record.height = float(canvasHeight);
        record.scaleX = 1.0f;
        record.scaleY = 1.0f;
        record.solidColor = ColorManagement::convertColor(layer->property("color").value<QColor>(), workingProfile,
                                                          renderingIntent);
        break;
    case Project::Layer::Text:
        record.width = float(canvasWidth) * record.scaleX;
        record.height = float(canvasHeight) * record.scaleY;
        record.scaleX = 1.0f;
        record.scaleY = 1.0f;
        if (viewed)
            record.textImage = view.image;
        else if (!record.hidden)
            record.textImage = renderTreeTextImage(layer, canvasWidth, canvasHeight);
        record.textColor = ColorManagement::convertColor(layer->property("color").value<QColor>(), workingProfile,
                                                         renderingIntent);
        break;
    case Project::Layer::Adjustment:
        record.width = float(canvasWidth);
        record.height = float(canvasHeight);
        break;
    }

    record.textureId = viewed ? view.textureId : layer->textureId();

    renderTreeRecordMasks(layer->masks(), record.width, record.height, record.maskDisplayMode != 3, false,
                          &record.masks);

    record.changeHash = changeHash(record);

    const QList<EffectPtr> effects = layer->effects();
    for (const EffectPtr effect : effects) {
        RenderTreeEffect effectRecord;
        effectRecord.id = effect->id();
        effectRecord.iid = effect->type();
        effectRecord.values = effect->values();
        effectRecord.watchProperty = effect->activeWatchProperty();
        effectRecord.renderFlags = effect->renderFlags();
        effectRecord.bypassed = !effect->isActive();
        effectRecord.readsWholeLayer = effect->readsWholeLayer();
        effectRecord.measuresWholeLayer = effect->measuresWholeLayer();
        if (effect->isActive() && record.effectsDisplayMode != Project::Layer::Disable) {
            effectRecord.maskDisplayMode = int(effect->maskDisplayMode());
            const bool recordMasks = effectRecord.maskDisplayMode != Project::Effects::Effect::DisableAll;
            if (!renderTreeRecordMasks(effect->masks(), record.width, record.height, recordMasks, true,
                                       &effectRecord.masks))
                effectRecord.bypassed = true;
        }
        record.effects.append(effectRecord);
    }
    return record;
}

QString RenderTree::changeHash(const RenderTreeLayer &layer)
{
    QString text;
    for (float value : {layer.scaleX, layer.scaleY, layer.x, layer.y, layer.anchorX, layer.anchorY, layer.originX,
                        layer.originY, layer.rotation})
        renderTreeAppendNumber(&text, value);
    if (layer.flips & Project::Layer::FlipMode_Horizontal)
        text += QLatin1Char('H');
    if (layer.flips & Project::Layer::FlipMode_Vertical)
        text += QLatin1Char('V');
    renderTreeAppendColor(&text, layer.textColor);
    renderTreeAppendColor(&text, layer.solidColor);
    if (layer.type == Project::Layer::Image)
        text += layer.imageAsset && layer.imageAsset->isColorManaged() ? QLatin1Char('1') : QLatin1Char('0');
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

RenderTreeChange renderTreeChange(int kind, const QUuid &layerId, int index, int index2 = -1,
                                  const QUuid &effectId = QUuid())
{
    RenderTreeChange change;
    change.kind = kind;
    change.layerId = layerId;
    change.effectId = effectId;
    change.index = index;
    change.index2 = index2;
    return change;
}

// One change for lists of different lengths, else one per differing position.
void renderTreeDiffMasks(const QList<MaskRenderInfo> &newer, const QList<MaskRenderInfo> &older, int kind,
                         const QUuid &layerId, int index, QList<RenderTreeChange> *changes)
{
    if (RenderTreeEffect::maskListEquals(newer, older))
        return;
    if (newer.size() != older.size()) {
        changes->append(renderTreeChange(kind, layerId, index));
        return;
    }
    for (int i = 0; i < newer.size(); ++i) {
        if (!RenderTreeEffect::maskEquals(newer.at(i), older.at(i)))
            changes->append(renderTreeChange(kind, layerId, index));
    }
}

} // namespace

QList<RenderTreeChange> RenderTree::diff(const RenderTree &older) const
{
    QList<RenderTreeChange> changes;
    if (m_background != older.m_background || canvasSize != older.canvasSize ||
        workingProfile != older.workingProfile || renderingIntent != older.renderingIntent) {
        changes.append(renderTreeChange(RenderTreeChange::CanvasChanged, QUuid(), -1));
    }

    QList<QUuid> newerIds;
    newerIds.reserve(m_layers.size());
    for (int d = 0; d < m_layers.size(); ++d) {
        const RenderTreeLayer &layer = m_layers.at(d);
        newerIds.append(layer.id);
        int n = 0;
        while (n < older.m_layers.size() && older.m_layers.at(n).id != layer.id)
            ++n;
        if (n == older.m_layers.size()) {
            changes.append(renderTreeChange(RenderTreeChange::LayerAdded, layer.id, d));
            continue;
        }
        diffLayer(layer, d, older.m_layers.at(n), n, &changes);
    }

    for (int i = 0; i < older.m_layers.size(); ++i) {
        const QUuid &id = older.m_layers.at(i).id;
        if (!newerIds.contains(id))
            changes.append(renderTreeChange(RenderTreeChange::LayerRemoved, id, -1, i));
    }
    return changes;
}

void RenderTree::diffLayer(const RenderTreeLayer &newer, int newerIndex, const RenderTreeLayer &older, int olderIndex,
                           QList<RenderTreeChange> *changes) const
{
    const QUuid &id = newer.id;
    const int d = newerIndex;
    const int n = olderIndex;
    if (n != d)
        changes->append(renderTreeChange(RenderTreeChange::LayerMoved, id, d, n));

    if (newer.changeHash != older.changeHash)
        changes->append(renderTreeChange(RenderTreeChange::LayerGeometryChanged, id, d));
    else if (newer.opacity != older.opacity || newer.blendMode != older.blendMode)
        changes->append(renderTreeChange(RenderTreeChange::LayerOpacityChanged, id, d));

    if (newer.textureId != older.textureId) {
        if (newer.type == Project::Layer::Image)
            changes->append(renderTreeChange(RenderTreeChange::ImageContentChanged, id, n));
        else if (newer.type == Project::Layer::Text)
            changes->append(renderTreeChange(RenderTreeChange::TextContentChanged, id, n));
    }

    if (newer.hidden != older.hidden)
        changes->append(renderTreeChange(RenderTreeChange::LayerVisibilityChanged, id, d));

    renderTreeDiffMasks(newer.masks, older.masks, RenderTreeChange::LayerMasksChanged, id, d, changes);
    if (newer.maskDisplayMode != older.maskDisplayMode)
        changes->append(renderTreeChange(RenderTreeChange::LayerMasksChanged, id, d));

    if (newer.effectsDisplayMode != older.effectsDisplayMode)
        changes->append(renderTreeChange(RenderTreeChange::LayerEffectsDisplayChanged, id, d));

    if (RenderTreeEffect::listEquals(newer.effects, older.effects))
        return;
    QList<QUuid> newerEffectIds;
    newerEffectIds.reserve(newer.effects.size());
    for (int i = 0; i < newer.effects.size(); ++i) {
        const RenderTreeEffect &effect = newer.effects.at(i);
        newerEffectIds.append(effect.id);
        int j = 0;
        while (j < older.effects.size() && older.effects.at(j).id != effect.id)
            ++j;
        if (j == older.effects.size()) {
            changes->append(renderTreeChange(RenderTreeChange::EffectAdded, id, i, -1, effect.id));
            continue;
        }
        const RenderTreeEffect &olderEffect = older.effects.at(j);
        if (i != j)
            changes->append(renderTreeChange(RenderTreeChange::EffectMoved, id, i, j, effect.id));
        if (!effect.equals(olderEffect))
            changes->append(renderTreeChange(RenderTreeChange::EffectChanged, id, i, -1, effect.id));
        renderTreeDiffMasks(effect.masks, olderEffect.masks, RenderTreeChange::EffectMasksChanged, id, j, changes);
    }
    for (int k = 0; k < older.effects.size(); ++k) {
        const RenderTreeEffect &effect = older.effects.at(k);
        if (!newerEffectIds.contains(effect.id))
            changes->append(renderTreeChange(RenderTreeChange::EffectRemoved, id, -1, k, effect.id));
    }
}
