#pragma once

#include <QGraphicsObject>

namespace Hud {

class MaskEditorVectorHandle;

// One control point of a vector mask point: a dot at the end of its control line. Its handle takes
// every event aimed at it.
class MaskEditorVectorControlPoint : public QGraphicsObject
{
public:
    enum { Type = UserType + 82 };

    explicit MaskEditorVectorControlPoint(MaskEditorVectorHandle *handle);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Its size to the pointer follows the editor's mode.
    void modeChanged() { prepareGeometryChange(); }

private:
    MaskEditorVectorHandle *m_handle;
    QRectF m_rect = QRectF(-2, -2, 4, 4);
    bool m_active = false;
};

} // namespace Hud
