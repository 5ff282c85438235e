#include "ui/widgets/ModalFileChoice.h"

#include "ui/widgets/FileDialog.h"

#include <QPointer>

QStringList modalFileChoice(QWidget *owner, const std::function<void(QFileDialog &)> &prepare)
{
    const bool owned = owner != nullptr;
    const QPointer<QWidget> ownerAlive(owner);
    // On the heap: a dialog on the stack would be deleted a second time by its dying owner.
    const QPointer<QFileDialog> dialog = new FileDialog(owner);
    prepare(*dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if ((owned && !ownerAlive) || !dialog)
        return {};
    const QStringList files = accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return files;
}
