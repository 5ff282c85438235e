#pragma once

#include <QFileDialog>

class QHeaderView;

// The program's file dialog. Where it is the framework's own dialog (on platforms without one of
// their own, and for the save dialogs) the size, type and date of each file show whole: the
// framework sizes those columns for its own short texts and font, before the style sheet gives the
// font, and cuts them ("24.…KiB").
//
// It declares no meta-object of its own: whatever finds dialogs by their class (tests, the
// automation server's clients) meets the file dialog it looks like.
class FileDialog : public QFileDialog
{
public:
    explicit FileDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &directory = QString(), const QString &filter = QString());
    ~FileDialog() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The header of the list of files; none while the platform's own dialog stands in.
    QHeaderView *columnsHeader() const;
};
