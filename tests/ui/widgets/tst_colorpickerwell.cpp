#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest/QtTest>

namespace {

// A document of one colour to which a well's picks are bound, as a panel binds them: each pick opens on
// the colour the document holds, its live colours are written into it, and an accepted pick is one step
// from the colour kept to the one accepted.
struct WellDocument
{
    WellDocument(ColorPickerWell *well, const QColor &start)
        : colour(start)
        , m_well(well)
    {
        well->pickEdit()->bind([this]() -> PickEdit::Target {
            ++opened;
            const auto write = [this](const QVariant &value) {
                colour = value;
                ++written;
            };
            const auto push = [this](const QVariant &kept, const QVariant &final) {
                steps.append({kept.value<QColor>(), final.value<QColor>()});
                colour = final;
            };
            return {colour, write, push};
        });
    }

    // A pick the test leaves open, and any later one, reach the document no more once it is gone.
    ~WellDocument()
    {
        if (!m_well)
            return;
        m_well->pickEdit()->cancel();
        m_well->pickEdit()->bind({});
    }

    QColor shown() const { return colour.value<QColor>(); }

    QVariant colour;
    int opened = 0;
    int written = 0;
    QList<QPair<QColor, QColor>> steps;

private:
    QPointer<ColorPickerWell> m_well;
};

} // namespace

class TestColorPickerWell : public QObject
{
    Q_OBJECT

private:
    QAction *m_undo = nullptr;

private slots:
    void initTestCase()
    {
        m_undo = new QAction(QStringLiteral("Undo"), this);
        ActionController::shared()->bindAction(ActionController::Undo, m_undo, ActionController::Global);
    }

    void pickEndsOnceHoweverItEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("return") << "return" << true;
        QTest::newRow("activation lost") << "activation" << true;
        QTest::newRow("well clicked again") << "well" << true;
        // As a window manager delivers it: the click on the well activates the well's window first.
        QTest::newRow("well clicked again, window activated first") << "well activating" << true;
        QTest::newRow("well hidden") << "hide" << true;
    }

    // The well takes the global Undo away while its picker is open and gives it back however the pick
    // ends; its edit opens once and ends once: one step to the colour accepted, or none after a cancel,
    // with the document back at the colour it held.
    void pickEndsOnceHoweverItEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        // Large enough for the picker to open beside the well rather than over it.
        QWidget window;
        window.resize(800, 600);
        auto *well = new ColorPickerWell(&window);
        well->setGeometry(10, 10, 40, 24);
        well->setColor(QColor(10, 20, 30));
        WellDocument document(well, QColor(10, 20, 30));
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        QTest::mouseClick(well, Qt::LeftButton);
        ColorPicker *picker = well->picker();
        QVERIFY(TestLimits::waitForWindowExposed(picker));
        QVERIFY(well->isPickerVisible());
        QCOMPARE(document.opened, 1);
        QVERIFY(!m_undo->isEnabled());
        picker->activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(picker));
        picker->setSelectedColor(QColor(40, 50, 60));

        if (how == QLatin1String("ok")) {
            QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(picker, Qt::Key_Escape);
        } else if (how == QLatin1String("return")) {
            picker->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->setFocus();
            QTest::keyClick(picker, Qt::Key_Return);
        } else if (how == QLatin1String("activation")) {
            window.activateWindow();
            QVERIFY(TestLimits::waitForWindowActive(&window));
        } else if (how == QLatin1String("well")) {
            QTest::mouseClick(well, Qt::LeftButton);
        } else if (how == QLatin1String("well activating")) {
            const QPoint pointer = QCursor::pos();
            const auto restorePointer = qScopeGuard([pointer] { QCursor::setPos(pointer); });
            QCursor::setPos(well->mapToGlobal(well->rect().center()));
            BRELVO_TRY_VERIFY(well->underMouse());
            window.activateWindow();
            QVERIFY(TestLimits::waitForWindowActive(&window));
            QTest::mouseClick(well, Qt::LeftButton);
        } else {
            well->hide();
        }
        BRELVO_TRY_VERIFY(!picker->isVisible());
        QVERIFY(m_undo->isEnabled());
        const QColor final = accepted ? QColor(40, 50, 60) : QColor(10, 20, 30);
        QCOMPARE(document.steps.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(document.steps.at(0), qMakePair(QColor(10, 20, 30), final));
        QCOMPARE(document.shown(), final);
        QCOMPARE(well->color(), final);
        QCOMPARE(picker->previousColor(), final);
        QCOMPARE(document.opened, 1);
        QVERIFY(!well->pickEdit()->isOpen());
    }

    // Only a key pressed on the well opens its picker: the Return that closed the picker, let go once
    // the keyboard is back on the well, leaves it closed.
    void keyLetGoOnTheWellOpensOnlyWhatItPressed()
    {
        QWidget window;
        window.resize(300, 200);
        auto *well = new ColorPickerWell(&window);
        well->setGeometry(10, 10, 40, 24);
        well->setFocusPolicy(Qt::StrongFocus);
        TestSupport::showFocused(&window, well);
        ColorPicker *picker = well->picker();

        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QVERIFY(TestLimits::waitForWindowExposed(picker));
        QVERIFY(TestSupport::waitUntilActive(picker));
        picker->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->setFocus();
        QTest::keyPress(picker->windowHandle(), Qt::Key_Return);
        QVERIFY(!picker->isVisible());
        QTest::keyRelease(window.windowHandle(), Qt::Key_Return);
        QVERIFY(!picker->isVisible());

        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QVERIFY(picker->isVisible());
    }

    void eyeDropperIsOnePickingSpan_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("colour taken") << "taken";
        QTest::newRow("eye-dropper dismissed") << "dismissed";
        QTest::newRow("pick ended while it is out") << "pick ended";
    }

    // The picker's eye-dropper opens one span of picking from the screen, which ends once however the
    // eye-dropper ends: on the colour it takes, dismissed, or with the pick itself. The live colours of the
    // pick end no span.
    void eyeDropperIsOnePickingSpan()
    {
        QFETCH(QString, how);
        QWidget window;
        window.resize(800, 600);
        auto *well = new ColorPickerWell(&window);
        well->setGeometry(10, 10, 40, 24);
        TestSupport::showActive(&window);
        QSignalSpy started(well, &ColorPickerWell::pickingStarted);
        QSignalSpy ended(well, &ColorPickerWell::pickingEnded);
        well->showPicker();
        ColorPicker *picker = well->picker();
        QVERIFY(TestLimits::waitForWindowExposed(picker));
        picker->setSelectedColor(QColor(40, 50, 60));
        QCOMPARE(ended.count(), 0);

        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_colorExplorer")), Qt::LeftButton);
        ColorExplorer *explorer = picker->colorExplorer();
        QVERIFY(explorer->isVisible());
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 0);
        if (how == QLatin1String("taken"))
            QTest::mouseRelease(explorer, Qt::LeftButton);
        else if (how == QLatin1String("dismissed"))
            QTest::keyClick(explorer, Qt::Key_Escape);
        else
            well->acceptPick();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(well->pickEdit()->isOpen(), how != QLatin1String("pick ended"));

        picker->setSelectedColor(QColor(70, 80, 90));
        well->acceptPick();
        explorer->hide();
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 1);
    }

    // Only a pick edits: a colour set from outside opens no edit; each live colour of a pick is written,
    // a Cancel puts the colour accepted last back without a step, and OK is one step to its colour.
    void editingSignals()
    {
        QWidget window;
        auto *well = new ColorPickerWell(&window);
        WellDocument document(well, QColor(255, 0, 0));
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));

        well->setColor(QColor(0, 0, 255));
        well->setColor(QColor(255, 0, 0));
        QCOMPARE(document.opened, 0);
        QCOMPARE(document.written, 0);
        QCOMPARE(well->color(), QColor(255, 0, 0));

        well->showPicker();
        ColorPicker *picker = well->picker();
        QVERIFY(TestLimits::waitForWindowExposed(picker));
        auto *hex = picker->findChild<QLineEdit *>(QStringLiteral("input_hex"));
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("00FF00"));
        QTest::keyClick(hex, Qt::Key_Return);
        QCOMPARE(document.written, 1);
        QCOMPARE(document.shown(), QColor(0, 255, 0));
        QCOMPARE(well->color(), QColor(0, 255, 0));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        QCOMPARE(well->color(), QColor(255, 0, 0));
        QCOMPARE(document.shown(), QColor(255, 0, 0));
        QVERIFY(document.steps.isEmpty());

        well->showPicker();
        QVERIFY(TestLimits::waitForWindowExposed(picker));
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("0000FF"));
        QTest::keyClick(hex, Qt::Key_Return);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
        QCOMPARE(document.opened, 2);
        QCOMPARE(document.steps.size(), 1);
        QCOMPARE(document.steps.at(0), qMakePair(QColor(255, 0, 0), QColor(0, 0, 255)));
        QCOMPARE(document.shown(), QColor(0, 0, 255));
        QCOMPARE(picker->previousColor(), QColor(0, 0, 255));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestColorPickerWell)
#include "tst_colorpickerwell.moc"
