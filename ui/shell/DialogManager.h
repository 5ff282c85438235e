#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;

// The application-wide queue of modal dialogs. Dialogs never stack: each runs modally to its end
// and is deleted before the next one is shown, and a dialog asked for twice in a row under the same
// key is shown once. GUI thread only.
class DialogManager : public QObject
{
    Q_OBJECT

public:
    static DialogManager *instance();

    // Takes ownership of the dialog. When the manager is idle this returns only after the dialog,
    // and every dialog queued meanwhile, has been shown and deleted; while a dialog runs it returns
    // at once. A dialog whose key matches the one showing or the last one waiting is deleted unshown.
    void queueDialog(const QString &key, QDialog *dialog);

signals:
    void showDialog();

public slots:
    void handleDialogs();

private:
    DialogManager();

    struct Entry {
        QString key;
        // A queued dialog can still die with its parent before its turn comes.
        QPointer<QDialog> dialog;
    };

    QList<Entry> m_queue;
    Entry m_current;
    bool m_hasCurrent = false;
    bool m_running = false;
};
