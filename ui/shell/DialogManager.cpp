#include "ui/shell/DialogManager.h"

#include "app/Log.h"

#include <QDialog>

#include <algorithm>

DialogManager *DialogManager::instance()
{
    // Never destroyed: dialogs may be queued until the very end of the program.
    static DialogManager *manager = new DialogManager();
    return manager;
}

DialogManager::DialogManager()
{
    connect(this, &DialogManager::showDialog, this, &DialogManager::handleDialogs);
}

void DialogManager::queueDialog(const QString &key, QDialog *dialog)
{
    if (!dialog)
        return;

    const bool sameAsCurrent = m_hasCurrent && m_current.key == key;
    const bool sameAsLast = !m_queue.isEmpty() && m_queue.last().key == key;
    if (sameAsCurrent || sameAsLast) {
        LOG_INFO("ui_dialog-manager") << QStringLiteral("Dropped a dialog already showing or waiting:") << key;
        // The caller handed the dialog over and never touches it again; left alone it would linger
        // as a hidden child of its parent. Never delete the very dialog that is running or waiting.
        const bool isQueuedInstance = (m_hasCurrent && m_current.dialog == dialog)
                                      || std::any_of(m_queue.cbegin(), m_queue.cend(),
                                                     [dialog](const Entry &entry) { return entry.dialog == dialog; });
        if (!isQueuedInstance)
            delete dialog;
        return;
    }

    m_queue.append(Entry{key, dialog});
    if (!m_running)
        emit showDialog();
}

void DialogManager::handleDialogs()
{
    if (m_running)
        return;
    m_running = true;
    while (!m_queue.isEmpty()) {
        m_current = m_queue.takeFirst();
        m_hasCurrent = true;
        if (m_current.dialog)
            m_current.dialog->exec();
        // The dialog may have gone with its parent while it ran; QPointer then holds null.
        delete m_current.dialog.data();
        m_current = Entry();
        m_hasCurrent = false;
    }
    m_running = false;
}
