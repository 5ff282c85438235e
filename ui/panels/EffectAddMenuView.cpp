/*
 * Passes the parent on to QTreeView and adds nothing else.
 */
#include "ui/panels/EffectAddMenuView.h"

EffectAddMenuView::EffectAddMenuView(QWidget *parent)
    : QTreeView(parent)
{
}
