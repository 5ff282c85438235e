#pragma once

#include "ui/canvas/hud/EffectEditor.h"

#include <QList>

namespace Hud {

class EffectEditorQuadHandle;

// A "quad-editor" property as four corners dragged on the canvas, joined by a dotted outline.
class EffectEditorQuad : public EffectEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 50 };

    EffectEditorQuad(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~EffectEditorQuad() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    // Top left, top right, bottom left, bottom right; empty while the value is empty.
    QList<EffectEditorQuadHandle *> handles() const { return m_handles; }

public slots:
    void setValuesFromEffect() override;
    void handleMoved();
    void handleReleased();
    void valueChanging();
    void valueChanged();

private:
    void placeHandles(const QVariantMap &stored);
    QVariantMap value() const;

    EffectPropertyInfo m_property;
    QList<EffectEditorQuadHandle *> m_handles;
};

} // namespace Hud
