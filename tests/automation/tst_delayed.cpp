/*
 * Runs the drag and shortcut commands, which answer after a series of timed steps, and checks both
 * the reply and the events that reach the widgets. The widgets live in the test's own process: a
 * client sends a command to the server there, the command acts on the window built in
 * initTestCase, and event filters log what arrives. Window, logs and one connection are shared, so
 * a test that reads the shared logs clears them first. The last two tests go round the server and
 * drive a delayed response and mouseClick directly.
 */
#include "automation/DelayedResponse.h"
#include "automation/JsonClient.h"
#include "automation/MouseInput.h"
#include "tests/support/AutomationClient.h"
#include "tests/support/AutomationTestServer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

// Records the mouse and key events a widget receives.
class DelayedEventLog : public QObject
{
public:
    struct Entry
    {
        QEvent::Type type;
        // In the receiving widget's own coordinates; key events leave it and both button fields
        // empty.
        QPoint position;
        Qt::MouseButton button;
        // Follows Qt's rule for the state just after the event: a press includes its own button, a
        // release no longer does.
        Qt::MouseButtons buttons;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Where the system cursor was when the event arrived.
        QPoint cursor;
    };
    QList<Entry> entries;

    int count(QEvent::Type type) const
    {
        return int(std::count_if(entries.begin(), entries.end(), [type](const Entry &entry) { return entry.type == type; }));
    }
    // Searches from the newest entry back. Without a match it returns an entry of type
    // QEvent::None, which the filter never logs, so a miss can be told by its type.
    Entry last(QEvent::Type type) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->type == type)
                return *it;
        return Entry{QEvent::None, QPoint(), Qt::NoButton, Qt::NoButton, 0, Qt::NoModifier, QPoint()};
    }
    Entry first(QEvent::Type type) const
    {
        for (const Entry &entry : entries)
            if (entry.type == type)
                return entry;
        return Entry{QEvent::None, QPoint(), Qt::NoButton, Qt::NoButton, 0, Qt::NoModifier, QPoint()};
    }

protected:
    // Returns false for whatever it sees, so the widget still handles the event as if no log were
    // installed.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // QCursor::pos() is read here, while the event is being delivered, because the system
            // cursor may have moved on by the time a test looks at the entry.
            entries.append({event->type(), mouse->pos(), mouse->button(), mouse->buttons(), 0, mouse->modifiers(), QCursor::pos()});
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            entries.append({event->type(), QPoint(), Qt::NoButton, Qt::NoButton, key->key(), key->modifiers(), QCursor::pos()});
            break;
        }
        default:
            break;
        }
        return false;
    }
};

// Steps without ever finishing; counts its steps where the test can read them after it is gone.
class DelayedNeverDone : public DelayedResponse
{
public:
    // The counter belongs to the caller and must outlive this object, which writes through the
    // pointer at each step.
    DelayedNeverDone(JsonClient *client, int interval, int timeout, int *steps)
        : DelayedResponse(client, {{QStringLiteral("action"), QStringLiteral("never")}}, interval, timeout)
        , m_steps(steps)
    {
    }

protected:
    // Never reports an end, so a response of this type can only be answered by its time-out.
    void step(int) override { ++*m_steps; }

private:
    int *m_steps;
};

class TestDelayed : public QObject
{
    Q_OBJECT

private:
    quint16 m_port = 0;
    // A widget member needs a QApplication before the test object is constructed. It also owns the
    // labels and the line edit, which are its children.
    QWidget m_window;
    QLabel *m_source = nullptr;
    QLabel *m_destination = nullptr;
    QLineEdit *m_edit = nullptr;
    DelayedEventLog m_sourceLog;
    DelayedEventLog m_destinationLog;
    DelayedEventLog m_editLog;
    DelayedEventLog m_windowLog;
    AutomationClient m_client;

    // Takes the client as an argument because an id is valid only on the connection that asked for
    // it. A reply without an oid gives an empty string.
    QString oid(AutomationClient &client, const QString &qaid)
    {
        return client.request({{"action", "widget_by_qaid"}, {"qaid", qaid}}).value("oid").toString();
    }

