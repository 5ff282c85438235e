#pragma once

#include "ui/widgets/TabChain.h"

#include <QDialog>

class DialogFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Project {
namespace Export {
class Batcher;
}
}

// The summary of a finished batch: elapsed time, how many images were written of how many, the
// folders written into (each with a button that opens it) and the run's error messages.
class BatchCompletedDialog : public QDialog
{
    Q_OBJECT

public:
    BatchCompletedDialog(Project::Export::Batcher *batcher, quint64 elapsedMilliseconds, QWidget *parent = nullptr);
    ~BatchCompletedDialog() override;

    static QString elapsedText(quint64 milliseconds);

    QLabel *titleLabel() const;
    QLabel *summaryLabel() const { return m_summary; }
    QWidget *exportLocations() const { return m_exportLocations; }
    QPlainTextEdit *errorsText() const { return m_errors; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *closeButton() const;

protected slots:
    void updateLayout();

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DialogFrame *m_frame = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_exportLocations = nullptr;
    QPlainTextEdit *m_errors = nullptr;
    QPushButton *m_okButton = nullptr;
    TabChain m_tabChain{TabChain::Visible, 1};
};
