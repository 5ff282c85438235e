/*
 * Shows a report for support staff, made of a helper program's output followed by graphics,
 * display and crash sections gathered in this process, and lets the user save it. The constructor
 * builds the form and starts the helper through SystemProbe. Its finished signal brings the output
 * to reportCollected, which adds the other sections. Save stays disabled until a complete report
 * is shown. The crash files are counted separately for the label at the bottom.
 */
#include "ui/dialogs/DiagnosticsDialog.h"

#include "app/Dpi.h"
#include "app/SystemInfo.h"
#include "app/Utilities.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/dialogs/SystemProbe.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/ModalFileChoice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Hidden and system files are included, and the order is whatever the directory gives. Each call
// reads the directory anew, so the count in the label and the list in the report can differ if a
// file appears in between.
QFileInfoList diagnosticsCrashReports()
{
    return QDir(App::crashReportsLocation())
        .entryInfoList({QStringLiteral("*.dmp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

QLabel *diagnosticsHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("type", QStringLiteral("tlheadinglabel"));
    return label;
}

} // namespace

DiagnosticsDialog::DiagnosticsDialog(QWidget *parent)
    : QDialog(parent)
{
    buildForm();
    connect(m_okButton, &QPushButton::released, this, &QDialog::close);
    connect(m_saveReport, &QPushButton::released, this, &DiagnosticsDialog::saveReport);
    connect(m_revealCrashes, &QPushButton::released, this, [] { App::openLocalFile(App::crashReportsLocation()); });
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &DiagnosticsDialog::updateLayout);

    // Comes after buildForm, because it writes to the report box and the Save button.
    collectReport(SystemProbe::helperPath());
    countCrashReports();
}

DiagnosticsDialog::~DiagnosticsDialog() = default;

void DiagnosticsDialog::buildForm()
{
    resize(800, 694);
    registerDialogResources();
    auto *column = new QVBoxLayout;
    m_frame = std::make_unique<DialogFrame>(this, tr("Diagnostics"), column);
    QWidget *contents = m_frame->contents;

    auto *description = new QLabel(tr("If you are experiencing problems running the software, our Support team may "
                                      "ask you for this information to help us investigate the issue."),
                                   contents);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addWidget(diagnosticsHeading(tr("Diagnostic report"), contents));
    m_report = new QPlainTextEdit(contents);
    m_report->setObjectName(QStringLiteral("input_report"));
    m_report->setReadOnly(true);
    column->addWidget(m_report, 1);
    auto *saveRow = new QHBoxLayout;
    m_saveReport = new QPushButton(tr("Save to file"), contents);
    m_saveReport->setObjectName(QStringLiteral("btn_saveReport"));
    saveRow->addWidget(m_saveReport);
    saveRow->addStretch(1);
    column->addLayout(saveRow);

    column->addWidget(diagnosticsHeading(tr("Crash reports"), contents));
    auto *crashRow = new QHBoxLayout;
    // This text is already right for zero reports, so countCrashReports replaces it only when
    // there are some.
    m_crashCount = new QLabel(tr("There are no crash reports saved on this system."), contents);
    m_crashCount->setObjectName(QStringLiteral("label_crashCount"));
    m_revealCrashes = new QPushButton(tr("Show files"), contents);
    m_revealCrashes->setObjectName(QStringLiteral("btn_revealCrashes"));
    crashRow->addWidget(m_crashCount, 1);
    crashRow->addWidget(m_revealCrashes);
    column->addLayout(crashRow);

    m_okButton = m_frame->addFooterButton(QStringLiteral("okButton"), tr("OK"));
    m_okButton->setDefault(true);
}

// Starts a collection and returns without waiting for it. The text arrives later in
// reportCollected.
void DiagnosticsDialog::collectReport(const QString &helperProgram)
{
    // Deleting an earlier probe also drops its connection, so a late result of it cannot overwrite
    // the new report. The new probe is a child of the dialog and goes with it.
    delete m_probe;
    m_saveReport->setEnabled(false);
    m_report->setPlainText(tr("Collecting the diagnostic report…"));
    m_probe = new SystemProbe(helperProgram, {QStringLiteral("diagnostics")}, this);
    // Connected before the start, so that a probe that finishes at once is still heard.
    connect(m_probe, &SystemProbe::finished, this, &DiagnosticsDialog::reportCollected);
    m_probe->start();
}

void DiagnosticsDialog::reportCollected(const QByteArray &output)
{
    // The text ends at the first zero byte, or at the end of the output when there is none: "abc",
    // a zero byte and "xyz" give "abc". Output that is empty or begins with a zero byte counts as
    // a failure.
    const int end = output.indexOf('\0');
    const QString helperText = QString::fromUtf8(end < 0 ? output : output.left(end));
    if (helperText.isEmpty()) {
        // On this path Save stays disabled, so the failure message cannot be saved as a report.
        m_report->setPlainText(tr("Report could not be generated! Please try running %1 as an Administrator.")
                                   .arg(QCoreApplication::applicationName()));
        return;
    }
    // Nothing is put between the parts, so each has to end with its own line break, the helper's
    // text included; otherwise "graphics:" would continue its last line. The sections are made
    // only now and show the state at this moment.
    m_report->setPlainText(helperText + graphicsSection() + displaysSection() + crashesSection());
    m_saveReport->setEnabled(true);
}

QString DiagnosticsDialog::graphicsSection() const
{
    QString section = QStringLiteral("graphics:\n");
    section += QStringLiteral("    vendor: %1\n").arg(App::SystemInfo::openGLVendor());
    section += QStringLiteral("    renderer: %1\n").arg(App::SystemInfo::openGLRenderer());
    section += QStringLiteral("    openglVersion: %1\n").arg(App::SystemInfo::openGLVersion());
    section += QStringLiteral("    glslVersion: %1\n").arg(App::SystemInfo::glslVersion());
    section += QStringLiteral("    maxTextureSize: %1\n").arg(App::SystemInfo::maxTextureSize());
    section += App::SystemInfo::openCLReport(QStringLiteral("    "), false);
    return section;
}

// Lists each screen with its full size, the size left for windows and its pixel ratio to one
// decimal, followed by the DPI values of the process and of the main window.
QString DiagnosticsDialog::displaysSection() const
{
    auto sizeText = [](const QSize &size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); };
    QString section = QStringLiteral("displays:\n");
    for (const QScreen *screen : QGuiApplication::screens()) {
        section += QStringLiteral("    - %1, %2 (available %3), %4 device pixel ratio\n")
                       .arg(screen->name(), sizeText(screen->size()), sizeText(screen->availableSize()))
                       .arg(screen->devicePixelRatio(), 0, 'f', 1);
    }
    // The parent's top-level window stands for the main window. Without a parent the dialog
    // measures itself, and the cast is needed because this method is const.
    QWidget *window = parentWidget() ? parentWidget()->window() : const_cast<DiagnosticsDialog *>(this);
    const double dpi = windowDpi(window);
    section += QStringLiteral("additional DPI info:\n");
    section += QStringLiteral("    - is per-monitor DPI aware? ") +
               (isPerMonitorDpiAware() ? QStringLiteral("yes\n") : QStringLiteral("no\n"));
    section += QStringLiteral("    - system DPI: ") + QString::number(systemDpi(), 'g', 6) + QLatin1Char('\n');
    section += QStringLiteral("    - main window DPI: ") + QString::number(dpi, 'g', 6) + QLatin1Char('\n');
    // 96 DPI is a scale of 100 %, so 144 DPI gives 1.5.
    section += QStringLiteral("    - main window scaling factor: ") + QString::number(dpi / 96.0, 'f', 1) +
               QLatin1Char('\n');
    return section;
}