    // The tests compare exact counts and read entries by index, so events left over from an
    // earlier test would make them fail.
    void clearLogs()
    {
        m_sourceLog.entries.clear();
        m_destinationLog.entries.clear();
        m_editLog.entries.clear();
        m_windowLog.entries.clear();
    }

private Q_SLOTS:
    // Runs once, before the other slots. The window has to be active by the end of it, since a
    // shortcut sent without an oid goes to the active window.
    void initTestCase()
    {
        m_window.setObjectName(QStringLiteral("delayedWindow"));
        m_window.resize(500, 300);
        m_source = new QLabel(QStringLiteral("source"), &m_window);
        // Fixed geometry instead of a layout keeps the points predictable, and the two labels lie
        // well apart, so a drag between them has a distance to cover.
        m_source->setGeometry(10, 10, 100, 60);
        // The dynamic property that widget_by_qaid searches for; oid() depends on it.
        m_source->setProperty("qaid", "source");
        m_source->installEventFilter(&m_sourceLog);
        m_destination = new QLabel(QStringLiteral("destination"), &m_window);
        m_destination->setGeometry(300, 200, 120, 50);
        m_destination->setProperty("qaid", "destination");
        m_destination->installEventFilter(&m_destinationLog);
        m_edit = new QLineEdit(&m_window);
        m_edit->setGeometry(10, 200, 150, 30);
        m_edit->setProperty("qaid", "edit");
        m_edit->installEventFilter(&m_editLog);
        m_window.installEventFilter(&m_windowLog);
        m_window.show();
        m_window.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&m_window));
        m_port = AutomationTestServer::start();
        QVERIFY(m_port != 0);
        QVERIFY(m_client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
    }

    void dragAndDrop()
    {
        clearLogs();
        QElapsedTimer clock;
        clock.start();
        // The two oid lookups are arguments, so they finish before the drag is sent. They fall
        // inside the measured time as well, which is why the check below is only a lower bound.
        const QJsonObject reply = m_client.request({{"action", "drag_n_drop"}, {"srcoid", oid(m_client, "source")},
                                                    {"destoid", oid(m_client, "destination")}});
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(reply, QJsonObject());
        // Answered once the drag's timed steps have run, and not by its time-out, whose reply is an error.
        const int expected = 200 + QApplication::startDragTime() + 20;
        // With a start drag time of 500 ms, for example, the reply may not come before 200 + 500 +
        // 20 = 720 ms.
        QVERIFY2(elapsed >= expected, qPrintable(QString::number(elapsed)));

        BRELVO_TRY_COMPARE(m_destinationLog.count(QEvent::MouseButtonRelease), 1);
        const auto press = m_sourceLog.first(QEvent::MouseButtonPress);
        // QRect::center() rounds down from the last pixel: the 100 by 60 source gives (49, 29),
        // and the 120 by 50 destination below gives (59, 24).
        QCOMPARE(press.position, m_source->rect().center());
        QCOMPARE(press.button, Qt::LeftButton);
        QCOMPARE(press.buttons, Qt::MouseButtons(Qt::LeftButton));
        const auto release = m_destinationLog.first(QEvent::MouseButtonRelease);
        QCOMPARE(release.position, m_destination->rect().center());
        QCOMPARE(release.buttons, Qt::MouseButtons(Qt::NoButton));
        // The moves hold the button and end on the destination point.
        const auto move = m_destinationLog.last(QEvent::MouseMove);
        QCOMPARE(move.position, m_destination->rect().center());
        QCOMPARE(move.buttons, Qt::MouseButtons(Qt::LeftButton));
        // The moves are added up over both labels, so the test does not depend on which of them an
        // intermediate move reaches.
        QVERIFY(m_sourceLog.count(QEvent::MouseMove) + m_destinationLog.count(QEvent::MouseMove) >= 2);
        // The system cursor is on the source when the press comes, as a user's would be: widgets
        // that ask what lies under the cursor find the pressed point.
        QCOMPARE(press.cursor, m_source->mapToGlobal(press.position));
    }

    // The position text counts only when it has exactly two parts; otherwise the point is (0, 0),
    // so "5" does not become (5, 0). Within two parts, one that is no number counts as 0 by
    // itself: "a,9" gives (0, 9).
    void dragPositions_data()
    {
        QTest::addColumn<QString>("srcpos");
        QTest::addColumn<QPoint>("pressed");
        QTest::newRow("x,y") << QStringLiteral("5,7") << QPoint(5, 7);
        QTest::newRow("one number") << QStringLiteral("5") << QPoint(0, 0);
        QTest::newRow("three numbers") << QStringLiteral("5,7,9") << QPoint(0, 0);
        QTest::newRow("not numbers") << QStringLiteral("a,9") << QPoint(0, 9);
    }
    void dragPositions()
    {
        QFETCH(QString, srcpos);
        QFETCH(QPoint, pressed);
        clearLogs();
        const QString sourceId = oid(m_client, "source");
        // Source and destination at one point: a single move, onto that point.
        QCOMPARE(m_client.request({{"action", "drag_n_drop"}, {"srcoid", sourceId}, {"destoid", sourceId},
                                   {"srcpos", srcpos}, {"destpos", srcpos}}),
                 QJsonObject());
        BRELVO_TRY_COMPARE(m_sourceLog.count(QEvent::MouseButtonRelease), 1);
        QCOMPARE(m_sourceLog.first(QEvent::MouseButtonPress).position, pressed);
        QCOMPARE(m_sourceLog.count(QEvent::MouseMove), 1);
    }

    // The command names no oid, which makes the active window the target.
    void shortcutToTheActiveWindow()
    {
        clearLogs();
        QElapsedTimer clock;
        clock.start();
        // Answered once the key steps have run, and not by its time-out, whose reply is an error.
        QCOMPARE(m_client.request({{"action", "shortcut"}, {"keysequence", "Ctrl+S"}}), QJsonObject());
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
        BRELVO_TRY_COMPARE(m_windowLog.count(QEvent::KeyRelease), 1);
        // One press in all: Ctrl comes as a modifier on the S event and not as a key press of its
        // own.
        QCOMPARE(m_windowLog.count(QEvent::KeyPress), 1);
        QCOMPARE(m_windowLog.first(QEvent::KeyPress).key, int(Qt::Key_S));
        QCOMPARE(m_windowLog.first(QEvent::KeyPress).modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        // Read without waiting, so the keyboard grab taken for the shortcut must already be gone
        // once the release has been logged.
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    void shortcutSequenceToAWidget()
    {
        clearLogs();
        m_edit->clear();
        QCOMPARE(m_client.request({{"action", "shortcut"}, {"oid", oid(m_client, "edit")}, {"keysequence", "A, Shift+B"}}),
                 QJsonObject());
        // Both releases are awaited before entries are read by index, so that index 2 exists.
        BRELVO_TRY_COMPARE(m_editLog.count(QEvent::KeyRelease), 2);
        // The log order is press A, press B, then the releases: the whole sequence is pressed
        // before the first key is let go.
        QCOMPARE(m_editLog.entries.at(0).key, int(Qt::Key_A));
        QCOMPARE(m_editLog.entries.at(1).key, int(Qt::Key_B));
        QCOMPARE(m_editLog.entries.at(1).modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(m_editLog.entries.at(2).type, QEvent::KeyRelease);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    // Uses a line edit of its own, because deleting m_edit would leave the other tests without
    // their target.
    void shortcutTargetDeleted()
    {
        auto *doomed = new QLineEdit(&m_window);
        doomed->setProperty("qaid", "doomed");
        doomed->show();
        DelayedEventLog log;
        doomed->installEventFilter(&log);
        const QString doomedId = oid(m_client, "doomed");
        // sendFrame returns without waiting for the reply, which leaves the test free to delete
        // the target between two steps; request() would come back only after the answer.
        m_client.sendFrame(QJsonDocument(QJsonObject{{"action", "shortcut"}, {"oid", doomedId}, {"keysequence", "X"}})
                               .toJson(QJsonDocument::Compact));
        BRELVO_TRY_COMPARE(log.count(QEvent::KeyPress), 1);
        delete doomed;
        // The next step finds the target gone and answers at once: an empty reply, where the response's
        // time-out would have answered with an error.
        QByteArray reply;
        // Reading the reply here also keeps it from being taken for the answer to the next request
        // on the shared connection.
        QVERIFY(m_client.readFrame(&reply));
        QCOMPARE(QJsonDocument::fromJson(reply).object(), QJsonObject());
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    // Connects a second client, so that leaving does not cut the connection the other tests share.
    void keyboardGrabReleasedWhenTheClientLeaves()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        client.sendFrame(QJsonDocument(QJsonObject{{"action", "shortcut"}, {"oid", oid(client, "edit")}, {"keysequence", "Z"}})
                             .toJson(QJsonDocument::Compact));
        // The grab shows that the shortcut is under way; disconnecting sooner might test nothing.
        BRELVO_TRY_COMPARE(QWidget::keyboardGrabber(), m_edit);
        client.disconnectFromServer();
        // A grab that outlived its client would keep sending the application's key events to
        // m_edit.
        BRELVO_TRY_COMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    // Leaving between press and release must not leave the button held: the release still comes,
    // and it comes to the destination.
    void dragPressReleasedWhenTheClientLeaves()
    {
        clearLogs();
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        client.sendFrame(QJsonDocument(QJsonObject{{"action", "drag_n_drop"}, {"srcoid", oid(client, "source")},
                                                   {"destoid", oid(client, "destination")}})
                             .toJson(QJsonDocument::Compact));
        BRELVO_TRY_COMPARE(m_sourceLog.count(QEvent::MouseButtonPress), 1);
        client.disconnectFromServer();
        BRELVO_TRY_COMPARE(m_destinationLog.count(QEvent::MouseButtonRelease), 1);
    }

    void timeOut()
    {
        QBuffer device;
        device.open(QIODevice::ReadWrite);
        // The client writes into a buffer instead of a socket, so the raw bytes of the answer can
        // be examined.
        JsonClient client(&device, nullptr);
        int steps = 0;
        // Counted from before the response, whose time starts with it.
        QElapsedTimer clock;
        clock.start();
        // A step is due every 10 ms and the time-out after 200 ms, so steps have run well before
        // the answer.
        auto *response = new DelayedNeverDone(&client, 10, 200, &steps);
        QPointer<DelayedResponse> guard(response);
        // The signal is emitted from within the response, so deletion is left to the event loop
        // instead of being done on the spot.
        connect(response, &DelayedResponse::aboutToWriteResponse, response, &QObject::deleteLater);
        response->start();
        // Answered once its time is out, not at once, and not only when the test gives up.
        BRELVO_TRY_VERIFY(!device.data().isEmpty());
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(steps > 0);
        const QByteArray frame = device.data();
        const int newline = frame.indexOf('\n');
        // A frame is the body's length in decimal, a newline, then the body. For "2\n{}" the
        // newline is at 1 and 4 - 1 - 1 = 2 matches the prefix.
        QCOMPARE(frame.left(newline).toInt(), frame.size() - newline - 1);
        const QJsonObject reply = QJsonDocument::fromJson(frame.mid(newline + 1)).object();
        QCOMPARE(reply.value("success"), QJsonValue(false));
        QCOMPARE(reply.value("errName").toString(), QStringLiteral("DelayedResponseTimeOut"));
        // DelayedNeverDone has no Q_OBJECT, so its meta-object still carries the name of the base
        // class.
        QCOMPARE(reply.value("errDesc").toString(), QStringLiteral("Timeout for non response: DelayedResponse"));
        BRELVO_TRY_VERIFY(guard.isNull());
        const int stepsWhenAnswered = steps;
        // A step still due after the answer would come within a few of its intervals.
        QVERIFY(TestLimits::passTimersDueWithin(50));
        QCOMPARE(device.data(), frame);
        QCOMPARE(steps, stepsWhenAnswered);
    }

    void mouseClickFromAPoolThread()
    {
        clearLogs();
        // Parks the cursor far from the destination label, so the click has to bring it there.
        QCursor::setPos(m_window.mapToGlobal(QPoint(480, 290)));
        QPointer<QWidget> target(m_destination);
        const QPoint point(7, 9);
        // The click runs on a pool thread while the test polls for its end; blocking on the future
        // would stop the GUI thread from handling events meanwhile.
        QFuture<void> click = QtConcurrent::run([target, point]() { mouseClick(target, point, Qt::RightButton); });
        BRELVO_TRY_VERIFY(click.isFinished());
        QCOMPARE(QCursor::pos(), m_destination->mapToGlobal(point));
        BRELVO_TRY_COMPARE(m_destinationLog.count(QEvent::MouseButtonRelease), 1);
        const auto press = m_destinationLog.first(QEvent::MouseButtonPress);
        QCOMPARE(press.position, point);
        QCOMPARE(press.button, Qt::RightButton);
        QCOMPARE(press.buttons, Qt::MouseButtons(Qt::RightButton));

        // Within 5 pixels the cursor jumps onto the point; a widget that is gone gets nothing.
        QCursor::setPos(m_destination->mapToGlobal(point + QPoint(3, 0)));
        // Called on the GUI thread this time, from 3 pixels beside the point.
        mouseClick(target, point, Qt::LeftButton);
        QCOMPARE(QCursor::pos(), m_destination->mapToGlobal(point));
        mouseClick(QPointer<QWidget>(), point, Qt::LeftButton);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDelayed)
#include "tst_delayed.moc"
