#pragma once

#include <QFileDialog>

class QHeaderView;

// The program's file dialog: the framework's own, whatever dialog the desktop offers, so that it
// stands over the window it was opened over like the program's other dialogs. The size, type and
// date of each file show whole: the framework sizes those columns for its own short texts and font,
// before the style sheet gives the font, and cuts them ("24.…KiB").
//
// A folder typed into the name field opens without the list of the field's completions left over
// the file types.
//
// It declares no meta-object of its own: whatever finds dialogs by their class (tests, the
// automation server's clients) meets the file dialog it looks like.
class FileDialog : public QFileDialog
{
public:
    explicit FileDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &directory = QString(), const QString &filter = QString());
    ~FileDialog() override;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

    // Closes the name field's list of completions, which would otherwise come back for the typed path
    // once a folder's contents have loaded.
    void hideCompletions();

private:
    // The header of the list of files; none until the dialog has made its list.
    QHeaderView *columnsHeader() const;
};
