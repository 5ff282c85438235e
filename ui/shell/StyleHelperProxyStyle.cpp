/*
 * Draws the drop indicator of item views in the theme's colour and fixes a few style hints,
 * leaving the rest to QProxyStyle. The colour is looked up in the shared theme at each paint, so a
 * changed theme shows at the next repaint.
 */
#include "ui/shell/StyleHelperProxyStyle.h"

#include "ui/shell/StyleHelper.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>

StyleHelperProxyStyle::StyleHelperProxyStyle(std::shared_ptr<StyleHelper> styleHelper)
    : QProxyStyle()
    , m_styleHelper(std::move(styleHelper))
{
}

void StyleHelperProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                          const QWidget *widget) const
{
    if (element == PE_IndicatorItemViewItemDrop && option && painter) {
        // The caller's painter gets its own pen and brush back afterwards.
        painter->save();
        QPen pen(m_styleHelper->color(StyleHelper::ColorKey::FocusBorder), 2, Qt::SolidLine, Qt::SquareCap,
                 Qt::BevelJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::transparent);
        // Only the top edge is drawn, whatever the height of the rectangle.
        painter->drawLine(option->rect.topLeft(), option->rect.topRight());
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int StyleHelperProxyStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                     QStyleHintReturn *returnData) const
{
    switch (hint) {
    // This hint is a mask of mouse buttons, not a yes or no.
    case SH_Slider_AbsoluteSetButtons:
        return Qt::AllButtons;
    case SH_EtchDisabledText:
    case SH_ComboBox_Popup:
    case SH_Menu_Mask:
    case SH_Menu_FadeOutOnHide:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
