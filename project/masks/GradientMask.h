#pragma once

#include "project/masks/Mask.h"

#include <QPointF>

namespace Project {
namespace Masks {

// A linear ramp between two points, normalised to the surface the mask covers.
class GradientMask : public Mask
{
    Q_OBJECT
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY renderChanged)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY renderChanged)

public:
    explicit GradientMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Gradient); }
    // Inverting swaps the two points, so the mask itself never reads as inverted.
    void invert() override;
    bool inverted() const override { return false; }

    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF &point);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF &point);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    QPointF m_startPoint{0.5, 0.0};
    QPointF m_endPoint{0.5, 1.0};
};

} // namespace Masks
} // namespace Project
