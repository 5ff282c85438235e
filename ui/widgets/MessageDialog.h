#pragma once

#include "ui/widgets/FramedDialog.h"

class QAbstractButton;
class QCheckBox;

// The program's question and message box: a header with title and close button standing in for the
// window frame, a word-wrapped message, an optional "Don't tell me again" box tied to a settings
// key, and a row of standard buttons. exec() returns the clicked QDialogButtonBox::StandardButton,
// or QDialog::Rejected when the dialog was closed without one. Callers make it the program's dialog
// window (TransientWindow::makeWindowModal) before showing it.
class MessageDialog : public FramedDialog
{
    Q_OBJECT

public:
    explicit MessageDialog(QWidget *parent = nullptr, const QString &dontShowKey = QString());
    ~MessageDialog() override;

    void setButtons(QDialogButtonBox::StandardButtons buttons);
    void setPrimaryButton(QDialogButtonBox::StandardButton button);
    // verb: "tell" or "ask", as in "Don't ask me again"; an empty key hides the box.
    void setDontShowAgain(const QString &key, const QString &verb);

    // The QDialogButtonBox::ButtonRole of the button that closed the dialog, -1 when none did.
    int buttonRole() const;

private slots:
    void buttonClicked(QAbstractButton *button);

private:
    QCheckBox *m_dontShowMe;

    int m_buttonRole = -1;
    QString m_dontShowKey;
};

// An error or warning with an OK button. With a timeout below 1 it goes through the application's
// dialog queue; otherwise it shows at once without blocking and closes itself after timeout ms. A
// key that the user's settings hold (the user ticked "Don't tell me again") suppresses it.
void showErrorModal(QWidget *parent, const QString &title, const QString &message, const QString &dontShowKey,
                    int timeout = 0);
void showErrorModalSimple(QWidget *parent, const QString &title, const QString &message, int timeout = 0);
void showError(QWidget *parent, const QString &message, int timeout = 0);
