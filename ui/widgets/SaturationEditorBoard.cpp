#include "ui/widgets/SaturationEditorBoard.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/SaturationEditor.h"

#include <QFont>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>

SaturationEditorBoard::SaturationEditorBoard(SaturationEditor *editor)
    : m_editor(editor)
{
    setCacheMode(QGraphicsItem::ItemCoordinateCache);
}

void SaturationEditorBoard::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF bounds = rect();
    const double width = bounds.width();
    const double height = bounds.height();
    painter->fillRect(bounds, QColor(48, 48, 48));
    for (int x = 0; x <= width; ++x) {
        double hue = width > 0 ? x / width : 0.0;
        if (hue > 1.0)
            hue -= 1.0;
        painter->setPen(QColor::fromHslF(hue, 1.0, 0.5, 1.0));
        painter->drawLine(x, 0, x, int(height));
    }
    QLinearGradient shade(QPointF(0, 0), QPointF(0, height));
    shade.setColorAt(0.0, QColor(255, 255, 255, 200));
    shade.setColorAt(0.5, QColor(138, 138, 138, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 200));
    painter->setPen(Qt::NoPen);
    painter->fillRect(bounds, shade);
    painter->setPen(QPen(QColor(60, 60, 60), 1.0));
    painter->drawLine(0, int(height / 2.0), int(width), int(height / 2.0));

    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    QFont font(style->font(StyleHelper::FontKey::Default));
    font.setPointSize(std::max(1, int(style->size(0.75))));
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QPointF(int(width - 13.0), 12.0), QStringLiteral("+"));
    painter->drawText(QPointF(int(width - 13.0), int(height - 5.0)), QStringLiteral("-"));
}

void SaturationEditorBoard::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    // Accepting every press brings the matching release here.
}

void SaturationEditorBoard::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_editor->addHandleAt(event->scenePos());
}
