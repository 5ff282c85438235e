#pragma once

#include <QGraphicsRectItem>

namespace Hud {

class MaskEditorArea;

// The dotted outline of an area mask's soft edge; dragging its band sets the softness.
class MaskEditorAreaSoftness : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 72 };

    explicit MaskEditorAreaSoftness(MaskEditorArea *owner);
    ~MaskEditorAreaSoftness() override;

    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The softness for a pointer at pos in ring coordinates; null outline point gives 0 and false.
    double softnessAt(const QPointF &pos, bool *onOutline) const;

    MaskEditorArea *m_owner;
};

} // namespace Hud
