/*
 * Gives each row a random identity and mirrors its selected state into a property for style
 * sheets; after setSelected the caller runs repolish to bring the look up to date.
 */
#include "ui/widgets/WidgetListItem.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>

WidgetListItem::WidgetListItem(QWidget *parent)
    : QWidget(parent)
    , m_identity(QUuid::createUuid())
{
    setFocusPolicy(Qt::StrongFocus);
    setProperty("type", "tllist-item");
}

QUuid WidgetListItem::uuid() const
{
    return m_identity;
}

void WidgetListItem::setSelected(bool state)
{
    if (state == m_selected)
        return;
    m_selected = state;
    setProperty("selected", state);
}

void WidgetListItem::repolish()
{
    style()->polish(this);
    // Descendants are polished too, since a style rule for them can depend on the row's property.
    const QList<QWidget *> descendants = findChildren<QWidget *>();
    for (QWidget *child : descendants)
        child->style()->polish(child);
}

void WidgetListItem::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
