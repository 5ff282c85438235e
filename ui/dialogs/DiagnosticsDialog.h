#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class DialogFrame;
class SystemProbe;

// A plain-text report about the machine for support: what the diagnostics helper prints, the
// graphics facts, the displays with their DPI figures and the saved crash reports. The helper runs
// in the background while the dialog shows; the report can be saved to a file, and the crash
// reports' folder opened.
class DiagnosticsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DiagnosticsDialog(QWidget *parent = nullptr);
    ~DiagnosticsDialog() override;

    // The helper program the report starts with; the constructor uses SystemProbe::helperPath.
    // Restarts the collection.
    void collectReport(const QString &helperProgram);

public slots:
    void updateLayout();

private:
    void buildForm();
    void reportCollected(const QByteArray &output);
    void countCrashReports();
    void saveReport();
    QString graphicsSection() const;
    QString displaysSection() const;
    QString crashesSection() const;

    std::unique_ptr<DialogFrame> m_frame;
    SystemProbe *m_probe = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QPushButton *m_saveReport = nullptr;
    QLabel *m_crashCount = nullptr;
    QPushButton *m_revealCrashes = nullptr;
    QPushButton *m_okButton = nullptr;
};
