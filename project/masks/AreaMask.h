/*
 * Declares the settings of an area mask and the overrides through which they are reset, restored,
 * saved and rendered. The setters share the one renderChanged signal, so a listener learns that
 * the picture is stale but not which setting moved.
 */
#pragma once

#include "project/masks/InvertibleMask.h"

#include <QPointF>
#include <QSizeF>

namespace Project {
namespace Masks {

// A rotated rectangle with curved corners and a soft edge; centre and size are normalised to the
// surface the mask covers.
class AreaMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY renderChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY renderChanged)
    Q_PROPERTY(double rotation READ rotation WRITE setRotation NOTIFY renderChanged)
    Q_PROPERTY(double curvature READ curvature WRITE setCurvature NOTIFY renderChanged)
    Q_PROPERTY(double softness READ softness WRITE setSoftness NOTIFY renderChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY renderChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)

public:
    explicit AreaMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Area); }

    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center);
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF &size);
    // Width and height can be set separately; each leaves the other side of the size as it is.
    void setWidth(double width);
    void setHeight(double height);
    double rotation() const { return m_rotation; }
    // Held to 0..359; values outside end at the nearer limit.
    void setRotation(double rotation);
    double curvature() const { return m_curvature; }
    // Held to 0..1.
    void setCurvature(double curvature);
    double softness() const { return m_softness; }
    // Held to 0..10, so the default 0.2 lies near the hard end of the scale.
    void setSoftness(double softness);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    // Width and height are those of the surface, by which the normalised centre and size are
    // multiplied.
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    // A centred area a quarter of the surface wide and high; resetTypeValues sets the same values
    // again.
    QPointF m_center{0.5, 0.5};
    QSizeF m_size{0.25, 0.25};
    double m_rotation = 0.0;
    double m_curvature = 0.0;
    double m_softness = 0.2;
    double m_opacity = 100.0;
};

} // namespace Masks
} // namespace Project
