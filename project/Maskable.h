#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

namespace Project {
namespace Masks {
class Mask;
}
}

typedef Project::Masks::Mask *MaskPtr;

namespace Project {

// What layers and effect instances share as owners of an ordered mask list, so mask panels,
// mask commands and canvas editors treat both alike.
class Maskable
{
public:
    enum class Kind { Layer = 0, Effect = 1 };

    virtual ~Maskable() = default;
    virtual QString displayName() const = 0;
    virtual Kind kind() const = 0;
    virtual QList<MaskPtr> masks() const = 0;
    virtual bool hasMask(const QUuid &id) const = 0;
    virtual void addMask(MaskPtr mask, int index) = 0;
    virtual void addMasks(const QList<QPair<int, MaskPtr>> &masks) = 0;
    virtual void removeMask(MaskPtr mask) = 0;
    virtual void removeMasks(const QList<MaskPtr> &masks) = 0;
    virtual void reorderMasks(const QList<MaskPtr> &masks) = 0;
};

} // namespace Project
