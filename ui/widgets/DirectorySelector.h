#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// An editable folder field with a browse button that opens the system's folder dialog. An empty
// path is shown as invalid.
class DirectorySelector : public QWidget
{
    Q_OBJECT

public:
    explicit DirectorySelector(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const;
    // The width at which the field shows its whole path, in the font it shows it in.
    int widthShowingPath() const;

signals:
    void valueChanged(const QString &path);

protected slots:
    void triggerSelector();
    void validate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_lineEdit;
    QPushButton *m_browseButton;
    QString m_path;
};
