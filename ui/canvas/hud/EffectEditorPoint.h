/*
 * Declares an editor that maps one property of an effect to the position of a draggable handle, in
 * both directions.
 */
#pragma once

#include "ui/canvas/hud/EffectEditor.h"

#include <QRectF>

namespace Hud {

// A "number-pair" property as a point dragged on the canvas.
class EffectEditorPoint : public EffectEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 40 };

    EffectEditorPoint(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~EffectEditorPoint() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

public slots:
    void setValuesFromEffect() override;
    void valueChanging();
    void valueChanged();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QVariantMap value() const;

    EffectPropertyInfo m_property;
    // Set from the first mouse move to the release; while set, setValuesFromEffect() ignores the
    // effect.
    bool m_dragging = false;
    // Null when no value was found at construction, which also makes boundingRect() empty.
    QRectF m_handleRect;
};

} // namespace Hud
