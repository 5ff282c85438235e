#pragma once

#include <QDialog>

class DialogFrame;
class QPushButton;

// Asks, while a batch runs, whether to stop it. "Stop exporting" accepts; "Continue exporting",
// the close button and Escape reject and the batch goes on.
class BatchInterruptDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BatchInterruptDialog(QWidget *parent = nullptr);
    ~BatchInterruptDialog() override;

    QPushButton *stopButton() const { return m_stopButton; }
    QPushButton *continueButton() const { return m_continueButton; }
    QPushButton *closeButton() const;

protected slots:
    void updateLayout();

private:
    DialogFrame *m_frame = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_continueButton = nullptr;
};
