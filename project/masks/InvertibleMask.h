#pragma once

#include "project/masks/Mask.h"

namespace Project {
namespace Masks {

// A mask whose coverage a flag of its own turns inside out. Each subclass declares the "inverted"
// property itself, at its place among the subclass's settings: clipboard bodies list properties in
// declaration order.
class InvertibleMask : public Mask
{
    Q_OBJECT

public:
    void invert() override;
    bool inverted() const override { return m_inverted; }
    void setInverted(bool inverted);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;

protected:
    explicit InvertibleMask(QObject *parent);

    // Subclasses add their own values to the flag's.
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    bool m_inverted = false;
};

} // namespace Masks
} // namespace Project
