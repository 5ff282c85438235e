#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class CheckBox;
class DialogFrame;

// Switches the program's logging on or off, shows the recent log messages and reveals the log file.
class LogDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LogDialog(QWidget *parent = nullptr);
    ~LogDialog() override;

    // 0.9 of the available width, kept within 800 to 1200 pixels.
    static int widthForAvailableWidth(int availableWidth);

public slots:
    void toggleLogging(bool enabled);
    void revealLogFiles();
    void updateLayout();

private:
    std::unique_ptr<DialogFrame> m_frame;
    CheckBox *m_enableLogging = nullptr;
    QLabel *m_showOnDebug = nullptr;
    QPlainTextEdit *m_logMessages = nullptr;
    QPushButton *m_revealButton = nullptr;
    QPushButton *m_okButton = nullptr;
};
