#pragma once

#include "project/AssetItem.h"
#include "project/MultiLayer.h"

#include <QList>
#include <QSizeF>
#include <QUuid>

namespace Project {

// A layer that shows image files: one asset per item, the current one shown, sized against the
// canvas by its fill mode.
class ImageLayer : public MultiLayer
{
    Q_OBJECT
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY stateChanged)

public:
    enum FillMode { Manual = 0, Fill = 1, Fit = 2 };
    Q_ENUM(FillMode)

    explicit ImageLayer(QObject *parent = nullptr);
    ImageLayer(const AssetItemPtr &asset, QObject *parent = nullptr);

    void addItem(const AssetItemPtr &asset);
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode fillMode);
    QString fileName() const;
    AssetItem *currentAsset() const;
    QList<QUuid> assetIds() const;

    int contentWidth() const override;
    int contentHeight() const override;
    QVector2D scale() const override;
    void setScale(const QVector2D &scale) override;
    LayerType type() const override { return Image; }
    QUuid textureId() const override;
    void newTextureId() override;
    ItemView itemView(int index, const QSize &canvas, bool withImage) const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager) override;
    void itemContentChanged() override;

signals:
    void fileChanged();

private:
    AssetItem *assetAt(int index) const;
    // The scale the fill mode gives content of that size on a canvas of that size (the layer's own
    // canvas when none is given); the layer's own scale in manual mode.
    QVector2D scaleForContent(double width, double height, QSizeF canvas = QSizeF()) const;
    QUuid textureIdOf(const AssetItem *asset) const;

    FillMode m_fillMode = Manual;
    QUuid m_offlineTextureId;
};

} // namespace Project
