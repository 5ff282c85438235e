#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress dialog matching MessageDialog: title, message, progress bar and an optional Cancel
// button. Cancel and the close button reject the dialog; the caller decides what cancelling does.
class ProgressBox : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressBox(QWidget *parent = nullptr);
    ~ProgressBox() override;

    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setCancelable(bool cancelable);
    // (0, 0) shows the busy indicator.
    void setRange(int minimum, int maximum);
    void setValue(int value);

protected slots:
    void updateLayout();

private:
    QWidget *m_header;
    QLabel *m_title;
    QPushButton *m_closeButton;
    QLabel *m_message;
    QProgressBar *m_progressBar;
    QWidget *m_footer;
    QDialogButtonBox *m_actions;
};
