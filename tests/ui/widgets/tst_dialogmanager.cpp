/*
 * Drives DialogManager's queue with real dialogs that close themselves, and compares the order in
 * which they were shown. On an idle queue, queueDialog returns after its dialog and those queued
 * meanwhile have closed, so a test can check m_log straight after the outer call. The nested calls
 * come from whileShown, which RecordingDialog runs from a timer once it is open, and they return
 * without waiting. The dialogs share one log, and a parent window that goes takes its dialogs with
 * it.
 */
#include "tests/support/TestSupport.h"
#include "ui/shell/DialogManager.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest/QtTest>

#include <functional>

namespace {

// A dialog that records when it is shown and closes itself from a timer, optionally queueing more
// dialogs while it runs, as a real dialog's handlers would.
class RecordingDialog : public QDialog
{
public:
    RecordingDialog(const QString &name, QStringList *log, QWidget *parent)
        : QDialog(parent)
        , m_name(name)
        , m_log(log)
    {
        setObjectName(name);
    }

    std::function<void()> whileShown;

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        m_log->append(m_name);
        // The zero timer fires when the event loop runs again, so whileShown finds the dialog
        // already open. The dialog is the timer's context object: if it is destroyed first, the
        // lambda is dropped instead of running on a dead object.
        QTimer::singleShot(0, this, [this]() {
            if (whileShown)
                whileShown();
            // Started after whileShown returns, so whatever that queues meets a dialog that is
            // still running.
            QTimer::singleShot(10, this, &QDialog::accept);
        });
    }

private:
    QString m_name;
    // Not owned: points at the test class's m_log, which outlives the dialogs.
    QStringList *m_log;
};

} // namespace

class TestDialogManager : public QObject
{
    Q_OBJECT

private:
    RecordingDialog *makeDialog(const QString &name)
    {
        // The window owns the dialog, so one left over by the manager can be found among
        // m_window's children and goes with it in cleanup().
        auto *dialog = new RecordingDialog(name, &m_log, m_window);
        dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        dialog->setWindowModality(Qt::WindowModal);
        return dialog;
    }

    void queue(const QString &key, const QString &name)
    {
        DialogManager::instance()->queueDialog(key, makeDialog(name));
    }

