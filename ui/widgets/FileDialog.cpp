#include "ui/widgets/FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

FileDialog::FileDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
    : QFileDialog(parent, caption, directory, filter)
{
    // A desktop's own dialog (a platform theme's, on GNOME or Plasma) is a window the program cannot keep
    // above the ones that stay on top, History among them, nor give its frame and keys as its own.
    setOption(QFileDialog::DontUseNativeDialog);
}

FileDialog::~FileDialog()
{
    // The framework keeps the columns for all its file dialogs when this one goes: they keep the
    // widths, and dialogs that are not the program's stay resizable by hand.
    if (QHeaderView *header = columnsHeader())
        header->setSectionResizeMode(QHeaderView::Interactive);
}

void FileDialog::accept()
{
    // A typed folder is opened by the dialog itself, which stays open with the name field emptied.
    hideCompletions();
    QFileDialog::accept();
}

void FileDialog::hideCompletions()
{
    const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QCompleter *completer = field ? field->completer() : nullptr;
    if (!completer)
        return;
    if (completer->popup())
        completer->popup()->hide();
    completer->setCompletionPrefix(QString());
}

void FileDialog::showEvent(QShowEvent *event)
{
    // Set as the dialog shows: the list exists by then however the dialog was set up. The size,
    // type and date columns follow their texts, and the name takes the rest.
    if (QHeaderView *header = columnsHeader()) {
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    QFileDialog::showEvent(event);
}

QHeaderView *FileDialog::columnsHeader() const
{
    const auto *list = findChild<QTreeView *>(QStringLiteral("treeView"));
    return list ? list->header() : nullptr;
}
