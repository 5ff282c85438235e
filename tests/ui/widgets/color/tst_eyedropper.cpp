/*
 * Checks that ColorExplorer picks the colour shown on screen under the cursor, and that
 * ColorExplorerButton turns a pick into one edit. Each test first puts up a window of a known
 * colour with the cursor over it, then starts the explorer and sends it mouse or key events. The
 * colour window has to outlive the pick, since the explorer reads what the screen shows. Results
 * are read from signal spies and, for the button, from the callback bound to its PickEdit.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorExplorerButton.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QtTest>

class TestEyeDropper : public QObject
{
    Q_OBJECT

private:
    // A frameless window filled with one colour, with the cursor over its middle.
    static std::unique_ptr<QWidget> colorWindow(const QColor &color)
    {
        // Without a frame, the geometry set below is the whole window, so its middle is (200 +
        // 150, 200 + 150) = (350, 350), the point used throughout.
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, color);
        window->setPalette(palette);
        window->setGeometry(200, 200, 300, 300);
        window->show();
        if (!TestLimits::waitForWindowExposed(window.get()))
            return nullptr;
        QCursor::setPos(350, 350);
        // Exposure alone does not prove that the colour has reached the screen or that the cursor
        // has moved, so both are polled. A timeout gives a null window, which the callers' QVERIFY
        // reports.
        const bool shown = TestLimits::waitFor([&color] {
            return QCursor::pos() == QPoint(350, 350) && TestSupport::screenShows(QPoint(350, 350), color);
        });
        if (!shown)
            return nullptr;
        return window;
    }

private slots:
    void picksScreenColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("orange") << QColor(200, 100, 50);
        QTest::newRow("black") << QColor(0, 0, 0);
        QTest::newRow("white") << QColor(255, 255, 255);
        QTest::newRow("teal") << QColor(17, 170, 153);
    }

    // Without a monitor profile the screen is sRGB: the picked colour is the window's colour. The
    // release comes right after the start, before the first timed refresh.
    void picksScreenColor()
    {
        QFETCH(QColor, color);
        // Held in a variable for the whole test: a temporary would be destroyed at once and take
        // the colour off the screen.
        const auto window = colorWindow(color);
        QVERIFY(window);
        ColorExplorer explorer;
        QSignalSpy changed(&explorer, &ColorExplorer::colorChanged);
        explorer.start();
        QVERIFY(explorer.isVisible());
        // The event is sent straight to the explorer, so the global cursor position has to be
        // mapped into its coordinates.
        QTest::mouseRelease(&explorer, Qt::LeftButton, Qt::NoModifier, explorer.mapFromGlobal(QCursor::pos()));
        QCOMPARE(changed.count(), 1);
        const QColor picked = changed.at(0).at(0).value<QColor>();
        QVERIFY(picked.isValid());
        // rgba() compares 8 bits a channel, whereas QColor's own equality also looks at the finer
        // 16-bit values.
        QCOMPARE(picked.rgba(), color.rgba());
        BRELVO_TRY_VERIFY(!explorer.isVisible());
    }

    void doubleClickAccepts()
    {
        const auto window = colorWindow(QColor(30, 60, 90));
        QVERIFY(window);
        ColorExplorer explorer;
        QSignalSpy accepted(&explorer, &ColorExplorer::colorAccepted);
        // The explorer takes the colour under the cursor as it starts.
        explorer.start();
        QTest::mouseDClick(&explorer, Qt::LeftButton, Qt::NoModifier, explorer.mapFromGlobal(QCursor::pos()));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.at(0).at(0).value<QColor>(), QColor(30, 60, 90));
        QVERIFY(!explorer.isVisible());
    }

    // Each activation of the button is one pick of its edit: an Escape cancels it, a colour taken is
    // accepted once, as a change from the value kept as it opened.
    void buttonReportsPickOrRejection()
    {
        const auto window = colorWindow(QColor(120, 0, 240));
        QVERIFY(window);
        ColorExplorerButton button;
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        int opened = 0;
        QList<QPair<QVariant, QVariant>> pushed;
        // The edit calls this each time it opens, which is what opened counts. It returns the
        // value to keep, here black, a setter that ignores its argument, and the function that
        // records the finished change.
        button.pickEdit()->bind([&opened, &pushed]() -> PickEdit::Target {
            ++opened;
            const auto push = [&pushed](const QVariant &kept, const QVariant &final) { pushed.append({kept, final}); };
            return {QColor(Qt::black), [](const QVariant &) {}, push};
        });
        QSignalSpy started(&button, &ColorExplorerButton::pickingStarted);
        QSignalSpy ended(&button, &ColorExplorerButton::pickingEnded);
        auto *pushButton = button.findChild<QPushButton *>(QStringLiteral("btn"));

        pushButton->setFocus();
        QTest::keyClick(pushButton, Qt::Key_Return);
        QCOMPARE(started.count(), 1);
        ColorExplorer *explorer = nullptr;
        // The test has no pointer to the button's explorer, so it searches the top-level widgets.
        // The visibility check passes over an explorer that is hidden.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<ColorExplorer *>(top); candidate && candidate->isVisible())
                explorer = candidate;
        }
        QVERIFY(explorer);
        QCOMPARE(opened, 1);
        // Cancelling closes the edit without pushing a change, yet pickingEnded still comes and
        // the button is released.
        QTest::keyClick(explorer, Qt::Key_Escape);
        QVERIFY(!button.pickEdit()->isOpen());
        QCOMPARE(pushed.size(), 0);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!pushButton->isChecked());

        // The second pick reads the screen under the cursor, so the cursor is placed on the
        // coloured window again before the button is clicked.
        QCursor::setPos(350, 350);
        QTest::mouseClick(pushButton, Qt::LeftButton);
        QCOMPARE(started.count(), 2);
        explorer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<ColorExplorer *>(top); candidate && candidate->isVisible())
                explorer = candidate;
        }
        QVERIFY(explorer);
        QCOMPARE(opened, 2);
        QTest::mouseRelease(explorer, Qt::LeftButton, Qt::NoModifier, explorer->mapFromGlobal(QCursor::pos()));
        QCOMPARE(pushed.size(), 1);
        // The pair runs from the kept black to the picked colour, so the one pushed change holds
        // both ends of the edit.
        QCOMPARE(pushed.at(0).first.value<QColor>(), QColor(Qt::black));
        QCOMPARE(pushed.at(0).second.value<QColor>(), QColor(120, 0, 240));
        QVERIFY(!button.pickEdit()->isOpen());
        QCOMPARE(ended.count(), 2);
        QVERIFY(!pushButton->isChecked());
    }
};

// The tests create widgets, so they need a QApplication. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
BRELVO_TEST_MAIN_WITH(QApplication, TestEyeDropper)
#include "tst_eyedropper.moc"
