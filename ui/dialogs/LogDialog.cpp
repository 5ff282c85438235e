/*
 * Builds a form over the running logger, filled once as the dialog is constructed: the log text is
 * a snapshot and is not refreshed while the dialog shows. The check box takes effect as it is
 * toggled, so there is nothing to confirm and OK just closes. After the first resize the layout is
 * left to the frame, which is asked again at each style notification.
 */
#include "ui/dialogs/LogDialog.h"

#include "app/LoggerThread.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DialogFrame.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LogDialog::LogDialog(QWidget *parent)
    : QDialog(parent)
{
    registerDialogResources();
    auto *column = new QVBoxLayout;
    m_frame = std::make_unique<DialogFrame>(this, tr("Logging"), column);
    QWidget *contents = m_frame->contents;
    auto *description = new QLabel(tr("When logging is enabled, information useful for debugging is saved in log "
                                      "files on your computer. These may be useful for developers when identifying "
                                      "problems."),
                                   contents);
    description->setWordWrap(true);
    column->addWidget(description);

    auto *switchRow = new QGridLayout;
    switchRow->addWidget(new QLabel(tr("Enable logging"), contents), 0, 0);
    m_enableLogging = new CheckBox(contents);
    m_enableLogging->setObjectName(QStringLiteral("input_enableLogging"));
    switchRow->addWidget(m_enableLogging, 0, 1);
    m_showOnDebug = new QLabel(tr("THIS SETTING IS IGNORED ON DEBUG BUILDS!"), contents);
    m_showOnDebug->setObjectName(QStringLiteral("label_showOnDebug"));
    m_showOnDebug->setProperty("type", QStringLiteral("tllabel-warning"));
    m_showOnDebug->setStyleSheet(QStringLiteral("margin-bottom: 0"));
    switchRow->addWidget(m_showOnDebug, 0, 2);
    switchRow->setColumnStretch(3, 1);
    column->addLayout(switchRow);

    column->addWidget(new QLabel(tr("Recent log messages:"), contents));
    m_logMessages = new QPlainTextEdit(contents);
    m_logMessages->setObjectName(QStringLiteral("input_logMessages"));
    m_logMessages->setReadOnly(true);
    column->addWidget(m_logMessages, 1);

    m_revealButton = m_frame->addFooterButton(QStringLiteral("revealButton"), tr("Reveal log files"));
    m_okButton = m_frame->addFooterButton(QStringLiteral("okButton"), tr("OK"));
    m_okButton->setDefault(true);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the width passed is 0, which still gives the lower bound of 800.
    resize(widthForAvailableWidth(screen ? screen->availableGeometry().width() : 0), 562);
    m_showOnDebug->hide();

    // Set before toggled is connected below; otherwise opening the dialog with logging on would
    // run toggleLogging and write the setting back.
    m_enableLogging->setChecked(App::LoggerThread::instance().enabled());
    m_logMessages->setPlainText(App::LoggerThread::instance().readAll());

    connect(m_okButton, &QPushButton::released, this, &QDialog::close);
    connect(m_enableLogging, &QCheckBox::toggled, this, &LogDialog::toggleLogging);
    connect(m_revealButton, &QPushButton::released, this, &LogDialog::revealLogFiles);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &LogDialog::updateLayout);
}

// Defaulted here, where DialogFrame is a complete type: the header just declares it, and
// unique_ptr needs the full type to delete it.
LogDialog::~LogDialog() = default;

int LogDialog::widthForAvailableWidth(int availableWidth)
{
    // Adding 0.5 before the floor rounds to the nearest pixel: 1001 gives 900.9, so 901. A width
    // of 1920 gives 1728, cut to 1200.
    const int width = int(std::floor(0.9 * availableWidth + 0.5));
    return std::clamp(width, 800, 1200);
}

void LogDialog::toggleLogging(bool enabled)
{
    // Changed together: the setting keeps the choice, and the second call switches the running
    // logger, whose state the constructor reads.
    App::Settings::instance().setValue(QStringLiteral("logging/enabled"), enabled, App::User);
    App::LoggerThread::instance().setEnabled(enabled);
}

void LogDialog::revealLogFiles()
{
    App::showInFileBrowser(App::appDataLocation() + QStringLiteral("/log.txt"));
}

void LogDialog::updateLayout()
{
    m_frame->updateLayout();
}
