#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/FontDropdownBox.h"
#include "ui/widgets/PopupPlacement.h"
#include "ui/widgets/PositionOrigin.h"
#include "ui/widgets/SearchableDropdownBox.h"
#include "ui/widgets/SearchableDropdownBoxSelector.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

// The popups the program places itself open wholly on the screen of the control they open from, as
// Qt's own menus do, at ratio 1 and at ratio 2: the test runs once on a 1920x1080 screen and once on a
// 3840x2160 one with the program scaled by 2.

namespace {

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The screen in its own pixels, where the X server places the popup's window.
QRect screenPixels()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return QRect(QPoint(0, 0), screen->geometry().size() * screen->devicePixelRatio());
}

} // namespace

class PopupPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void keptOnTheScreen_data();
    void keptOnTheScreen();
    void popupOpensWhollyOnTheScreen_data();
    void popupOpensWhollyOnTheScreen();
};

void PopupPlacementTest::keptOnTheScreen_data()
{
    // Where a 300 x 200 popup is asked to open and where it opens, beside the 100 x 30 control it opens
    // from, in the screen's free area (w x h).
    const int w = freeArea().width();
    const int h = freeArea().height();
    QTest::addColumn<QRect>("opener");
    QTest::addColumn<QRect>("asked");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("fits below the control") << QRect(100, 100, 100, 30) << QRect(100, 130, 300, 200)
                                            << QRect(100, 130, 300, 200);
    QTest::newRow("past the right edge") << QRect(w - 120, 100, 100, 30) << QRect(w - 120, 130, 300, 200)
                                         << QRect(w - 300, 130, 300, 200);
    QTest::newRow("past the left edge") << QRect(20, 100, 100, 30) << QRect(-180, 130, 300, 200)
                                        << QRect(0, 130, 300, 200);
    QTest::newRow("past the bottom, room above") << QRect(100, h - 50, 100, 30) << QRect(100, h - 20, 300, 200)
                                                 << QRect(100, h - 250, 300, 200);
    QTest::newRow("past the top, room below") << QRect(100, 20, 100, 30) << QRect(100, -180, 300, 200)
                                              << QRect(100, 50, 300, 200);
    QTest::newRow("control below the screen") << QRect(100, h + 500, 100, 30) << QRect(100, h + 530, 300, 200)
                                              << QRect(100, h - 200, 300, 200);
    QTest::newRow("no room above or below") << QRect(100, 150, 100, 30) << QRect(100, 180, 300, h - 100)
                                            << QRect(100, 100, 300, h - 100);
    QTest::newRow("wider than the screen") << QRect(100, 100, 100, 30) << QRect(100, 130, w + 100, 200)
                                           << QRect(0, 130, w + 100, 200);
    QTest::newRow("at a point near the corner") << QRect(w - 10, h - 10, 0, 0) << QRect(w - 10, h - 10, 300, 200)
                                                << QRect(w - 300, h - 210, 300, 200);
}

// A popup that fits where it is asked stays there; one that does not moves left, or opens above or below
// the control, or moves up or down, as little as keeps it whole on the screen.
void PopupPlacementTest::keptOnTheScreen()
{
    QFETCH(QRect, opener);
    QFETCH(QRect, asked);
    QFETCH(QRect, placed);
    const QPoint corner = freeArea().topLeft();
    QCOMPARE(PopupPlacement::onScreen(asked.translated(corner), opener.translated(corner)), placed.translated(corner));
}

void PopupPlacementTest::popupOpensWhollyOnTheScreen_data()
{
    const QRect area = freeArea();
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QPoint>("control");
    // The font list is as wide as its widest family, up to a quarter of the window, wider than its button.
    QTest::newRow("font list at the right edge")
        << QStringLiteral("font list") << area << QPoint(area.width() - 160, 100);
    // The list fits below its button in the window, but the window runs past the screen's bottom.
    QTest::newRow("list in a window past the bottom")
        << QStringLiteral("searchable list") << QRect(area.left(), area.bottom() - 400, area.width(), 900)
        << QPoint(area.width() / 2, 300);
    QTest::newRow("origin picker at the left edge") << QStringLiteral("origin picker") << area << QPoint(10, 100);
}

// Opened from a control near an edge of the screen, a popup lies wholly on the screen, as the window
// system has it.
void PopupPlacementTest::popupOpensWhollyOnTheScreen()
{
    QFETCH(QString, popup);
    QFETCH(QRect, window);
    QFETCH(QPoint, control);
    QWidget owner;
    owner.setGeometry(window);
    QWidget *shown = nullptr;
    std::unique_ptr<PositionOrigin> picker;
    if (popup == QLatin1String("origin picker")) {
        auto *button = new QPushButton(QStringLiteral("Origin"), &owner);
        button->setGeometry(QRect(control, QSize(30, 30)));
        TestSupport::showActive(&owner);
        picker = std::make_unique<PositionOrigin>();
        const QRect opener(button->mapToGlobal(QPoint(0, 0)), button->size());
        picker->moveToAnchor(opener.bottomRight() + QPoint(1, 1), opener);
        picker->show();
        shown = picker.get();
    } else {
        SearchableDropdownBox *box =
            popup == QLatin1String("font list") ? new FontDropdownBox(&owner) : new SearchableDropdownBox(&owner);
        box->setGeometry(QRect(control, QSize(150, 30)));
        for (int item = 0; item < 40; ++item)
            box->addOption(item, QStringLiteral("A family with a rather long name, number %1").arg(item));
        TestSupport::showActive(&owner);
        box->showSelector();
        shown = box->selector();
    }
    QVERIFY(TestLimits::waitForWindowExposed(shown));
    QVERIFY2(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()), "the X server did not answer");
    const QRect onScreen = DesktopWindows::screenRect(shown->winId());
    QVERIFY2(screenPixels().contains(onScreen),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on a screen of %6x%7")
                            .arg(popup)
                            .arg(onScreen.x())
                            .arg(onScreen.y())
                            .arg(onScreen.width())
                            .arg(onScreen.height())
                            .arg(screenPixels().width())
                            .arg(screenPixels().height())));
    shown->hide();
}

int main(int argc, char *argv[])
{
    return TestDesktops::run(argc, argv, {QStringLiteral("none-1"), QStringLiteral("none-2")},
                             [](int count, char **arguments) {
                                 QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
                                 QApplication app(count, arguments);
                                 PopupPlacementTest test;
                                 return TestSupport::runTests(&test, count, arguments);
                             });
}

#include "tst_popupplacement.moc"
