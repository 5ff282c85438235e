#pragma once

#include "ui/widgets/FileDialog.h"

#include <QString>

class QLineEdit;

// The dialog that asks where a project or an exported image goes. A typed name that has no extension,
// or one that the chosen filter does not take, gets the dialog's default extension, as the save
// dialogs of the program's home platform append their filter's: "holiday" becomes "holiday.png". The
// question whether to replace a file asks about that final name. A typed folder opens, with the name
// field emptied for the name to save under there.
class SaveFileDialog : public FileDialog
{
public:
    // Asks over owner, starting at the start path (a folder, or a file whose folder opens with its
    // name filled in), and returns the final path; empty when the dialog is cancelled, or when owner
    // was deleted while the dialog ran. defaultExtension is without the dot.
    static QString ask(QWidget *owner, const QString &caption, const QString &start, const QString &filter,
                       const QString &defaultExtension);

    void accept() override;

private:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &start, const QString &filter,
                   const QString &defaultExtension);

    QLineEdit *nameField() const;
    // The file the name field names, in the folder shown; empty while the field is.
    QString typedPath() const;
    void openFolder(const QString &folder);
    QString completedPath(const QString &typedPath) const;
    bool selectedFilterAccepts(const QString &fileName) const;
    // False also when the dialog went with its owner while the question showed.
    bool replacingAllowed(const QString &path);

    QString m_defaultExtension;
    QString m_chosenPath;
};
