#include "tests/support/TestLimits.h"
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/canvas/Viewer.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/LayerList.h"
#include "ui/shell/StyleHelper.h"

#include <QCursor>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <functional>

// The frames that show which control holds the keys, at both ratios, on every stop of the window as Tab
// goes round it, and on the canvas.

class HidpiFocusFramesTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void everyStopShowsItHoldsTheKeys_data();
    void everyStopShowsItHoldsTheKeys();
    void canvasIsFramedWhileItHoldsTheKeys();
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
    BRELVO_TRY_VERIFY(start->hasFocus());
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

// One Tab past the last content row's menu button gives the canvas the keys: a line of the focus colour,
// two logical pixels thick, runs along each of its edges on the screen, while the canvas's own picture
// holds none of it. Shift+Tab takes the keys back, and the frame goes. It runs after the walks round the
// window on purpose: they leave the canvas's editors having held the keys, and Shift+Tab then stayed on
// the canvas for good.
void HidpiFocusFramesTest::canvasIsFramedWhileItHoldsTheKeys()
{
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    auto *viewer = m_window->findChild<Viewer *>(QStringLiteral("viewer"));
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    QVERIFY(layers && viewer && content);
    selectPhoto(layers);
    BRELVO_TRY_VERIFY(content->findChild<ContentImageItem *>());
    QPushButton *menuButton = content->findChild<ContentImageItem *>()->menuToggle();
    TestSupport::showActive(m_window.get());
    // The pointer rests off the canvas, which takes the keys when entered.
    QCursor::setPos(layers->viewport()->mapToGlobal(QPoint(10, layers->viewport()->height() - 10)));
    menuButton->setFocus(Qt::TabFocusReason);
    BRELVO_TRY_VERIFY(menuButton->hasFocus());
    QWindow *keyboard = m_window->windowHandle();

    const QColor focusColor = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground);
    const auto near = [&focusColor](const QColor &pixel) {
        return std::abs(pixel.red() - focusColor.red()) <= 8 && std::abs(pixel.green() - focusColor.green()) <= 8 &&
               std::abs(pixel.blue() - focusColor.blue()) <= 8;
    };
    // The thickness, in device pixels, of the focus colour at the middle of each edge, from the outside in.
    const auto edgeLines = [&near](const QImage &image) {
        QList<int> lines;
        const int middleX = image.width() / 2;
        const int middleY = image.height() / 2;
        const QList<std::function<QPoint(int)>> inwards{
            [=](int d) { return QPoint(middleX, d); }, [=, &image](int d) { return QPoint(middleX, image.height() - 1 - d); },
            [=](int d) { return QPoint(d, middleY); }, [=, &image](int d) { return QPoint(image.width() - 1 - d, middleY); }};
        for (const auto &at : inwards) {
            int depth = 0;
            while (depth < 20 && near(image.pixelColor(at(depth))))
                ++depth;
            lines << depth;
        }
        return lines;
    };
    const int thickness = qRound(2 * ratio());
    const QList<int> framed{thickness, thickness, thickness, thickness};
    const QList<int> unframed{0, 0, 0, 0};

    QTest::keyClick(keyboard, Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus == viewer || viewer->isAncestorOf(focus), qPrintable(KeyboardWalk::describe(focus)));
    BRELVO_TRY_COMPARE(edgeLines(shownInWindow(viewer)), framed);
    QCOMPARE(edgeLines(viewer->grabFramebuffer()), unframed);

    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menuButton));
    BRELVO_TRY_COMPARE(edgeLines(shownInWindow(viewer)), unframed);
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiFocusFramesTest)

#include "tst_hidpifocusframes.moc"
