/*
 * Declares an edge mask with one setting of its own, the size, and the overrides that carry it
 * through reset, storage and rendering.
 */
#pragma once

#include "project/masks/InvertibleMask.h"

namespace Project {
namespace Masks {

// Edges of the owner's image, found at the given size.
class EdgeMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY renderChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)

public:
    explicit EdgeMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Edge); }
    double size() const { return m_size; }
    void setSize(double size);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    // The surface size has no influence; the mask's size is merely divided by 100.
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    // Same value as in resetTypeValues; keep the two equal so that a reset matches a new mask.
    double m_size = 40.0;
};

} // namespace Masks
} // namespace Project
