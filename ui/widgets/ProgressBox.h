#pragma once

#include "ui/widgets/FramedDialog.h"

class QProgressBar;

// The progress dialog matching MessageDialog: title, message, progress bar and an optional Cancel
// button. Cancel and the close button reject the dialog; the caller decides what cancelling does.
class ProgressBox : public FramedDialog
{
    Q_OBJECT

public:
    explicit ProgressBox(QWidget *parent = nullptr);
    ~ProgressBox() override;

    void setCancelable(bool cancelable);
    // (0, 0) shows the busy indicator.
    void setRange(int minimum, int maximum);
    void setValue(int value);

private:
    QProgressBar *m_progressBar;
};
