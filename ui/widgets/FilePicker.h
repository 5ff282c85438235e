#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QMimeData;
class QPushButton;

// A read-only file field with a browse button. A file can be dropped onto it from the desktop, and
// the picker can itself be dragged out as that file.
class FilePicker : public QWidget
{
    Q_OBJECT

public:
    // filter: a file-dialog name filter such as "*.cube *.3dl".
    explicit FilePicker(const QString &filter, QWidget *parent = nullptr);

    // Shows the file without emitting fileSelected, which is kept for the user's own choices.
    void setFilePath(const QString &path);
    QString filePath() const;

signals:
    void fileSelected(const QString &filename);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void openFileDialog();
    // The local file a drag carries when it is one file matching the filter, else an empty string.
    QString droppedFile(const QMimeData *mimeData) const;

    QString m_filter;
    QString m_filePath;
    QPushButton *m_browseButton;
    QLineEdit *m_lineEdit;
};
