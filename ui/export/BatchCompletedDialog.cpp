/*
 * Builds the closing report of a batch once, in the constructor, from the batcher's counts,
 * folders and errors. The batcher is not kept, so later changes to it do not show, and a null one
 * gives an empty report with zero counts. While the widgets are made, the focusable ones join
 * m_tabChain in their visual order; showEvent() focuses the first of them and focusNextPrevChild()
 * steps through the same chain. updateLayout() runs at the end of construction and again on each
 * style notification.
 */
#include "ui/export/BatchCompletedDialog.h"

#include "app/Utilities.h"
#include "render/export/Batcher.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/DialogFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>

BatchCompletedDialog::BatchCompletedDialog(Project::Export::Batcher *batcher, quint64 elapsedMilliseconds, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchCompletedDialog"));
    resize(553, 286);
    m_frame = new DialogFrame(this, tr("Batch Processing Finished (%1)").arg(elapsedText(elapsedMilliseconds)), new QVBoxLayout);
    auto *contents = static_cast<QVBoxLayout *>(m_frame->contents->layout());
    m_summary = new QLabel(m_frame->contents);
    m_summary->setObjectName(QStringLiteral("label_summary"));
    m_summary->setWordWrap(true);
    contents->addWidget(m_summary);
    m_exportLocations = new QWidget(m_frame->contents);
    m_exportLocations->setObjectName(QStringLiteral("exportLocations"));
    contents->addWidget(m_exportLocations);
    auto *errorsLabel = new QLabel(tr("Errors"), m_frame->contents);
    errorsLabel->setObjectName(QStringLiteral("label_errors"));
    errorsLabel->setProperty("type", QStringLiteral("tlheadinglabel"));
    contents->addWidget(errorsLabel);
    m_errors = new QPlainTextEdit(m_frame->contents);
    m_errors->setObjectName(QStringLiteral("textarea_errors"));
    m_errors->setReadOnly(true);
    contents->addWidget(m_errors);
    m_okButton = m_frame->addFooterButton(QStringLiteral("okButton"), tr("OK"), true);

    const int jobs = batcher ? batcher->totalJobs() : 0;
    // Only jobs whose file was written count as exported, so a run where every job failed says so.
    const int exported = batcher ? batcher->exportedCount() : 0;
    // The plural ending follows the number of jobs, not of exported ones: 1 of 3 gives "items", 0
    // of 1 gives "item".
    m_summary->setText(tr("%1 of %2 item%3 successfully exported to")
                           .arg(exported)
                           .arg(jobs)
                           .arg(jobs > 1 ? QStringLiteral("s") : QString()));

    auto *grid = new QGridLayout(m_exportLocations);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(5);
    // Where the run wrote: the folders of its start, also of an output changed or removed since.
    const QStringList folders = batcher ? batcher->outputFolders() : QStringList();
    QSet<QString> listed;
    // The grid row is the folder's index in the full list, so a skipped empty or repeated folder
    // leaves its row unused: for A, A, B the rows 0 and 2 are filled.
    for (int i = 0; i < folders.size(); ++i) {
        const QString folder = folders.at(i);
        if (folder.isEmpty() || listed.contains(folder))
            continue;
        listed.insert(folder);
        auto *path = new QLineEdit(folder, m_exportLocations);
        path->setEnabled(false);
        grid->addWidget(path, i, 0);
        auto *show = new QPushButton(tr("Show in File Manager"), m_exportLocations);
        grid->addWidget(show, i, 1);
        // The folder is captured by value because the button outlives this loop.
        connect(show, &QPushButton::released, this, [folder]() { App::openLocalFile(folder); });
        m_tabChain.append(show);
    }

    const QStringList errors = batcher ? batcher->errors() : QStringList();
    if (!errors.isEmpty())
        m_errors->setPlainText(errors.join(QLatin1Char('\n')));
    // Long reports grow to fit: 3 folders with 3 errors, or 6 errors alone, are enough. Fixing the
    // width first leaves adjustSize() the height alone to change.
    if ((folders.size() >= 3 && errors.size() >= 3) || errors.size() >= 6) {
        setFixedWidth(width());
        adjustSize();
    }
    m_tabChain.append(m_errors);
    m_tabChain.append(m_okButton);
    m_tabChain.append(m_frame->closeButton);
    m_frame->closeButton->setFocusPolicy(Qt::StrongFocus);

    connect(m_okButton, &QPushButton::released, this, &QDialog::close);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &BatchCompletedDialog::updateLayout);
}

BatchCompletedDialog::~BatchCompletedDialog()
{
    delete m_frame;
}

QString BatchCompletedDialog::elapsedText(quint64 milliseconds)
{
    // For 3723500 ms, seconds is 3723.5: fmod leaves 3.500, and the 62 whole minutes split into 1
    // hour and 2 minutes. A run past the hour names its minutes even when they are 0.
    const float seconds = float(milliseconds) / 1000.0f;
    const QString secondsPart = QString::number(std::fmod(seconds, 60.0f), 'f', 3);
    const quint64 totalMinutes = quint64(std::floor(seconds / 60.0f));
    const quint64 minutes = totalMinutes % 60;
    const quint64 hours = totalMinutes / 60;
    if (hours != 0)
        return tr("%1 hours, %2 minutes and %3 seconds").arg(hours).arg(minutes).arg(secondsPart);
    if (minutes != 0)
        return tr("%1 minutes and %2 seconds").arg(minutes).arg(secondsPart);
    return tr("%1 seconds").arg(secondsPart);
}

QLabel *BatchCompletedDialog::titleLabel() const
{
    return m_frame->title;
}

QPushButton *BatchCompletedDialog::closeButton() const
{
    return m_frame->closeButton;
}

void BatchCompletedDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With no folder listed, the first entry is the error text rather than a folder button.
    if (!m_tabChain.widgets().isEmpty() && m_tabChain.widgets().first())
        m_tabChain.widgets().first()->setFocus(Qt::OtherFocusReason);
}

bool BatchCompletedDialog::focusNextPrevChild(bool next)
{
    return m_tabChain.step(next);
}

void BatchCompletedDialog::updateLayout()
{
    m_frame->updateLayout();
}
