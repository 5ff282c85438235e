#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The logo, the program's version, the licence text and the copyright line. A click on the
// dialog's background or a label closes it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void updateLayout();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // At the top right corner, as far from the dialog's frame above it as beside it.
    void placeCloseButton();

    QPushButton *m_closeButton;
    QLabel *m_logo;
    QLabel *m_version;
    QPlainTextEdit *m_legal;
    QLabel *m_copyright;
};
