/*
 * Checks the message boxes and the progress box by clicking their real buttons. A modal call
 * blocks the test that makes it, so whenDialogShows() is armed beforehand and acts from a timer
 * that the box's own event loop keeps running. The tests follow three things: what a dialog
 * returns, when a "don't show again" choice is stored and obeyed, and how repeated or timed errors
 * are dropped, shown and deleted. init() clears the user settings and builds a new window for each
 * test, and the helpers search that window's children for boxes.
 */
#include "app/Settings.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ProgressBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>

#include <functional>

// Dialogs are found as children of m_window, so a box under another parent has to be looked up
// there instead, as the test with the destroyed parent does.
class TestMessageDialog : public QObject
{
    Q_OBJECT

private:
    // Runs `action` on the first MessageDialog that appears under the window, from a timer, as a
    // user would act on it while it runs modally.
    void whenDialogShows(const std::function<void(MessageDialog *)> &action)
    {
        // A child of the window, so if no dialog turns up, cleanup() deletes the timer along with
        // it and the action cannot leak into the next test.
        auto *poll = new QTimer(m_window);
        poll->setInterval(5);
        // The action is captured by value because this function returns long before the timer
        // fires.
        connect(poll, &QTimer::timeout, m_window, [this, poll, action]() {
            for (MessageDialog *dialog : m_window->findChildren<MessageDialog *>()) {
                if (dialog->isVisible()) {
                    // Stopped before the action runs, since the action may raise further errors or
                    // spin the event loop, and a second tick would run it again. deleteLater() is
                    // used because the timer is still emitting the signal that called this.
                    poll->stop();
                    poll->deleteLater();
                    action(dialog);
                    // Leaves the loop at once: the action may have closed or deleted dialogs that
                    // are still in the list.
                    return;
                }
            }
        });
        poll->start();
    }

    // Counts what the user sees. A closed box can remain a hidden child until it is deleted, so
    // some tests count the children themselves instead.
    QList<MessageDialog *> visibleDialogs() const
    {
        QList<MessageDialog *> visible;
        for (MessageDialog *dialog : m_window->findChildren<MessageDialog *>())
            if (dialog->isVisible())
                visible.append(dialog);
        return visible;
    }

    // Made in init() and deleted in cleanup(); parent of the dialogs and poll timers of the
    // running test.
    QWidget *m_window = nullptr;

private slots:
    void init()
    {
        // A "don't show again" key kept from an earlier test or run would suppress boxes that a
        // test waits for.
        App::Settings::instance().clearUserSettings();
        m_window = new QWidget();
        m_window->resize(600, 400);
        m_window->show();
        QVERIFY(TestLimits::waitForWindowExposed(m_window));
    }

    void cleanup()
    {
        // Takes remaining child dialogs and timers with it, so nothing from this test fires in the
        // next one.
        delete m_window;
        m_window = nullptr;
    }

