/*
 * Saves and loads a layer through its base class, writing an empty "typeProperties" object and
 * announcing state and render changes only after the base fields are read.
 */
#include "project/AdjustmentLayer.h"

#include <QJsonObject>

namespace Project {

AdjustmentLayer::AdjustmentLayer(QObject *parent)
    : Layer(parent)
{
}

QJsonObject AdjustmentLayer::toJson() const
{
    QJsonObject json = Layer::toJson();
    json.insert(QStringLiteral("typeProperties"), QJsonObject());
    return json;
}

void AdjustmentLayer::fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager)
{
    Layer::fromJson(json, assetManager);
    emit stateChanged();
    emit renderChanged();
}

} // namespace Project
