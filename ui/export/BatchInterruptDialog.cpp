/*
 * Builds a modal-style question with two answers out of a DialogFrame and reports the choice
 * through QDialog's accepted and rejected results. The constructor fills the frame and lays it out
 * once; later style changes arrive through StyleHelperNotifications and run the same layout code
 * again.
 */
#include "ui/export/BatchInterruptDialog.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/DialogFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BatchInterruptDialog::BatchInterruptDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchInterruptDialog"));
    resize(420, 120);
    m_frame = new DialogFrame(this, QString(), new QVBoxLayout);
    m_frame->title->hide();
    auto *label = new QLabel(tr("<html><head/><body><p>You cannot leave the Batch tab while exporting.</p>"
                                "<p>Would you like to continue exporting?</p></body></html>"),
                             m_frame->contents);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    m_frame->contents->layout()->addWidget(label);
    m_stopButton = m_frame->addFooterButton(QStringLiteral("stopButton"), tr("Stop exporting"));
    m_continueButton = m_frame->addFooterButton(QStringLiteral("continueButton"), tr("Continue exporting"), true);
    // The keyboard starts on the primary answer: a key pressed at once, Return or Space, goes on
    // exporting; stopping the run takes a Tab first.
    m_continueButton->setFocus(Qt::OtherFocusReason);
    // The close button's release closes the dialog, which rejects it, like "Continue exporting".
    connect(m_stopButton, &QPushButton::released, this, &QDialog::accept);
    connect(m_continueButton, &QPushButton::released, this, &QDialog::reject);
    // Run by hand once, as the signal connected next only reports later changes; the frame and its
    // label must exist by now.
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &BatchInterruptDialog::updateLayout);
}

BatchInterruptDialog::~BatchInterruptDialog()
{
    delete m_frame;
}

QPushButton *BatchInterruptDialog::closeButton() const
{
    return m_frame->closeButton;
}

void BatchInterruptDialog::updateLayout()
{
    // Sizes are given in style units and cut to whole pixels. At 16 pixels a unit, 26.25 by 7.5
    // gives the constructor's 420 by 120, and 0.625 gives margins of 10.
    const auto size = [](double units) { return int(StyleHelper::shared()->size(units)); };
    m_frame->contents->layout()->setContentsMargins(size(0.625), size(0.625), size(0.625), size(0.625));
    m_frame->contents->layout()->setSpacing(size(0.625));
    resize(size(26.25), size(7.5));
    m_frame->updateLayout();
}
