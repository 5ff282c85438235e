#pragma once

#include "project/Layer.h"

namespace Project {

// A layer without content of its own: its effects and masks work on the layers below it.
class AdjustmentLayer : public Layer
{
    Q_OBJECT

public:
    explicit AdjustmentLayer(QObject *parent = nullptr);

    int contentWidth() const override { return -1; }
    int contentHeight() const override { return -1; }
    LayerType type() const override { return Adjustment; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager) override;
};

} // namespace Project