    QWidget *m_window = nullptr;
    QStringList m_log;

private slots:
    void init()
    {
        // init() runs before each data row as well, so every row starts with an empty log and a
        // fresh parent window.
        m_log.clear();
        m_window = new QWidget();
        m_window->show();
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void idleQueueShowsAtOnceAndReturnsAfterDeletion()
    {
        QPointer<QDialog> dialog = makeDialog(QStringLiteral("A"));
        DialogManager::instance()->queueDialog(QStringLiteral("a"), dialog);
        QCOMPARE(m_log, QStringList{QStringLiteral("A")});
        QVERIFY(dialog.isNull());
    }

    void orderAndDuplicates_data()
    {
        QTest::addColumn<QStringList>("queuedWhileAShows");
        QTest::addColumn<QStringList>("shown");
        // Each entry is "key:name"; keys decide duplicates, names identify what was shown.
        QTest::newRow("A again is dropped") << QStringList{"a:A2"} << QStringList{"A"};
        QTest::newRow("B twice keeps one B") << QStringList{"b:B", "b:B2"} << QStringList{"A", "B"};
        // When the second b arrives, c is last in line and a is showing. Neither key matches, so
        // B2 is kept although B is still waiting.
        QTest::newRow("B C B keeps all, only the last is compared")
            << QStringList{"b:B", "c:C", "b:B2"} << QStringList{"A", "B", "C", "B2"};
        QTest::newRow("B then A drops A (matches the one showing)")
            << QStringList{"b:B", "a:A2"} << QStringList{"A", "B"};
        QTest::newRow("order kept") << QStringList{"c:C", "b:B", "d:D"} << QStringList{"A", "C", "B", "D"};
    }

    void orderAndDuplicates()
    {
        QFETCH(QStringList, queuedWhileAShows);
        QFETCH(QStringList, shown);

        QList<QPointer<QDialog>> dropped;
        RecordingDialog *first = makeDialog(QStringLiteral("A"));
        first->whileShown = [&]() {
            for (const QString &entry : queuedWhileAShows) {
                const QStringList parts = entry.split(QLatin1Char(':'));
                RecordingDialog *dialog = makeDialog(parts.at(1));
                // Taken before queueDialog, which may delete a dropped dialog before it returns;
                // the raw pointer must not be used after that call.
                QPointer<QDialog> guard(dialog);
                DialogManager::instance()->queueDialog(parts.at(0), dialog);
                // Queueing while a dialog runs never blocks; nothing new is shown yet.
                QCOMPARE(m_log.last(), QStringLiteral("A"));
                dropped.append(guard);
            }
        };
        DialogManager::instance()->queueDialog(QStringLiteral("a"), first);

        QCOMPARE(m_log, shown);
        // Shown dialogs are deleted after closing, dropped ones at once: none is left over.
        for (const auto &dialog : dropped)
            QVERIFY(dialog.isNull());
        QVERIFY(m_window->findChildren<QDialog *>().isEmpty());
    }

    void keyFreeAgainAfterItsDialogClosed()
    {
        RecordingDialog *first = makeDialog(QStringLiteral("A"));
        first->whileShown = [this]() { queue(QStringLiteral("b"), QStringLiteral("B")); };
        DialogManager::instance()->queueDialog(QStringLiteral("a"), first);
        // The inner parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(m_log, (QStringList{"A", "B"}));

        // While B shows, A is no longer current and not last in line: it is kept.
        m_log.clear();
        RecordingDialog *b = makeDialog(QStringLiteral("B"));
        b->whileShown = [this]() { queue(QStringLiteral("a"), QStringLiteral("A")); };
        DialogManager::instance()->queueDialog(QStringLiteral("b"), b);
        QCOMPARE(m_log, (QStringList{"B", "A"}));
    }

    void waitingDialogDestroyedWithItsParentIsSkipped()
    {
        auto *otherWindow = new QWidget();
        RecordingDialog *first = makeDialog(QStringLiteral("A"));
        first->whileShown = [&]() {
            auto *orphan = new RecordingDialog(QStringLiteral("Orphan"), &m_log, otherWindow);
            DialogManager::instance()->queueDialog(QStringLiteral("orphan"), orphan);
            queue(QStringLiteral("c"), QStringLiteral("C"));
            // Destroys Orphan while it waits, so its name must be missing from the log. A and C
            // are children of m_window and are not touched.
            delete otherWindow;
        };
        DialogManager::instance()->queueDialog(QStringLiteral("a"), first);
        QCOMPARE(m_log, (QStringList{"A", "C"}));
    }

    void runningDialogDestroyedWithItsParentEndsCleanly()
    {
        auto *otherWindow = new QWidget();
        otherWindow->show();
        auto *dialog = new RecordingDialog(QStringLiteral("A"), &m_log, otherWindow);
        // deleteLater() and not delete: the window owns the dialog whose timer lambda is running,
        // and that lambda still uses the dialog after whileShown returns.
        dialog->whileShown = [otherWindow]() { otherWindow->deleteLater(); };
        QPointer<QWidget> windowGuard(otherWindow);
        DialogManager::instance()->queueDialog(QStringLiteral("a"), dialog);
        QCOMPARE(m_log, QStringList{QStringLiteral("A")});
        QVERIFY(windowGuard.isNull());
        // The queue is usable afterwards.
        queue(QStringLiteral("b"), QStringLiteral("B"));
        QCOMPARE(m_log, (QStringList{"A", "B"}));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDialogManager)
#include "tst_dialogmanager.moc"
