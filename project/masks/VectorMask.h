#pragma once

#include "project/masks/InvertibleMask.h"
#include "project/masks/ProjectVectorMaskPoint.h"

#include <QList>
#include <QPainterPath>
#include <QPair>

namespace Project {
namespace Masks {

// A free-form outline drawn with the pen tool: points normalised to the surface, each a corner
// or the anchor of a Bézier curve with two pixel handles.
class VectorMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(QList<ProjectVectorMaskPoint> points READ points WRITE setPoints NOTIFY renderChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)
    Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY renderChanged)
    Q_PROPERTY(double softness READ softness WRITE setSoftness NOTIFY renderChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY renderChanged)

public:
    static constexpr int maximumPointCount = 10000;

    // What a click on the canvas does.
    enum EditMode { SelectPoints = 0, AddPoints = 1, Slice = 2 };

    explicit VectorMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Vector); }

    QList<ProjectVectorMaskPoint> points() const { return m_points; }
    void setPoints(const QList<ProjectVectorMaskPoint> &points);
    bool closed() const { return m_closed; }
    void setClosed(bool closed);
    double softness() const { return m_softness; }
    void setSoftness(double softness);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    int editMode() const { return m_editMode; }
    void setEditMode(int editMode);
    bool renderingEnabled() const { return m_renderingEnabled; }
    void setRenderingEnabled(bool enabled);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
    MaskRenderInfo renderInfo(float width, float height) const override;

    ProjectVectorMaskPoint pointById(const QUuid &id) const;
    QList<ProjectVectorMaskPoint> selectedPoints() const;
    void setSelection(const QList<QUuid> &ids);

    QPainterPath path(int width, int height) const;
    QList<ProjectVectorMaskPoint> pointsWithSelectedType(int width, int height, int type) const;
    // Handles for an anchor between its neighbours, in pixels: first towards next, second towards
    // previous. A neighbour at (0, 0) counts as absent.
    static QPair<QPointF, QPointF> controlPointsFor(const QPointF &point, const QPointF &previous, const QPointF &next);

signals:
    void selectionChanged(const QList<QUuid> &newSelection);

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    QList<QUuid> selectedIds() const;
    void dropCachedPath() const;

    int m_editMode = AddPoints;
    QList<ProjectVectorMaskPoint> m_points;
    bool m_closed = false;
    double m_softness = 10.0;
    double m_opacity = 100.0;
    bool m_renderingEnabled = true;
    // Built once per outline and surface size; the renderer asks for it on every snapshot.
    mutable QPainterPath m_cachedPath;
    mutable qint32 m_cachedWidth = 0;
    mutable qint32 m_cachedHeight = 0;
};

} // namespace Masks
} // namespace Project
