#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"

#include <QCursor>
#include <QWindow>
#include <QtTest>

// The frames that show which control holds the keys, at both ratios, on every stop of the window as Tab
// goes round it.

class HidpiFocusFramesTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void everyStopShowsItHoldsTheKeys_data();
    void everyStopShowsItHoldsTheKeys();
};

void HidpiFocusFramesTest::everyStopShowsItHoldsTheKeys_data()
{
    QTest::addColumn<bool>("batchTab");
    QTest::newRow("edit tab") << false;
    QTest::newRow("batch tab") << true;
}

// Tab from the home button round the whole window back to it: every widget that takes the keys on the
// way shows a frame in the focus colour while it has them.
void HidpiFocusFramesTest::everyStopShowsItHoldsTheKeys()
{
    QFETCH(bool, batchTab);
    const auto restore = qScopeGuard([this] { m_window->showEditTab(); });
    if (batchTab)
        m_window->showBatchTab();
    TestSupport::showActive(m_window.get());
    QWidget *start = m_window->findChild<QWidget *>(QStringLiteral("homeScreenButton"));
    QCursor::setPos(start->mapToGlobal(start->rect().center()));
    start->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(start->hasFocus());
    int tabStops = 0;
    for (QWidget *widget : m_window->findChildren<QWidget *>())
        tabStops += widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    // Each stop as it looks with the keys, and once Tab has taken them on.
    QList<QWidget *> stops{start};
    QList<QImage> looks{start->grab().toImage()};
    QList<QImage> looksWithout;
    QWindow *keyboard = m_window->windowHandle();
    for (int step = 0; step <= tabStops; ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        looksWithout << (stops.last()->isVisible() ? stops.last()->grab().toImage() : QImage());
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == start)
            break;
        QWidget *control = KeyboardWalk::controlHolding(focus, m_window.get());
        stops << (control ? control : focus);
        looks << stops.last()->grab().toImage();
    }
    QCOMPARE(QApplication::focusWidget(), start);
    QStringList frameless;
    for (int i = 0; i < stops.size(); ++i) {
        if (!KeyboardWalk::showsFocusFrame(looks.at(i), looksWithout.at(i), ratio()))
            frameless << KeyboardWalk::describe(stops.at(i));
    }
    QVERIFY2(frameless.isEmpty(), qPrintable(QStringLiteral("no focus frame on ") + frameless.join(QStringLiteral(", "))));
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiFocusFramesTest)

#include "tst_hidpifocusframes.moc"
