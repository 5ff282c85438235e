/*
 * Drives a message bar through its public calls and simulated clicks, then checks what is shown,
 * what waits and which buttons are visible or enabled. Each test builds its own Fixture, so no
 * queue or remembered key carries over from one test to the next. The first notice goes straight
 * onto the bar, later ones wait behind it, and each dismissal brings up the next until the bar
 * hides. The last two tests cover scrolling of wide text and placement over the viewport.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/MessageBar.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

// QtTest runs each private slot as a test of its own. Q_OBJECT in a .cpp file needs the generated
// .moc included at the end.
class MessageBarTest : public QObject
{
    Q_OBJECT

private slots:
    void noticesWaitTheirTurnAndRepeatsAreDropped();
    void dismissAllEmptiesTheQueue();
    void noticeShownOnceComesBackOnlyAfterAReset();
    void wideNoticesScrollAndShortOnesDoNot();
    void followsTheViewport();

private:
    struct Fixture
    {
        QWidget window;
        // Both children belong to the window, which deletes them when the fixture goes.
        QWidget *viewport = new QWidget(&window);
        MessageBar *bar = nullptr;
        Fixture()
        {
            window.resize(600, 400);
            viewport->setGeometry(50, 40, 500, 300);
            // The viewport already has its geometry here, so the bar can take its place from it.
            bar = new MessageBar(viewport, &window);
            // A child counts as visible only while its window is shown; without this, every
            // isVisible() check on the bar would be false.
            window.show();
        }
        // Looks the button up by object name and gives null for a name that is not found; the
        // callers use the result unchecked.
        QPushButton *button(const char *name) { return bar->findChild<QPushButton *>(QLatin1String(name)); }
    };
};

void MessageBarTest::noticesWaitTheirTurnAndRepeatsAreDropped()
{
    Fixture fixture;
    MessageBar *bar = fixture.bar;
    QVERIFY(!bar->isVisible());
    bar->showMessage(QStringLiteral("A"));
    bar->showMessage(QStringLiteral("A"));
    bar->showMessage(QStringLiteral("B"));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->currentMessage(), QStringLiteral("A"));
    // The notice on show is not among those waiting. The second A found the queue empty and so
    // joined it: a repeat is compared with the last one waiting, not with the one shown.
    QCOMPARE(bar->waitingMessages(), (QStringList{"A", "B"}));
    // A repeat of the last waiting notice is dropped; an earlier one joins again.
    bar->showMessage(QStringLiteral("B"));
    QCOMPARE(bar->waitingMessages(), (QStringList{"A", "B"}));
    QVERIFY(fixture.button("dismissAllButton")->isVisible());

    QTest::mouseClick(fixture.button("dismissButton"), Qt::LeftButton);
    QCOMPARE(bar->currentMessage(), QStringLiteral("A"));
    // One notice, B, still waits here, yet the button is gone: it was visible with two waiting.
    QVERIFY(!fixture.button("dismissAllButton")->isVisible());
    QTest::mouseClick(fixture.button("dismissButton"), Qt::LeftButton);
    QCOMPARE(bar->currentMessage(), QStringLiteral("B"));
    QTest::mouseClick(fixture.button("dismissButton"), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->currentMessage(), QString());
}

void MessageBarTest::dismissAllEmptiesTheQueue()
{
    Fixture fixture;
    for (const char *text : {"one", "two", "three"})
        fixture.bar->showMessage(QLatin1String(text));
    QTest::mouseClick(fixture.button("dismissAllButton"), Qt::LeftButton);
    QVERIFY(!fixture.bar->isVisible());
    QVERIFY(fixture.bar->waitingMessages().isEmpty());
    fixture.bar->showMessage(QStringLiteral("later"));
    QVERIFY(fixture.bar->isVisible());
    QCOMPARE(fixture.bar->currentMessage(), QStringLiteral("later"));
}

// A notice every render repeats of one thing is shown once under that thing's key, whatever its words:
// dismissed, by one or by all, it stays away until the bar is reset for another project, which also empties
// the queue. Another key is another notice.
void MessageBarTest::noticeShownOnceComesBackOnlyAfterAReset()
{
    Fixture fixture;
    MessageBar *bar = fixture.bar;
    const QString solo = QStringLiteral("/shoot/solo.png");
    bar->showMessageOnce(solo, QStringLiteral("solo.png of layer A is missing"));
    QCOMPARE(bar->currentMessage(), QStringLiteral("solo.png of layer A is missing"));
    QTest::mouseClick(fixture.button("dismissButton"), Qt::LeftButton);
    bar->showMessageOnce(solo, QStringLiteral("solo.png of layer B is missing"));
    // The words differ from the first time, but the key is the same, so nothing is shown.
    QVERIFY(!bar->isVisible());
    bar->showMessage(QStringLiteral("other"));
    bar->showMessage(QStringLiteral("more"));
    QTest::mouseClick(fixture.button("dismissAllButton"), Qt::LeftButton);
    bar->showMessageOnce(solo, QStringLiteral("solo.png of layer A is missing"));
    QVERIFY(!bar->isVisible());
    bar->showMessageOnce(QStringLiteral("/shoot/duo.png"), QStringLiteral("duo.png of layer A is missing"));
    QCOMPARE(bar->currentMessage(), QStringLiteral("duo.png of layer A is missing"));

    // The duo notice is still up, so both of these wait and the reset has a shown notice and a
    // queue to clear.
    bar->showMessage(QStringLiteral("stale"));
    bar->showMessage(QStringLiteral("stale too"));
    bar->reset();
    QVERIFY(!bar->isVisible());
    QVERIFY(bar->waitingMessages().isEmpty());
    bar->showMessageOnce(solo, QStringLiteral("solo.png of layer A is missing"));
    QCOMPARE(bar->currentMessage(), QStringLiteral("solo.png of layer A is missing"));
}

void MessageBarTest::wideNoticesScrollAndShortOnesDoNot()
{
    Fixture fixture;
    fixture.bar->showMessage(QStringLiteral("short"));
    QVERIFY(!fixture.button("scrollLeftButton")->isVisible());
    QVERIFY(!fixture.button("scrollRightButton")->isVisible());
    QTest::mouseClick(fixture.button("dismissButton"), Qt::LeftButton);

    // 36 characters repeated 8 times make 288, far more than a bar 500 pixels wide can show.
    fixture.bar->showMessage(QStringLiteral("a notice far too long for the strip ").repeated(8));
    QPushButton *left = fixture.button("scrollLeftButton");
    QPushButton *right = fixture.button("scrollRightButton");
    QVERIFY(left->isVisible() && right->isVisible());
    // The text starts at its left end, so there is nothing to scroll back to yet.
    QVERIFY(!left->isEnabled());
    // Holding the right arrow keeps scrolling until the end, where it gives up its turn.
    QTest::mousePress(right, Qt::LeftButton);
    // The wait runs the event loop while the button is still down, which lets the scrolling go on;
    // releasing first would end the hold.
    BRELVO_TRY_VERIFY(!right->isEnabled());
    QTest::mouseRelease(right, Qt::LeftButton);
    QVERIFY(left->isEnabled());
}

void MessageBarTest::followsTheViewport()
{
    Fixture fixture;
    QCOMPARE(fixture.bar->geometry().topLeft(), QPoint(50, 40));
    QCOMPARE(fixture.bar->width(), 500);
    fixture.viewport->setGeometry(20, 10, 400, 300);
    // The test asks for the new placement itself after moving the viewport; it does not check that
    // the bar moves unasked.
    fixture.bar->repositionInViewport();
    QCOMPARE(fixture.bar->geometry().topLeft(), QPoint(20, 10));
    QCOMPARE(fixture.bar->width(), 400);
}

BRELVO_TEST_MAIN_WITH(QApplication, MessageBarTest)
#include "tst_messagebar.moc"