QString DiagnosticsDialog::crashesSection() const
{
    QString section = QStringLiteral("crashes:\n");
    const QFileInfoList reports = diagnosticsCrashReports();
    if (reports.isEmpty())
        return section + QStringLiteral("    - No saved crash reports on this machine.\n");
    for (const QFileInfo &report : reports) {
        // Not every file system records a creation time.
        const QDateTime created = report.birthTime().isValid() ? report.birthTime() : report.lastModified();
        section += QStringLiteral("    - %1    (%2)    %3 bytes\n")
                       .arg(report.fileName(), created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(report.size());
    }
    return section;
}

// With no reports the button is hidden, since there would be no files to show.
void DiagnosticsDialog::countCrashReports()
{
    const int count = diagnosticsCrashReports().size();
    if (count == 0) {
        m_revealCrashes->hide();
        return;
    }
    m_revealCrashes->show();
    m_crashCount->setText(
        tr("%1 crash report(s) from %2 are saved on this computer.").arg(count).arg(QCoreApplication::applicationName()));
}

// Saves the text exactly as shown and does not collect it again.
void DiagnosticsDialog::saveReport()
{
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/report.txt");
    // A cancelled choice gives an empty list, for which value(0) returns an empty path instead of
    // failing.
    const QString path = modalFileChoice(this, [&](QFileDialog &dialog) {
                             dialog.setWindowTitle(tr("Save report"));
                             dialog.setAcceptMode(QFileDialog::AcceptSave);
                             dialog.selectFile(proposed);
                         }).value(0);
    if (path.isEmpty())
        return;
    // Written whole or not at all: a failed write leaves an earlier file as it was.
    QSaveFile file(path);
    // The Text flag writes line breaks the way the platform does, as CR LF on Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream << m_report->toPlainText() << '\n';
    // The stream buffers its text. Without the flush, commit could put a file in place that lacks
    // the end of the report.
    stream.flush();
    // Only now does the file appear under the chosen name. Until then QSaveFile has written to a
    // temporary one.
    file.commit();
}

void DiagnosticsDialog::updateLayout()
{
    m_frame->updateLayout();
}
