/*
 * Adds a textless progress bar and a Cancel button to the framed dialog and routes both ways of
 * closing it to reject().
 */
#include "ui/widgets/ProgressBox.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressBox::ProgressBox(QWidget *parent)
    : FramedDialog(parent)
{
    setObjectName(QStringLiteral("ProgressBox"));
    resize(303, 109);

    m_progressBar = new QProgressBar(m_contents);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    contentsLayout()->addWidget(m_progressBar);
    addActions(QDialogButtonBox::Cancel);

    connect(m_closeButton, &QPushButton::released, this, &QDialog::reject);
    // Connected to the button box, not to its Cancel button, so the link holds when setCancelable
    // sets the standard buttons again.
    connect(m_actions, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ProgressBox::~ProgressBox() = default;

void ProgressBox::setCancelable(bool cancelable)
{
    if (cancelable) {
        m_actions->setStandardButtons(QDialogButtonBox::Cancel);
        m_footer->show();
        m_closeButton->show();
    } else {
        m_footer->hide();
        m_closeButton->hide();
    }
    // Showing or hiding the footer changes the height the contents need, so the dialog is fitted
    // to them again.
    adjustSize();
}

void ProgressBox::setRange(int minimum, int maximum)
{
    m_progressBar->setRange(minimum, maximum);
}

void ProgressBox::setValue(int value)
{
    m_progressBar->setValue(value);
}
