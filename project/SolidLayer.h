/*
 * Holds one colour for a layer, signals when setColor or fromJson replaces it, and stores it with
 * the base layer's JSON.
 */
#pragma once

#include "project/Layer.h"

#include <QColor>

namespace Project {

// A layer that fills the canvas with one colour.
class SolidLayer : public Layer
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stateChanged)

public:
    explicit SolidLayer(QObject *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // A colour has no pixel extent of its own, so both sides report -1.
    int contentWidth() const override { return -1; }
    int contentHeight() const override { return -1; }
    LayerType type() const override { return Solid; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager) override;

private:
    QColor m_color;
};

} // namespace Project
