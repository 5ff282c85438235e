#pragma once

#include "project/AssetItem.h"
#include "project/AssetObserver.h"
#include "project/LayerItem.h"

#include <QImage>
#include <QString>

namespace Project {

// An item of an image layer: one image asset, observed so the layer re-renders when the file
// behind it changes.
class ImageLayerItem : public LayerItem, public AssetObserver
{
public:
    // asset may be null for an item whose asset is resolved later.
    ImageLayerItem(const AssetItemPtr &asset, MultiLayer *owner);
    ~ImageLayerItem() override;

    AssetItemPtr asset() const { return m_asset; }
    void setAsset(const AssetItemPtr &asset);

    // Empty, 0 and false while the item has no asset.
    QString fileName() const;
    int width() const;
    int height() const;
    bool isAssetOnline() const;
    // Null unless the asset is an image asset.
    QImage toQImage(int width, int height, Qt::AspectRatioMode mode) const;

    void assetRefreshed() override;

private:
    AssetItemPtr m_asset;
};

} // namespace Project
