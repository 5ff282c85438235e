/*
 * Checks how a chain of widgets moves the focus by one step, forward or backward, and what it does
 * at its ends. With Wrap the step goes round to the other end; with HandOn it returns false and
 * leaves the focus where it is, so that the caller can pass the key on. Each test shows and
 * activates its window before stepping, because a widget has the focus only in an active window.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/TabChain.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QtTest>

// Four line edits in a shown window; the third is disabled. The chain starts from the one at "from",
// steps once and must land on "to" (-1: focus unchanged) and report "handled".
class TestTabChain : public QObject
{
    Q_OBJECT

private slots:
    void step_data()
    {
        // The enum travels as an int, which needs no metatype registration, and is cast back when
        // the chain is built.
        QTest::addColumn<int>("ends");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("handled");
        QTest::newRow("wrap: forward") << int(TabChain::Wrap) << 0 << true << 1 << true;
        // Index 2 is disabled, so the step from 1 lands on 3; the backward row below goes from 3
        // to 1 for the same reason.
        QTest::newRow("wrap: skips disabled") << int(TabChain::Wrap) << 1 << true << 3 << true;
        QTest::newRow("wrap: past the end to the start") << int(TabChain::Wrap) << 3 << true << 0 << true;
        QTest::newRow("wrap: before the start to the end") << int(TabChain::Wrap) << 0 << false << 3 << true;
        QTest::newRow("hand on: forward") << int(TabChain::HandOn) << 0 << true << 1 << true;
        QTest::newRow("hand on: backward skips disabled") << int(TabChain::HandOn) << 3 << false << 1 << true;
        // At an end HandOn has no target: the step is not handled and -1 stands for unchanged
        // focus.
        QTest::newRow("hand on: past the end") << int(TabChain::HandOn) << 3 << true << -1 << false;
        QTest::newRow("hand on: before the start") << int(TabChain::HandOn) << 0 << false << -1 << false;
    }

    void step()
    {
        QFETCH(int, ends);
        QFETCH(int, from);
        QFETCH(bool, next);
        QFETCH(int, to);
        QFETCH(bool, handled);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Declared after the window, the chain is destroyed first, while the widgets it refers to
        // still exist.
        TabChain chain(TabChain::VisibleAndEnabled, 2, TabChain::Ends(ends));
        QList<QLineEdit *> edits;
        for (int i = 0; i < 4; ++i) {
            edits << new QLineEdit(&window);
            layout->addWidget(edits.last());
        }
        edits[2]->setEnabled(false);
        chain << edits;
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&window));
        edits[from]->setFocus();
        // The step must start from a settled focus, or a late focus change could be taken for its
        // result.
        BRELVO_TRY_VERIFY(edits[from]->hasFocus());

        QCOMPARE(chain.step(next, edits[from]), handled);
        // For -1 the starting edit must still have the focus.
        BRELVO_TRY_VERIFY(edits[to < 0 ? from : to]->hasFocus());
    }

    void focusInsideACompositeEntryCounts()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *composite = new QWidget(&window);
        auto *inner = new QLineEdit(composite);
        (new QVBoxLayout(composite))->addWidget(inner);
        auto *after = new QLineEdit(&window);
        layout->addWidget(composite);
        layout->addWidget(after);
        TabChain chain(TabChain::VisibleAndEnabled, 1, TabChain::HandOn);
        chain << composite << after;
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&window));
        // The chain holds the composite, not the line edit inside it. Given the inner edit, the
        // step must find the entry that contains it and go on to the next one.
        QVERIFY(chain.step(true, inner));
        BRELVO_TRY_VERIFY(after->hasFocus());
        // A widget outside the chain is handed on.
        QLineEdit outside;
        QVERIFY(!chain.step(true, &outside));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestTabChain)
#include "tst_tabchain.moc"
