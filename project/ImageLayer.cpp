/*
 * Keeps picture assets wrapped in items and answers questions about size, scale and texture from
 * the current one. While a fill mode is active the base layer's stored scale is left alone: the
 * fitted scale is worked out on each query from the content size and the canvas, so a swapped
 * asset or a resized project needs no update here. Setting a scale by hand returns the layer to
 * manual mode. Asset changes arrive from the items through itemContentChanged, and saving adds the
 * item list and the fill mode to what the base class writes.
 */
#include "project/ImageLayer.h"

#include "project/Project.h"

#include "app/Log.h"
#include "project/AssetManager.h"
#include "project/ImageLayerItem.h"
#include "project/JsonField.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSignalBlocker>

#include <algorithm>

namespace Project {

ImageLayer::ImageLayer(QObject *parent)
    : MultiLayer(parent)
    , m_offlineTextureId(QUuid::createUuid())
{
    addPropertyLabel(QStringLiteral("fillMode"), QStringLiteral("fill mode"));
}

ImageLayer::ImageLayer(const AssetItemPtr &asset, QObject *parent)
    : ImageLayer(parent)
{
    addItem(asset);
}

void ImageLayer::addItem(const AssetItemPtr &asset)
{
    // The casts to ImageLayerItem in this class rest on addItem and fromJson appending no other
    // item type.
    appendItem(new ImageLayerItem(asset, this));
}

void ImageLayer::setFillMode(FillMode fillMode)
{
    if (m_fillMode == fillMode)
        return;
    m_fillMode = fillMode;
    emit stateChanged();
    emit renderChanged();
}

QString ImageLayer::fileName() const
{
    const auto *current = static_cast<ImageLayerItem *>(currentItem());
    return current ? current->fileName() : QString();
}

AssetItem *ImageLayer::currentAsset() const
{
    return assetAt(currentIndex());
}

// The raw pointer lasts as long as the item or another holder keeps the asset alive; null when
// there is no such item or it has no asset.
AssetItem *ImageLayer::assetAt(int index) const
{
    const auto *entry = static_cast<ImageLayerItem *>(item(index));
    return entry ? entry->asset().get() : nullptr;
}

QList<QUuid> ImageLayer::assetIds() const
{
    QList<QUuid> ids;
    for (LayerItemPtr item : items()) {
        const AssetItemPtr asset = static_cast<ImageLayerItem *>(item)->asset();
        // An item without an asset contributes a null id, so positions in the list match the item
        // positions.
        ids.append(asset ? asset->id() : QUuid());
    }
    return ids;
}

int ImageLayer::contentWidth() const
{
    const AssetItem *asset = currentAsset();
    return asset ? asset->width() : 0;
}

int ImageLayer::contentHeight() const
{
    const AssetItem *asset = currentAsset();
    return asset ? asset->height() : 0;
}

QVector2D ImageLayer::scale() const
{
    return scaleForContent(contentWidth(), contentHeight());
}

QVector2D ImageLayer::scaleForContent(double w, double h, QSizeF canvas) const
{
    // The qualified call reads the stored scale; a plain scale() would come back here through the
    // override and never end.
    if (m_fillMode != Fill && m_fillMode != Fit)
        return Layer::scale();
    // Without a usable canvas argument the parent project's size counts, or a 1 x 1 canvas when
    // the parent is no project.
    if (canvas.isEmpty()) {
        canvas = QSizeF(1.0, 1.0);
        if (const auto *project = qobject_cast<const Project *>(parent()))
            canvas = QSizeF(project->width(), project->height());
    }
    const double canvasWidth = canvas.width();
    const double canvasHeight = canvas.height();
    // Without a picture or a canvas there is nothing to size against: a ratio of zeros would
    // hand the renderer an infinite or undefined scale.
    if (w <= 0.0 || h <= 0.0 || canvasWidth <= 0.0 || canvasHeight <= 0.0)
        return Layer::scale();
    // The larger ratio covers the canvas and lets the picture overhang: 500 x 500 on a 1000 x 500
    // canvas gives max(2, 1) = 2 on both axes.
    if (m_fillMode == Fill) {
        const float s = float(std::max(canvasWidth / w, canvasHeight / h));
        return QVector2D(s, s);
    }
    // A canvas wider in shape than the picture is limited by its height, otherwise by its width:
    // 1000 x 500 on 500 x 500 compares 1 with 2, takes the width and gives 0.5 on both axes.
    if (canvasWidth / canvasHeight > w / h)
        return QVector2D(float((w * canvasHeight / h) / w), float(canvasHeight / h));
    return QVector2D(float(canvasWidth / w), float((h * canvasWidth / w) / h));
}

void ImageLayer::setScale(const QVector2D &scale)
{
    // Switched before the base call, because slots run by its signals may read scale(), which
    // would still report the fitted value in a fill mode.
    m_fillMode = Manual;
    Layer::setScale(scale);
}

QUuid ImageLayer::textureId() const
{
    return textureIdOf(currentAsset());
}

QUuid ImageLayer::textureIdOf(const AssetItem *asset) const
{
    if (!asset)
        return m_offlineTextureId;
    // An online asset lends its own id, so layers showing the same asset name the same texture.
    if (asset->isOnline())
        return asset->id();
    // Each missing picture is a placeholder of its own, drawn from its own asset: two of the layer's items
    // shown one after the other are two pictures, never the first one's pixels read as the second's.
    return QUuid::createUuidV5(m_offlineTextureId, asset->id().toRfc4122());
}

MultiLayer::ItemView ImageLayer::itemView(int index, const QSize &canvas, bool withImage) const
{
    Q_UNUSED(withImage)
    const AssetItem *asset = assetAt(index);
    ItemView view;
    view.contentWidth = asset ? asset->width() : 0;
    view.contentHeight = asset ? asset->height() : 0;
    // Filling or fitting is against the canvas the view is for, which a relaid output's job sizes anew.
    view.scale = scaleForContent(view.contentWidth, view.contentHeight, canvas);
    view.textureId = textureIdOf(asset);
    return view;
}

void ImageLayer::newTextureId()
{
    // The texture id follows the current asset.
}

QJsonObject ImageLayer::toJson() const
{
    QJsonObject json = Layer::toJson();
    QJsonObject properties;
    properties.insert(QStringLiteral("currentIndex"), currentIndex());
    properties.insert(QStringLiteral("exportIndex"), exportIndex());
    properties.insert(QStringLiteral("exportMode"), QString::fromLatin1(QMetaEnum::fromType<ExportMode>().valueToKey(exportMode())));
    properties.insert(QStringLiteral("fillMode"), QString::fromLatin1(QMetaEnum::fromType<FillMode>().valueToKey(m_fillMode)));
    QJsonArray itemArray;
    for (LayerItemPtr item : items()) {
        const AssetItemPtr asset = static_cast<ImageLayerItem *>(item)->asset();
        itemArray.append(QJsonObject{{QStringLiteral("id"), item->id().toString()},
                                     {QStringLiteral("assetId"), (asset ? asset->id() : QUuid()).toString()}});
    }
    properties.insert(QStringLiteral("items"), itemArray);
    json.insert(QStringLiteral("typeProperties"), properties);
    return json;
}

void ImageLayer::fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager)
{
    Layer::fromJson(json, assetManager);
    const QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
    setExportIndex(properties.value(QStringLiteral("exportIndex")).toInt(0));
    setExportMode(JsonField::enumeration<ExportMode>(properties, QStringLiteral("exportMode"), All));
    // Set directly rather than through setFillMode, so no signal goes out while the items are
    // still to come.
    m_fillMode = JsonField::enumeration<FillMode>(properties, QStringLiteral("fillMode"), Manual);

    const QJsonArray itemArray = properties.value(QStringLiteral("items")).toArray();
    for (int i = 0; i < itemArray.size(); ++i) {
        const QJsonObject element = itemArray.at(i).toObject();
        if (!element.contains(QStringLiteral("id")) || !element.contains(QStringLiteral("assetId"))) {
            LOG_WARNING("project") << QStringLiteral("Loading item") << i << QStringLiteral("of layer") << name()
                                   << QStringLiteral("failed, missing properties.");
            continue;
        }
        const std::shared_ptr<AssetManager> manager = assetManager.lock();
        const AssetItemPtr asset = manager ? manager->assetById(QUuid(element.value(QStringLiteral("assetId")).toString())) : nullptr;
        // An expired manager or an unknown asset drops the item without a warning.
        if (!asset)
            continue;
        auto *item = new ImageLayerItem(asset, this);
        item->setId(QUuid(element.value(QStringLiteral("id")).toString()));
        appendItem(item);
    }
    {
        // Chosen after the items exist, and silently: the signals below announce the finished
        // load.
        const QSignalBlocker blocker(this);
        setCurrentIndex(properties.value(QStringLiteral("currentIndex")).toInt(0));
    }
    emit itemsChanged();
    emit stateChanged();
    emit renderChanged();
}

void ImageLayer::itemContentChanged()
{
    MultiLayer::itemContentChanged();
    emit fileChanged();
}

} // namespace Project
