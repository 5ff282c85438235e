/*
 * Checks pick mode, in which a left press with Shift and Control held appends a description of the
 * objects at that place to a log file. The suite names its own output folder in the environment,
 * starts the server in pick mode, then sends mouse events straight to widgets and reads the log
 * back. The test functions share one running picker and its growing log. Order therefore matters:
 * everyPickWritesANewFile() adds more logs to a folder in which logText() accepts exactly one, so
 * it has to come last.
 */
#include "automation/AutomationServer.h"
#include "automation/ObjectLocating.h"
#include "automation/Pick.h"
#include "automation/PickFormatter.h"
#include "automation/TLTest.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

class TestPick : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    // With no log or several, the returned text says how many were found, so a failed comparison
    // prints the cause instead of an empty string.
    QString logText() const
    {
        const QStringList logs = QDir(m_folder).entryList({QStringLiteral("pickLog-*.txt")}, QDir::Files);
        if (logs.size() != 1)
            return QStringLiteral("expected one log, found %1").arg(logs.size());
        QFile file(m_folder + QLatin1Char('/') + logs.first());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // sendEvent() delivers before it returns, so the effects of press and release can be checked
    // at once. The release passes NoButton as its button state because that state describes what
    // is still held after the event.
    static void press(QWidget *widget, const QPoint &position, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(QEvent::MouseButtonPress, position, widget->mapToGlobal(position), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(widget, &event);
        QMouseEvent release(QEvent::MouseButtonRelease, position, widget->mapToGlobal(position), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(widget, &release);
    }

    // Keeps the heading line of each logged object and drops the tab-indented property lines
    // beneath it.
    static QStringList objectLines(const QString &text)
    {
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("WIDGET: ")) || line.startsWith(QLatin1String("GITEM: ")))
                lines.append(line);
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = TestSupport::testRoot() + QStringLiteral("/pick");
        // The folder must be in the environment, and the expected debug message announced, before
        // the server starts; QTest fails a test whose announced message does not come.
        qputenv("TLTEST_OUTPUT_DIR", QFile::encodeName(m_folder));
        QTest::ignoreMessage(QtDebugMsg, "tlTest mode PICK in action !");
        startAutomationServer(true);
        // Waits until the instance has gained a child object. In pick mode server() stays null.
        BRELVO_TRY_VERIFY(TLTest::instance() && TLTest::instance()->findChild<QObject *>() != nullptr);
        QVERIFY(!TLTest::instance()->server());
    }

    void logsPressesWithShiftAndControl()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("pickWindow"));
        auto *container = new QWidget(&window);
        container->setObjectName(QStringLiteral("container"));
        container->setGeometry(0, 0, 200, 100);
        new QPushButton(QStringLiteral("one"), container);
        auto *second = new QPushButton(QStringLiteral("two"), container);
        second->move(100, 0);
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        QSignalSpy clicked(second, &QPushButton::clicked);

        press(container, QPoint(5, 6), Qt::NoModifier);
        press(container, QPoint(5, 6), Qt::ShiftModifier);
        // Neither modifier is enough alone, so nothing is logged, yet the button still receives
        // the event: this is the first of the two clicks counted below.
        press(second, QPoint(3, 3), Qt::ControlModifier);
        QCOMPARE(objectLines(logText()), QStringList());
        QCOMPARE(clicked.size(), 1);

        press(container, QPoint(5, 6), Qt::ShiftModifier | Qt::ControlModifier);
        const QString text = logText();
        // The pressed widget comes first, then its child buttons. The second button starts at x =
        // 100 and so does not cover (5, 6), but is listed all the same, with the position of the
        // press repeated. Among siblings of one class the second gets the suffix -1.
        QCOMPARE(objectLines(text), (QStringList{QStringLiteral("WIDGET: `pickWindow::container` (pos: 5, 6)"),
                                                 QStringLiteral("WIDGET: `pickWindow::container::QPushButton` (pos: 5, 6)"),
                                                 QStringLiteral("WIDGET: `pickWindow::container::QPushButton-1` (pos: 5, 6)")}));
        QVERIFY(text.contains(QStringLiteral("WIDGET: `pickWindow::container` (pos: 5, 6)\n\tobjectName: container\n")));
        QVERIFY(text.contains(QStringLiteral("\ttext: two\n")));
        // The pressed widget still got its press.
        press(second, QPoint(3, 3), Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(clicked.size(), 2);
    }

    void logsGraphicsItemsUnderTheMouse()
    {
        QGraphicsScene scene(0, 0, 200, 100);
        auto *text = scene.addText(QStringLiteral("picked"));
        text->setObjectName(QStringLiteral("pickedText"));
        text->setPos(20, 20);
        scene.addRect(150, 50, 20, 20);
        QGraphicsView view(&scene);
        view.setObjectName(QStringLiteral("pickView"));
        view.resize(260, 160);
        view.show();
        QVERIFY(TestLimits::waitForWindowExposed(&view));
        const QPoint onText = view.mapFromScene(text->mapToScene(text->boundingRect().center()));
        // isUnderMouse() goes by the real cursor position, which a synthetic event does not move,
        // so the cursor is placed first.
        QCursor::setPos(view.viewport()->mapToGlobal(onText));
        BRELVO_TRY_VERIFY(text->isUnderMouse());

        // The log still holds the lines of earlier tests; the length taken here lets mid() cut out
        // what this press adds.
        const int earlier = logText().size();
        press(view.viewport(), onText, Qt::ShiftModifier | Qt::ControlModifier);
        const QString log = logText().mid(earlier);
        const QStringList lines = objectLines(log);
        QVERIFY2(lines.size() >= 2, qPrintable(log));
        QCOMPARE(lines.first(), QStringLiteral("WIDGET: `%1` (pos: %2, %3)").arg(objectPathOf(view.viewport())).arg(onText.x()).arg(onText.y()));
        // The number is the address of the QGraphicsItem part. QGraphicsTextItem inherits QObject
        // as well, so without the static_cast the address could be that of another base and differ
        // from the logged one.
        QCOMPARE(lines.last(), QStringLiteral("GITEM: `%1` QGraphicsTextItem (QObject: 1)")
                                   .arg(quint64(reinterpret_cast<quintptr>(static_cast<QGraphicsItem *>(text)))));
        QVERIFY(log.mid(log.indexOf(QLatin1String("GITEM: "))).contains(QStringLiteral("\tobjectName: pickedText\n")));
    }

    void everyPickWritesANewFile()
    {
        // Two picks made in direct succession must still get different names. The file of the
        // second exists without any press, so it is created along with the object.
        Pick first(new PickFormatter, nullptr);
        Pick second(new PickFormatter, nullptr);
        QVERIFY(first.logFileName() != second.logFileName());
        QVERIFY(QFileInfo(first.logFileName()).fileName().startsWith(QLatin1String("pickLog-{")));
        QVERIFY(QFile::exists(second.logFileName()));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestPick)
#include "tst_pick.moc"
