#include "automation/InputBlocking.h"

#include "automation/JsonClient.h"
#include "automation/ObjectLocating.h"

#include <QApplication>
#include <QWidget>

namespace {

// The window a window was opened from: the window of its parent widget, null for a window of its own.
const QWidget *inputBlockingOwner(const QWidget *window)
{
    const QWidget *parent = window->parentWidget();
    return parent ? parent->window() : nullptr;
}

bool inputBlockingBelongsTo(const QWidget *window, const QWidget *owner)
{
    for (const QWidget *step = window; step; step = inputBlockingOwner(step)) {
        if (step == owner)
            return true;
    }
    return false;
}

// An application-modal dialog blocks every window but its own; a window-modal one blocks the
// windows it was opened from and the windows that belong to them.
bool inputBlockingBlocks(const QWidget *dialog, const QWidget *window)
{
    if (inputBlockingBelongsTo(window, dialog))
        return false;
    if (dialog->windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget *owner = inputBlockingOwner(dialog); owner; owner = inputBlockingOwner(owner)) {
        if (inputBlockingBelongsTo(window, owner))
            return true;
    }
    return false;
}

QWidget *inputBlockingDialog(const QWidget *widget)
{
    const QWidget *window = widget->window();
    // The newest modal dialog and its own windows take input, whatever dialogs wait below it.
    const QWidget *newest = QApplication::activeModalWidget();
    if (!newest || inputBlockingBelongsTo(window, newest))
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *dialog : windows) {
        if (dialog->isVisible() && dialog->isModal() && inputBlockingBlocks(dialog, window))
            return dialog;
    }
    return nullptr;
}

} // namespace

QtJson::JsonObject inputBlockedError(QWidget *widget)
{
    QWidget *dialog = inputBlockingDialog(widget);
    if (!dialog)
        return QtJson::JsonObject();
    return makeErrorResult(QStringLiteral("BlockedByModalDialog"),
                           QStringLiteral("`%1` takes no input while the modal dialog `%2` is open")
                               .arg(objectPathOf(widget), objectPathOf(dialog)));
}
