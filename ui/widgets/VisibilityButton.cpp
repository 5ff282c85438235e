/*
 * Makes Return and Enter flip the check box when the key is released. The button filters its own
 * events, so these releases are consumed before QCheckBox's own handling sees them.
 */
#include "ui/widgets/VisibilityButton.h"

#include <QKeyEvent>
#include <QVariant>

VisibilityButton::VisibilityButton(QWidget *parent)
    : QCheckBox(parent)
{
    setProperty("type", QStringLiteral("tlvisibility-dark"));
    installEventFilter(this);
}

bool VisibilityButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            toggle();
            return true;
        }
    }
    return QCheckBox::eventFilter(watched, event);
}
