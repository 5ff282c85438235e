#include "ui/widgets/CheckBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    setProperty("type", QStringLiteral("tlcheckbox"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QCheckBox::mousePressEvent(event);
        return;
    }
    // The press is not passed on, so the button is never down and the release cannot click again.
    toggle();
    event->accept();
}

void CheckBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggle();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}
