/*
 * Draws a line of white text on a rounded blue box; the text is measured once when it is set, and
 * both the bounds and the painting work from that size.
 */
#include "ui/canvas/hud/Label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

namespace Hud {

Label::Label(QGraphicsItem *parent)
    : QGraphicsItem(parent)
{
}

Label::~Label() = default;

void Label::setText(const QString &text)
{
    // Must come before the size changes, because boundingRect() is computed from it.
    prepareGeometryChange();
    m_text = text;
    m_textSize = QFontMetrics(m_font).size(Qt::TextSingleLine, text);
    update();
}

QRectF Label::boundingRect() const
{
    // A 40 x 15 text gives a 44 x 19 box.
    return QRectF(0, 0, m_textSize.width() + 2 * m_textMargin, m_textSize.height() + 2 * m_textMargin);
}

void Label::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(QColor(52, 132, 230));
    painter->setPen(QColor(Qt::transparent));
    painter->drawRoundedRect(boundingRect(), 2, 2, Qt::AbsoluteSize);
    painter->setPen(Qt::white);
    painter->setFont(m_font);
    painter->drawText(QRectF(m_textMargin, m_textMargin, m_textSize.width(), m_textSize.height()), m_text, QTextOption());
}

} // namespace Hud
