/*
 * Shows a given text in a read-only, selectable box above a Close button.
 */
#include "ui/dialogs/BenchmarkResults.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

BenchmarkResults::BenchmarkResults(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BenchmarkResults"));
    setWindowTitle(tr("Benchmark Results"));
    resize(400, 479);

    auto *layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    // The container has a fixed place and no layout in the dialog drives it, so resizing the
    // dialog does not stretch the text.
    layoutWidget->setGeometry(10, 10, 381, 461);
    auto *verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_results = new QPlainTextEdit(layoutWidget);
    m_results->setObjectName(QStringLiteral("results"));
    m_results->setReadOnly(true);
    // Set after setReadOnly, which chooses interaction flags of its own and would otherwise
    // replace these.
    m_results->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_results->setPlainText(text);
    verticalLayout->addWidget(m_results);

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, layoutWidget);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::close);
    // Close carries the reject role, so clicking it arrives through this signal.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
}
