#include "ui/widgets/MenuHeading.h"

#include <QString>

MenuHeading::MenuHeading(const QString &text, QObject *parent)
    : QAction(text, parent)
{
    setEnabled(false);
}