    void execReturnsClickedButtonAndRole_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("role");
        // For a standard button, exec() returns the button's own number, while buttonRole() tells
        // its role.
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << int(QDialogButtonBox::Yes)
                             << int(QDialogButtonBox::YesRole);
        QTest::newRow("no") << int(QDialogButtonBox::No) << int(QDialogButtonBox::No) << int(QDialogButtonBox::NoRole);
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialogButtonBox::Cancel)
                                << int(QDialogButtonBox::RejectRole);
        // -1 is no standard button; the test reads it as the close button in the header. That way
        // out gives plain Rejected and leaves the role at -1, which sets it apart from Cancel with
        // its RejectRole.
        QTest::newRow("close button") << -1 << int(QDialog::Rejected) << -1;
    }

    void execReturnsClickedButtonAndRole()
    {
        QFETCH(int, clicked);
        QFETCH(int, result);
        QFETCH(int, role);

        MessageDialog dialog(m_window);
        dialog.setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        dialog.setPrimaryButton(QDialogButtonBox::Yes);
        // The mark is a dynamic property on the button itself, so it can be checked before the
        // dialog is shown.
        QVERIFY(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Yes)->property("primary").toBool());
        // Must be armed before exec(), which does not return until a button has been clicked.
        whenDialogShows([clicked](MessageDialog *shown) {
            QAbstractButton *button = clicked < 0
                                          ? shown->findChild<QPushButton *>(QStringLiteral("closeButton"))
                                          : shown->findChild<QDialogButtonBox *>()->button(
                                                QDialogButtonBox::StandardButton(clicked));
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.buttonRole(), role);
    }

    void dontTellAgainStoredOnlyForAButton_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("useCloseButton");
        QTest::addColumn<bool>("stored");
        QTest::newRow("ticked, OK") << true << false << true;
        // Leaving by the close button answers nothing, so the tick is not kept even though the box
        // was checked.
        QTest::newRow("ticked, close button") << true << true << false;
        QTest::newRow("not ticked, OK") << false << false << false;
    }

    void dontTellAgainStoredOnlyForAButton()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, useCloseButton);
        QFETCH(bool, stored);
        const QString key = QStringLiteral("messages/dontShowTest");

        MessageDialog dialog(m_window, key);
        // The second argument is the verb of the check box text: "ask" gives "Don't ask me again".
        dialog.setDontShowAgain(key, QStringLiteral("ask"));
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("dontShowMe"))->text(),
                 QStringLiteral("Don't ask me again"));
        whenDialogShows([=](MessageDialog *shown) {
            auto *box = shown->findChild<QCheckBox *>(QStringLiteral("dontShowMe"));
            QVERIFY(box->isVisible());
            if (ticked)
                QTest::mouseClick(box, Qt::LeftButton);
            // Verifies the tick before the dialog closes, so that a missed click is not taken for
            // a choice that was not stored.
            QCOMPARE(box->isChecked(), ticked);
            QTest::mouseClick(useCloseButton ? shown->findChild<QPushButton *>(QStringLiteral("closeButton"))
                                             : shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        });
        dialog.exec();
        // Tests for the presence of the key, not its value: without a tick nothing may be written,
        // not even false, because a stored key suppresses errors whatever it holds.
        QCOMPARE(App::Settings::instance().contains(key, App::User), stored);
        if (stored)
            QCOMPARE(App::Settings::instance().value(key, App::User, QVariant()), QVariant(true));
    }

    void emptyTitleAndNoButtonsHideHeaderAndFooter()
    {
        MessageDialog dialog(m_window);
        dialog.setTitle(QString());
        dialog.setButtons(QDialogButtonBox::NoButton);
        // With an empty key there is nowhere to store the choice, so the check box is hidden.
        dialog.setDontShowAgain(QString(), QString());
        // isVisible() is false for the children of a hidden window, so the dialog has to be shown
        // for these checks to mean something.
        dialog.show();
        QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("header"))->isVisible());
        QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("footer"))->isVisible());
        QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("dontShowMe"))->isVisible());
        // The counterpart to the three checks above: the dialog is on screen and only the empty
        // parts are hidden.
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("message"))->isVisible());
    }

    void messageLinesFitTheDialog_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("widest");
        QTest::addColumn<bool>("oneLine");
        // QWIDGETSIZE_MAX is Qt's "no limit" for a widget's width, so the dialog is free to grow
        // to the length of the line.
        QTest::newRow("short question") << QStringLiteral("Do you want to resize the canvas to 2560 x 1600?")
                                        << QWIDGETSIZE_MAX << true;
        QTest::newRow("long, in a narrow box")
            << QStringLiteral("Requested canvas size is too large in comparison with available GPU memory. Do you want "
                              "to scale down while keeping the aspect ratio (2886x2164)?")
            << 400 << false;
    }

    // A message that fits on one line of the dialog keeps that line, where the framework's word wrap
    // would break it in two to look balanced; a longer one wraps within the widest the dialog may be.
    void messageLinesFitTheDialog()
    {
        QFETCH(QString, message);
        QFETCH(int, widest);
        QFETCH(bool, oneLine);
        MessageDialog dialog(m_window);
        dialog.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // Set before the message, so the limit is already known when the text is laid out.
        dialog.setMaximumWidth(widest);
        dialog.setTitle(QStringLiteral("Question"));
        dialog.setMessage(message);
        dialog.setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        dialog.show();
        // The label's width is final only after the window has been laid out and shown, and the
        // checks below depend on it.
        QVERIFY(TestLimits::waitForWindowExposed(&dialog));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY2(dialog.width() <= widest, qPrintable(QStringLiteral("the dialog is %1 wide").arg(dialog.width())));
        // As high as on a line of any length: one line.
        const bool shownOnOneLine = label->heightForWidth(label->width()) == label->heightForWidth(10000);
        QCOMPARE(shownOnOneLine, oneLine);
        // The label must be given the height its wrapped text needs, or the last lines would be
        // cut off.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }

    void storedKeySuppressesErrorWhateverItsValue()
    {
        const QString key = QStringLiteral("messages/suppressed");
        // Stores false on purpose: the key being there is what counts, so even this value has to
        // suppress the box.
        App::Settings::instance().setValue(key, false, App::User);
        bool appeared = false;
        // Closing the box lets a blocking call return, so if one does appear the test fails on the
        // flag instead of hanging.
        whenDialogShows([&](MessageDialog *shown) {
            appeared = true;
            shown->close();
        });
        // Tried without a timeout and then with one of 5000 ms, as both forms have to respect the
        // key.
        showErrorModal(m_window, QStringLiteral("Title"), QStringLiteral("Message"), key, 0);
        showErrorModal(m_window, QStringLiteral("Title"), QStringLiteral("Message"), key, 5000);
        // A box shown is queued to show: it has shown once what the calls queued is handled.
        QVERIFY(TestLimits::handleQueuedEvents());
        QVERIFY(!appeared);
        // Not even a hidden box may have been built under the window.
        QVERIFY(m_window->findChildren<MessageDialog *>().isEmpty());
    }

    void tickedErrorIsNotShownAgain()
    {
        const QString key = QStringLiteral("messages/onceOnly");
        int shownCount = 0;
        // Used for both attempts. The counter lies outside the lambda, so a second box would raise
        // it to 2.
        auto tickAndConfirm = [&](MessageDialog *shown) {
            ++shownCount;
            QTest::mouseClick(shown->findChild<QCheckBox *>(QStringLiteral("dontShowMe")), Qt::LeftButton);
            QTest::mouseClick(shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        };
        whenDialogShows(tickAndConfirm);
        // With a timeout of 0 the call returns only after the box is closed, which is why the
        // count and the setting can be read right away.
        showErrorModal(m_window, QStringLiteral("Disk"), QStringLiteral("Almost full"), key, 0);
        QCOMPARE(shownCount, 1);
        QVERIFY(App::Settings::instance().value(key, App::User, QVariant()).toBool());

        // Armed again so that a box would be noticed and answered; this time the poll should find
        // nothing.
        whenDialogShows(tickAndConfirm);
        showErrorModal(m_window, QStringLiteral("Disk"), QStringLiteral("Almost full"), key, 0);
        QVERIFY(TestLimits::handleQueuedEvents());
        QCOMPARE(shownCount, 1);
    }

    // A box without a key cannot be silenced by a setting, so here the repeat is dropped because
    // the same error is still on the screen.
    void queuedDuplicateErrorShownOnce()
    {
        int shownCount = 0;
        whenDialogShows([&](MessageDialog *shown) {
            ++shownCount;
            // Raised again while on screen: dropped, and not left behind as a hidden child.
            showErrorModal(m_window, QStringLiteral("Import"), QStringLiteral("Failed"), QString(), 0);
            // The nested call has returned at once, leaving just the box being answered.
            QCOMPARE(m_window->findChildren<MessageDialog *>().size(), 1);
            QTest::mouseClick(shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        showErrorModal(m_window, QStringLiteral("Import"), QStringLiteral("Failed"), QString(), 0);
        QCOMPARE(shownCount, 1);
        // The box may be deleted by the event loop some time after the call returns, so its
        // removal is waited for.
        BRELVO_TRY_VERIFY(m_window->findChildren<MessageDialog *>().isEmpty());
    }

    void timedErrorClosesItselfAndSkipsDuplicateWhileOpen()
    {
        showErrorModalSimple(m_window, QStringLiteral("Options"), QStringLiteral("Invalid folder"), 150);
        // Checked straight after the call: this variant does not block, and the box is already
        // visible when it returns.
        QCOMPARE(visibleDialogs().size(), 1);
        MessageDialog *box = visibleDialogs().first();
        // Blocks input to the window it belongs to, but not to the application's other windows.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Options"));
        // Turns null when the box is deleted, which tells deletion apart from mere hiding.
        QPointer<MessageDialog> guard(box);

        // The same error again while it shows builds nothing.
        showErrorModalSimple(m_window, QStringLiteral("Options"), QStringLiteral("Invalid folder"), 150);
        QCOMPARE(m_window->findChildren<MessageDialog *>().size(), 1);
        // A different one is shown beside it.
        showErrorModalSimple(m_window, QStringLiteral("Options"), QStringLiteral("Other"), 150);
        QCOMPARE(m_window->findChildren<MessageDialog *>().size(), 2);

        // Nobody clicks here; the 150 ms timeout alone has to close and delete both boxes.
        BRELVO_TRY_VERIFY(guard.isNull());
        BRELVO_TRY_VERIFY(m_window->findChildren<MessageDialog *>().isEmpty());

        // Once the first box has gone, the same text shows again.
        showErrorModalSimple(m_window, QStringLiteral("Options"), QStringLiteral("Invalid folder"), 100);
        QCOMPARE(visibleDialogs().size(), 1);
        BRELVO_TRY_VERIFY(m_window->findChildren<MessageDialog *>().isEmpty());
    }

    void timedErrorOutlivedByItsTimerAfterParentDestroyed()
    {
        // A parent of its own, so it can be destroyed in mid-test while m_window stays for the
        // second half.
        auto *parent = new QWidget();
        parent->show();
        showError(parent, QStringLiteral("Export failed"), 50);
        QCOMPARE(parent->findChildren<MessageDialog *>().size(), 1);
        delete parent;
        // The timer fires after its box is gone: it must not touch it.
        QVERIFY(TestLimits::passTimersDueWithin(120));

        // The text of the destroyed box no longer blocks the same error.
        showError(m_window, QStringLiteral("Export failed"), 50);
        QCOMPARE(visibleDialogs().size(), 1);
        BRELVO_TRY_VERIFY(m_window->findChildren<MessageDialog *>().isEmpty());
    }

    void progressBoxCancel_data()
    {
        QTest::addColumn<bool>("useCloseButton");
        QTest::newRow("cancel button") << false;
        QTest::newRow("close button") << true;
    }

    // Both ways out have to end the same: rejected() is emitted once and the box is hidden.
    void progressBoxCancel()
    {
        QFETCH(bool, useCloseButton);
        ProgressBox box(m_window);
        box.setTitle(QStringLiteral("Exporting"));
        box.setMessage(QStringLiteral("3 of 10"));
        box.setRange(0, 10);
        box.setValue(3);
        // Cancelling has to be allowed for either button to be on the screen, as the test after
        // this one shows for the opposite case.
        box.setCancelable(true);
        // Connected before the click, since the signal is emitted while the click is handled.
        QSignalSpy rejected(&box, &QDialog::rejected);
        box.show();
        QAbstractButton *button = useCloseButton
                                      ? box.findChild<QPushButton *>(QStringLiteral("closeButton"))
                                      : box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!box.isVisible());
    }

    // A task that cannot be cancelled must not offer a button that looks as if it could; the
    // progress bar remains, which shows that the box itself is visible.
    void progressBoxNotCancelableHidesCloseButtonAndFooter()
    {
        ProgressBox box(m_window);
        box.setCancelable(false);
        box.show();
        QVERIFY(!box.findChild<QPushButton *>(QStringLiteral("closeButton"))->isVisible());
        QVERIFY(!box.findChild<QWidget *>(QStringLiteral("footer"))->isVisible());
        QVERIFY(box.findChild<QWidget *>(QStringLiteral("progressBar"))->isVisible());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestMessageDialog)
#include "tst_messagedialog.moc"
