/*
 * Ties an item to its asset by registering as the asset's observer for as long as it holds it, and
 * passes asset changes on to the owning layer.
 */
#include "project/ImageLayerItem.h"

#include "project/AssetItemImage.h"
#include "project/MultiLayer.h"

namespace Project {

ImageLayerItem::ImageLayerItem(const AssetItemPtr &asset, MultiLayer *owner)
    : LayerItem(owner)
    , m_asset(asset)
{
    if (m_asset)
        m_asset->addObserver(this);
}

ImageLayerItem::~ImageLayerItem()
{
    // The asset is shared and can outlive the item, so a registration left behind would call a
    // destroyed object.
    if (m_asset)
        m_asset->removeObserver(this);
}

void ImageLayerItem::setAsset(const AssetItemPtr &asset)
{
    // Deregisters while m_asset still points at the old asset; the layer is told even when the new
    // asset is the same one.
    if (m_asset)
        m_asset->removeObserver(this);
    m_asset = asset;
    if (m_asset)
        m_asset->addObserver(this);
    if (MultiLayer *layer = owner()) {
        layer->itemContentChanged();
        layer->itemRenderChanged();
    }
}

QString ImageLayerItem::fileName() const
{
    return m_asset ? m_asset->fileName() : QString();
}

int ImageLayerItem::width() const
{
    return m_asset ? m_asset->width() : 0;
}

int ImageLayerItem::height() const
{
    return m_asset ? m_asset->height() : 0;
}

bool ImageLayerItem::isAssetOnline() const
{
    return m_asset && m_asset->isOnline();
}

QImage ImageLayerItem::toQImage(int width, int height, Qt::AspectRatioMode mode) const
{
    const auto image = std::dynamic_pointer_cast<AssetItemImage>(m_asset);
    return image ? image->toQImage(width, height, mode) : QImage();
}

void ImageLayerItem::assetRefreshed()
{
    if (MultiLayer *layer = owner()) {
        layer->itemContentChanged();
        layer->itemRenderChanged();
    }
}

} // namespace Project
