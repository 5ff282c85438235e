#include "ui/widgets/DropdownBoxInlineHelp.h"

#include <QAction>
#include <QMenu>

DropdownBoxInlineHelp::DropdownBoxInlineHelp(QWidget *parent)
    : DropdownBox(parent)
{
    setPartTypes("tldropdownboxinlinehelp-menu", "tldropdownboxinlinehelp-button", "tldropdownboxinlinehelp-icon");
}

void DropdownBoxInlineHelp::addOption(const QVariant &value, const QString &text, const QString &helpText)
{
    DropdownBox::addOption(value, text);
    QAction *help = menu()->addAction(helpText);
    help->setEnabled(false);
}
