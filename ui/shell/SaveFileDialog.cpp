#include "ui/shell/SaveFileDialog.h"

#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/TransientWindow.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The wildcard patterns of a name filter such as "Images (*.jpg *.jpeg)", or of a bare pattern list.
QStringList saveFileDialogPatterns(const QString &filter)
{
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QString SaveFileDialog::ask(QWidget *owner, const QString &caption, const QString &start, const QString &filter,
                            const QString &defaultExtension)
{
    const bool owned = owner != nullptr;
    const QPointer<QWidget> ownerAlive(owner);
    // On the heap: a dialog on the stack would be deleted a second time by its dying owner.
    const QPointer<SaveFileDialog> dialog = new SaveFileDialog(owner, caption, start, filter, defaultExtension);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if ((owned && !ownerAlive) || !dialog)
        return QString();
    const QString path = accepted ? dialog->m_chosenPath : QString();
    delete dialog.data();
    return path;
}

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption, const QString &start, const QString &filter,
                               const QString &defaultExtension)
    : FileDialog(parent, caption, start, filter)
    , m_defaultExtension(defaultExtension)
{
    setAcceptMode(QFileDialog::AcceptSave);
    // The final name is known only once the dialog is answered, so this dialog asks about replacing
    // it, and stays open after a No: a platform's own dialog would have closed by then.
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
}

void SaveFileDialog::accept()
{
    const QString typed = typedPath();
    // A folder chosen in the list is opened by the dialog itself.
    if (typed.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    if (QFileInfo(typed).isDir()) {
        openFolder(typed);
        return;
    }
    const QString path = completedPath(typed);
    const QFileInfo target(path);
    if (target.exists() && !target.isDir() && !replacingAllowed(path))
        return;
    m_chosenPath = path;
    // Closed here: the file dialog's own acceptance would go by its list's selection.
    QDialog::accept();
}

QLineEdit *SaveFileDialog::nameField() const
{
    return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QString SaveFileDialog::typedPath() const
{
    // The name field, not the list's selection, says what the user chose: the selection follows the
    // typed name only while the field has the keyboard focus.
    const QLineEdit *field = nameField();
    QString typed = field ? QDir::fromNativeSeparators(field->text()) : QString();
    if (typed.isEmpty())
        return QString();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed.replace(0, 1, QDir::homePath());
    return directory().absoluteFilePath(typed);
}

void SaveFileDialog::openFolder(const QString &folder)
{
    QLineEdit *field = nameField();
    // The completions of the typed path stay up when the key that opened the folder reached the
    // field past them, and list the folder's entries, or nothing, over the file types.
    if (field->completer() && field->completer()->popup())
        field->completer()->popup()->hide();
    setDirectory(folder);
    // Left in the field, the path would name the folder now shown, which can be neither saved nor
    // opened again.
    field->clear();
}

QString SaveFileDialog::completedPath(const QString &typedPath) const
{
    const QFileInfo typed(typedPath);
    QString name = typed.fileName();
    // Dots that end a name stand for the extension left out.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (QFileInfo(name).suffix().isEmpty() || !selectedFilterAccepts(name))
        name += QLatin1Char('.') + m_defaultExtension;
    return QDir(typed.path()).filePath(name);
}

bool SaveFileDialog::selectedFilterAccepts(const QString &fileName) const
{
    for (const QString &pattern : saveFileDialogPatterns(selectedNameFilter())) {
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(fileName).hasMatch())
            return true;
    }
    return false;
}

bool SaveFileDialog::replacingAllowed(const QString &path)
{
    const QPointer<SaveFileDialog> alive(this);
    const QPointer<MessageDialog> question = new MessageDialog(this);
    TransientWindow::makeWindowModal(question.data());
    question->setTitle(QCoreApplication::translate("SaveFileDialog", "File already exists"));
    question->setMessage(QCoreApplication::translate("SaveFileDialog", "\"%1\" already exists. Do you want to replace it?")
                             .arg(QFileInfo(path).fileName()));
    question->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    // Return keeps the file that is there.
    question->setPrimaryButton(QDialogButtonBox::No);
    const int answer = question->exec();
    delete question.data();
    return alive && answer == QDialogButtonBox::Yes;
}
