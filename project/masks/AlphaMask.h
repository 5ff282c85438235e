#pragma once

#include "project/masks/InvertibleMask.h"

namespace Project {
namespace Masks {

// Takes its shape from the transparency of the owner's image.
class AlphaMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)

public:
    explicit AlphaMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Alpha); }
    MaskRenderInfo renderInfo(float width, float height) const override;
};

} // namespace Masks
} // namespace Project
