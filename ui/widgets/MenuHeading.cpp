#include "ui/widgets/MenuHeading.h"

#include <QString>

// A menu takes "&" as the mark of a keyboard accelerator; doubled, it shows as written.
MenuHeading::MenuHeading(const QString &text, QObject *parent)
    : QAction(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
{
    setEnabled(false);
}
