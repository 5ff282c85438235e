/*
 * Drives the automation server over real TCP connections, where a frame is the decimal byte count
 * of the payload, a line feed, and then the JSON payload. Tests share the server started in
 * initTestCase(), except those that need a special endpoint or delete the server and so build
 * their own. Server and tests live on one thread, so the server gets on with its work only while
 * events are handled, as during a wait. After each test cleanup() sends a request on a connection
 * open since the start, so damage done by one client shows up at once.
 */
#include "automation/Player.h"
#include "automation/TLTest.h"
#include "tests/support/AutomationClient.h"
#include "tests/support/AutomationTestServer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

class TestTransport : public QObject
{
    Q_OBJECT

private:
    quint16 m_port = 0;
    AutomationClient m_bystander;

    // Callers write the size of the returned array into the header, so it counts UTF-8 bytes and
    // not characters.
    QByteArray commandText(const QJsonObject &command) const
    {
        return QJsonDocument(command).toJson(QJsonDocument::Compact);
    }

    // The sequence number lets a test tell which command a reply belongs to. Of the blob just its
    // length goes back, 0 when there is none, so a large request does not need a large reply. The
    // last field records the thread the function ran on.
    static QtJson::JsonObject echo(const QtJson::JsonObject &command)
    {
        QtJson::JsonObject reply;
        reply.insert(QStringLiteral("seq"), command.value(QStringLiteral("seq")));
        reply.insert(QStringLiteral("size"), command.value(QStringLiteral("blob")).toString().size());
        reply.insert(QStringLiteral("onGuiThread"), QThread::currentThread() == qApp->thread());
        return reply;
    }

    // Stands for the number of open connections: a Player appears for a client and goes away some
    // time after it disconnects, which is why tests wait for the expected count. The bystander's
    // own is included.
    int playerCount() const
    {
        return TLTest::instance()->findChildren<Player *>().size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_port = AutomationTestServer::start();
        QVERIFY(m_port != 0);
        // Has to come before the bystander connects, as a connection sees just the functions
        // registered before it was accepted.
        registerCustomFunction(QStringLiteral("echo"), &TestTransport::echo);
        // Stays connected through every test: whatever other clients do must not disturb it.
        QVERIFY(m_bystander.connectToServer(QStringLiteral("127.0.0.1"), m_port));
    }

    void cleanup()
    {
        // Runs after each data row as well, so a failure here points to the case that disturbed
        // the server.
        const QJsonObject reply = m_bystander.request(QStringLiteral("list_actions"));
        QVERIFY2(reply.contains("commands"), qPrintable(m_bystander.lastError()));
    }

    void replyIsOneExactFrame()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // Uses frames rather than request(), so that the test sees exactly what arrives on the
        // connection.
        client.sendFrame(commandText({{"action", "list_actions"}}));
        QByteArray payload;
        QVERIFY(client.readFrame(&payload));
        const QJsonArray commands = QJsonDocument::fromJson(payload).object().value("commands").toArray();
        // Adding or removing a command changes this count, the two positions checked below and the
        // same count at the end of fuzz().
        QCOMPARE(commands.size(), 34);
        QCOMPARE(commands.first().toString(), QStringLiteral("list_actions(QtJson::JsonObject)"));
        // The last two entries are listed with a leading underscore, yet a client that names the
        // first of them as its action is disconnected, as the malformed input rows show.
        QVERIFY(commands.at(32).toString().startsWith(QLatin1String("_object_set_properties(")));
        QVERIFY(commands.at(33).toString().startsWith(QLatin1String("_model_item_action(")));
        // Nothing follows the one reply.
        QVERIFY(!client.readFrame(&payload, 200));
        QVERIFY(client.isConnected());
    }

    void clientInAnotherProcess()
    {
        // A shell client: bash's own TCP redirection, framing done by hand.
        const QString script = QStringLiteral(
            "exec 3<>/dev/tcp/127.0.0.1/%1 || exit 2\n"
            "payload='{\"action\":\"list_actions\"}'\n"
            "printf '%s\\n%s' \"${#payload}\" \"$payload\" >&3\n"
            "read -r size <&3\n"
            "head -c \"$size\" <&3\n").arg(m_port);
        QProcess shell;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        QVERIFY(shell.waitForStarted());
        // QProcess::waitForFinished() would block this thread without running its event loop, and
        // the server on it could then not answer the shell. This wait keeps events going.
        if (!TestLimits::waitFor([&]() { return shell.state() == QProcess::NotRunning; }))
            shell.kill();
        QCOMPARE(shell.exitCode(), 0);
        const QJsonObject reply = QJsonDocument::fromJson(shell.readAllStandardOutput()).object();
        QCOMPARE(reply.value("commands").toArray().first().toString(), QStringLiteral("list_actions(QtJson::JsonObject)"));
    }

    void splitFramesAreCompleted()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // The frame is sent one byte at a time, so the digits of the header are split as well as
        // the payload.
        const QByteArray payload = commandText({{"action", "custom_function"}, {"function", "echo"}, {"seq", 41}});
        const QByteArray frame = QByteArray::number(payload.size()) + '\n' + payload;
        for (const char byte : frame) {
            client.sendRaw(QByteArray(1, byte));
            // The server, on this thread, reads each byte on its own.
            QVERIFY(TestLimits::handleQueuedEvents());
        }
        QByteArray reply;
        QVERIFY2(client.readFrame(&reply), qPrintable(client.lastError()));
        QCOMPARE(QJsonDocument::fromJson(reply).object().value("seq").toInt(), 41);
    }

    void headerWithoutLineFeedWaits()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        const QByteArray payload = commandText({{"action", "custom_function"}, {"function", "echo"}, {"seq", 5}});
        client.sendRaw(QByteArray::number(payload.size()));
        // The server, on this thread, reads what came so far. One that took the header for whole would
        // answer it, or close the connection: the first frame to come would then be no answer to the
        // command the rest of the frame makes.
        QVERIFY(TestLimits::handleQueuedEvents());
        client.sendRaw('\n' + payload);
        QByteArray reply;
        QVERIFY2(client.readFrame(&reply), qPrintable(client.lastError()));
        QCOMPARE(QJsonDocument::fromJson(reply).object().value("seq").toInt(), 5);
    }

    void coalescedFramesAnswerInOrder()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // Pool commands and GUI-thread commands mixed: the replies still come in request order.
        QByteArray bytes;
        for (int seq = 0; seq < 6; ++seq) {
            // Odd numbers go to echo, which runs on the GUI thread. Even ones look up a widget by
            // a path that does not exist, such as "2"; the error text repeats the path and so
            // identifies the request.
            const QByteArray payload = seq % 2 ? commandText({{"action", "custom_function"}, {"function", "echo"}, {"seq", seq}})
                                               : commandText({{"action", "widget_by_path"}, {"path", QString::number(seq)}});
            bytes += QByteArray::number(payload.size()) + '\n' + payload;
        }
        // One write carries six frames, so the server has to find where each ends from its header.
        client.sendRaw(bytes);
        for (int seq = 0; seq < 6; ++seq) {
            QByteArray reply;
            QVERIFY2(client.readFrame(&reply), qPrintable(client.lastError()));
            const QJsonObject object = QJsonDocument::fromJson(reply).object();
            if (seq % 2)
                QCOMPARE(object.value("seq").toInt(), seq);
            else
                QCOMPARE(object.value("errDesc").toString(), QStringLiteral("Unable to find widget with path `%1`").arg(seq));
        }
    }

    // A command that timed out is answered later all the same: each later command still gets its own
    // reply, however many came late before it.
    void lateRepliesAreNoAnswerToLaterCommands()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        for (int seq = 0; seq < 2; ++seq) {
            QTest::ignoreMessage(QtWarningMsg, "AutomationClient: no reply in time to \"custom_function\"");
            // With a wait of 0 the request gives up before the server, on this same thread, has
            // answered. The command has been sent nevertheless, and its reply arrives during a
            // later request.
            QVERIFY(client.request({{"action", "custom_function"}, {"function", "echo"}, {"seq", seq}}, 0).isEmpty());
            QCOMPARE(client.lastError(), QStringLiteral("no reply in time"));
        }
        for (int seq = 2; seq < 4; ++seq) {
            // When the request for 2 starts, the replies to 0 and 1 are still due and arrive
            // first; taking the next frame for the answer would give 0 instead of 2.
            const QJsonObject reply = client.request({{"action", "custom_function"}, {"function", "echo"}, {"seq", seq}});
            QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
            QCOMPARE(reply.value("seq").toInt(), seq);
        }
        // Nothing more came: the next frame is the answer to a command sent after them all.
        client.sendFrame(commandText({{"action", "custom_function"}, {"function", "echo"}, {"seq", 4}}));
        QByteArray payload;
        QVERIFY2(client.readFrame(&payload), qPrintable(client.lastError()));
        QCOMPARE(QJsonDocument::fromJson(payload).object().value("seq").toInt(), 4);
    }

    void largePayload()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // 5242880 bytes, far more than arrives in one read, but well below the count 67108865 that
        // the rows of malformed input expect to be refused.
        const QString blob(5 * 1024 * 1024, QLatin1Char('x'));
        const QJsonObject reply = client.request({{"action", "custom_function"}, {"function", "echo"}, {"blob", blob}});
        QCOMPARE(reply.value("size").toInt(), blob.size());
    }

    void malformedInputClosesTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Gives the payload a correct header, so that such a row tests the content and not the
        // framing.
        auto frame = [](const QByteArray &payload) { return QByteArray::number(payload.size()) + '\n' + payload; };
        QTest::newRow("zero length") << QByteArray("0\n");
        QTest::newRow("not a number") << QByteArray("abc\n{}");
        QTest::newRow("empty header") << QByteArray("\n");
        QTest::newRow("negative length") << QByteArray("-5\n{\"action\":\"list_actions\"}");
        // Nine million million does not fit 32 bits; cut down to them it could pass for an
        // ordinary size.
        QTest::newRow("absurd length") << QByteArray("9000000000000\n{}");
        // 64 * 1024 * 1024 is 67108864, and this is one more. The connection must close on the
        // header alone, as the announced bytes are not sent.
        QTest::newRow("above the size cap") << QByteArray("67108865\n{}");
        // 64 digits and no line feed. A short unfinished header is waited for, as
        // headerWithoutLineFeedWaits() shows, but it may not grow without limit.
        QTest::newRow("endless header") << QByteArray(64, '7');
        // Headers that a lenient number parser would take for a size larger than what follows,
        // leaving the connection waiting for bytes that never come.
        QTest::newRow("NUL after the digits") << QByteArray("12\0\n{}", 6);
        QTest::newRow("space after the digits") << QByteArray("12 \n{}");
        QTest::newRow("space before the digits") << QByteArray(" 12\n{}");
        QTest::newRow("carriage return") << QByteArray("12\r\n{}");
        QTest::newRow("sign") << QByteArray("+12\n{}");
        QTest::newRow("not JSON") << frame("{\"action\": list_actions");
        QTest::newRow("not UTF-8") << frame("{\"action\":\"list_actions\",\"x\":\"\xff\xfe\"}");
        // Valid JSON is not enough: a command has to be an object.
        QTest::newRow("JSON array") << frame("[\"list_actions\"]");
        QTest::newRow("JSON scalar") << frame("\"list_actions\"");
        QTest::newRow("JSON null") << frame("null");
        // 2000 levels exceed the 1024 that the JSON reader accepts.
        QTest::newRow("nested too deep") << frame("{\"action\":\"list_actions\",\"x\":" + QByteArray(2000, '[')
                                                  + QByteArray(2000, ']') + "}");
        QTest::newRow("no action") << frame("{\"act\":\"list_actions\"}");
        QTest::newRow("unknown action") << frame("{\"action\":\"format_disk\"}");
        // From here on the names look like methods that Qt's meta-object system could call by
        // name, as it can deleteLater. Being callable that way must not make a method a command.
        QTest::newRow("a signal as action") << frame("{\"action\":\"emit_object_set_properties\"}");
        QTest::newRow("a private slot as action") << frame("{\"action\":\"_object_set_properties\"}");
        QTest::newRow("inherited slot") << frame("{\"action\":\"onMessageReceived\"}");
        QTest::newRow("deleteLater") << frame("{\"action\":\"deleteLater\"}");
    }
    void malformedInputClosesTheConnection()
    {
        QFETCH(QByteArray, bytes);
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // Taken once the client is connected, so its own player is expected to be counted and has
        // to be gone at the end.
        const int players = playerCount();
        client.sendRaw(bytes);
        QVERIFY(client.waitForDisconnected(TestLimits::waitMs()));
        QByteArray reply;
        // The connection must close without any reply having been sent first.
        QVERIFY(!client.readFrame(&reply, 10));
        BRELVO_TRY_COMPARE(playerCount(), players - 1);
    }

    void customFunctions()
    {
        AutomationClient early;
        QVERIFY(early.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        // The bystander and this client make two. Waiting for both makes sure that this connection
        // was accepted before "late" is registered; otherwise it could still receive the function.
        BRELVO_TRY_VERIFY(playerCount() >= 2);
        registerCustomFunction(QStringLiteral("late"), [](const QtJson::JsonObject &) {
            return QtJson::JsonObject{{QStringLiteral("v"), 1}};
        });
        // Registering a name again replaces the earlier function, so the reply must carry 2. The
        // function receives the whole command, including the field with its own name.
        registerCustomFunction(QStringLiteral("late"), [](const QtJson::JsonObject &command) {
            return QtJson::JsonObject{{QStringLiteral("v"), 2}, {QStringLiteral("function"), command.value("function")}};
        });
        AutomationClient later;
        QVERIFY(later.connectToServer(QStringLiteral("127.0.0.1"), m_port));

        // The table is copied when a connection is accepted.
        QCOMPARE(early.request({{"action", "custom_function"}, {"function", "late"}}), QJsonObject());
        const QJsonObject reply = later.request({{"action", "custom_function"}, {"function", "late"}});
        QCOMPARE(reply.value("v").toInt(), 2);
        QCOMPARE(reply.value("function").toString(), QStringLiteral("late"));
        QVERIFY(later.request({{"action", "custom_function"}, {"function", "echo"}}).value("onGuiThread").toBool());
        // An unknown function gives an empty object, whereas an unknown action closes the
        // connection.
        QCOMPARE(later.request({{"action", "custom_function"}, {"function", "nothing"}}), QJsonObject());
    }

    void environment_data()
    {
        // An empty array cannot say whether the variable is missing or set to nothing, so a second
        // column does.
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<bool>("portSet");
        QTest::addColumn<qint64>("expectedPort");
        QTest::newRow("unset") << QByteArray() << false << qint64(9999);
        QTest::newRow("zero") << QByteArray("0") << true << qint64(9999);
        QTest::newRow("negative") << QByteArray("-3") << true << qint64(9999);
        QTest::newRow("text") << QByteArray("abc") << true << qint64(9999);
        QTest::newRow("number") << QByteArray("8123") << true << qint64(8123);
        // The number is read leniently: leading spaces are skipped and reading stops at the first
        // character that is no digit. Frame headers are held to stricter rules.
        QTest::newRow("leading space and trailing text") << QByteArray("  42xyz") << true << qint64(42);
        // The value is kept in 64 bits so that the mistake stays visible; cut to 16 bits, 70000
        // would become 4464, a valid port nobody asked for.
        QTest::newRow("above 16 bits is kept, to be refused") << QByteArray("70000") << true << qint64(70000);
    }
    void environment()
    {
        QFETCH(QByteArray, port);
        QFETCH(bool, portSet);
        QFETCH(qint64, expectedPort);
        const QByteArray saved = qgetenv("TLTEST_PORT");
        if (portSet)
            qputenv("TLTEST_PORT", port);
        else
            qunsetenv("TLTEST_PORT");
        QCOMPARE(automationPortFromEnvironment(), expectedPort);
        qputenv("TLTEST_PORT", saved);
    }

    void hostFromEnvironment()
    {
        qunsetenv("TLTEST_HOST");
        QCOMPARE(automationHostFromEnvironment(), QHostAddress(QHostAddress::LocalHost));
        qputenv("TLTEST_HOST", "::1");
        QCOMPARE(automationHostFromEnvironment(), QHostAddress(QHostAddress::LocalHostIPv6));
        // A host that cannot be parsed gives a null address and not the loopback default, so that
        // starting the server fails with a message instead of listening somewhere unexpected.
        qputenv("TLTEST_HOST", "not-an-address");
        QVERIFY(automationHostFromEnvironment().isNull());
        qunsetenv("TLTEST_HOST");
    }

    void refusesBadEndpoints_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("port above 65535") << QStringLiteral("127.0.0.1") << qint64(70000)
                                          << QStringLiteral("The port 70000 is outside 1 to 65535.");
        // The port is a free one, so that the host is the one thing wrong here.
        QTest::newRow("invalid host") << QStringLiteral("not-an-address") << qint64(AutomationTestServer::freePort())
                                      << QStringLiteral("The host address is not valid.");
    }
    void refusesBadEndpoints()
    {
        QFETCH(QString, host);
        QFETCH(qint64, port);
        QFETCH(QString, error);
        TLTest server(false, port, QHostAddress(host));
        // Must be announced before tlTestInit(), which prints the message and is where listening
        // would begin.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Unable to initialize tlTest. Error:\n\t") + error));
        server.tlTestInit();
        QVERIFY(!server.server()->isListening());
    }

    void warnsWhenReachableFromOutside()
    {
        const quint16 port = AutomationTestServer::freePort();
        TLTest server(false, port, QHostAddress(QHostAddress::AnyIPv4));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^tlTest accepts connections from other machines")));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("tlTest is initialized on host 0.0.0.0 and on port %1.").arg(port)));
        server.tlTestInit();
        QVERIFY(server.server()->isListening());
    }

    void disconnectDuringACommand()
    {
        QPushButton button(QStringLiteral("slow"));
        // The client finds the button by this dynamic property and gets back an oid, which the
        // click command then uses.
        button.setProperty("qaid", "slow-button");
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        // Counted before the client exists, so the same number must be reached again once its
        // player is gone.
        const int players = playerCount();
        {
            // The client's destructor at the end of this block drops the connection while the
            // click is still under way.
            AutomationClient client;
            QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
            const QString oid = client.request({{"action", "widget_by_qaid"}, {"qaid", "slow-button"}}).value("oid").toString();
            QVERIFY(!oid.isEmpty());
            // A click takes more than 100 ms on the pool; the client is gone long before.
            client.sendFrame(commandText({{"action", "widget_click"}, {"oid", oid}, {"mouseButton", 1}}));
            // The server, on this thread, takes the command and starts the click.
            QVERIFY(TestLimits::handleQueuedEvents());
        }
        // Waiting here also keeps the button alive until the interrupted command's player has
        // gone.
        BRELVO_TRY_COMPARE(playerCount(), players);
    }

    void serverDeletedDuringACommand()
    {
        QPushButton button(QStringLiteral("slow"));
        button.setProperty("qaid", "slow-button-2");
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        // This server gets destroyed, so it cannot be the shared one that the remaining tests and
        // cleanup() depend on.
        const quint16 port = AutomationTestServer::freePort();
        auto *server = new TLTest(false, port, QHostAddress(QHostAddress::LocalHost));
        server->tlTestInit();
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), port));
        const QString oid = client.request({{"action", "widget_by_qaid"}, {"qaid", "slow-button-2"}}).value("oid").toString();
        QVERIFY(!oid.isEmpty());
        // As when the application quits: the server goes while the click is half done. The press comes
        // to the button as an event of its own, after the command's GUI-thread call that posted it, and
        // before the command asks for the release, which it does only after a pause: the running command
        // then gives up its GUI-thread work and the server goes without waiting for the event loop.
        QSignalSpy clicked(&button, &QPushButton::clicked);
        bool deleted = false;
        // The server is the context object of the connection, so deleting it also removes the
        // connection and a further press could not delete it twice. The local pointer is captured
        // by reference to be cleared.
        connect(&button, &QPushButton::pressed, server, [&server, &deleted] {
            delete server;
            server = nullptr;
            deleted = true;
        });
        client.sendFrame(commandText({{"action", "widget_click"}, {"oid", oid}, {"mouseButton", 1}}));
        BRELVO_TRY_VERIFY(deleted);
        QVERIFY(client.waitForDisconnected());
        // The release the command gave up never comes.
        QVERIFY(TestLimits::handleQueuedEvents());
        // A push button emits clicked on release. With the press delivered and no release
        // following, it stays down and the count stays at 0.
        QCOMPARE(clicked.count(), 0);
        QVERIFY(button.isDown());
    }

    void quitEndsTheEventLoop()
    {
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        QEventLoop loop;
        // Starts out non-empty, because the expected answer to quit is an empty object and could
        // otherwise not be told from no answer.
        QJsonObject reply{{"unset", true}};
        // Sent from a timer so that the loop is already running when the command arrives; there
        // has to be a loop for it to end.
        QTimer::singleShot(0, &loop, [&]() { reply = client.request(QStringLiteral("quit")); });
        // If quit has no effect, this ends the loop with code 1 and the comparison fails instead
        // of the test hanging. With the loop as context, the timer cannot fire after the loop is
        // gone.
        QTimer::singleShot(TestLimits::waitMs(), &loop, [&]() { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        BRELVO_TRY_COMPARE(reply, QJsonObject());
    }

    void fuzz()
    {
        // The seed is fixed and no draw depends on a reply, so a failing run can be repeated with
        // the same cases.
        QRandomGenerator random(20261212);
        // quit is not among these names; quitEndsTheEventLoop() shows that it makes a running loop
        // return.
        const QStringList actions = {"list_actions", "widget_by_path", "widget_by_qaid", "active_widget",
                                     "object_properties", "object_set_properties", "widget_list", "widget_context_menu",
                                     "widget_keyclick", "widget_close", "action_checked", "menu_items", "model_items",
                                     "model_item_data", "tabbar_list", "graphicsitems", "gitem_properties", "call_slot",
                                     "widget_activate_focus", "headerview_list", "headerview_path_from_view",
                                     "grab_graphics_view", "custom_function", "drag_n_drop", "shortcut"};
        const QStringList keys = {"oid", "path", "qaid", "type", "properties", "with_properties", "text", "clear",
                                  "actionId", "itempath", "row", "column", "gid", "slot_name", "params", "format",
                                  "function", "srcoid", "destoid", "keysequence", "orientation"};
        // The kind of value is drawn without regard to the key, so commands meet numbers, lists or
        // null where they expect text, and the other way round.
        auto randomValue = [&]() -> QJsonValue {
            switch (random.bounded(6)) {
            case 0: return QJsonValue(int(random.generate()));
            case 1: return QJsonValue(random.generateDouble() * 1e9);
            case 2: return QJsonValue(QString::number(random.generate64()));
            case 3: return QJsonValue(random.bounded(2) == 1);
            case 4: return QJsonValue(QJsonArray{1, "x"});
            default: return QJsonValue();
            }
        };

        // A count of cases, not a time: a loaded machine runs them all, only later. A reply not back
        // within a moment ends the connection, which is one more case the server must take.
        AutomationClient client;
        for (int cases = 0; cases < 3000; ++cases) {
            // A connection is kept as long as its cases get replies in time, so later cases also
            // meet a server side that has already handled others.
            if (!client.isConnected())
                QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
            QJsonObject command{{"action", actions.at(random.bounded(actions.size()))}};
            // Draws 0 to 3 parameters. A key drawn twice overwrites itself, and "action" is not
            // among the keys, so the action stays in place.
            for (int i = random.bounded(4); i > 0; --i)
                command.insert(keys.at(random.bounded(keys.size())), randomValue());
            QByteArray payload = commandText(command);
            QByteArray header = QByteArray::number(payload.size()) + '\n';
            switch (random.bounded(4)) {
            case 0: // flip a few bytes of the payload
                // Changes 1 to 3 bytes without altering the length, so the header still fits. The
                // payload holds at least the action, so there is a byte to pick.
                for (int i = random.bounded(1, 4); i > 0; --i)
                    payload[random.bounded(payload.size())] = char(random.bounded(256));
                break;
            case 1: { // garble the header; a longer count gets random bytes to fill it, so nothing waits
                // The count runs from -50 to just under twice the payload size, and one header in
                // four gets an x before the line feed. With 40 bytes of payload and a count of 60,
                // 20 random bytes are added; with a count of 30, the last 10 bytes are left over
                // and read as the start of another header.
                const int count = random.bounded(-50, payload.size() * 2);
                header = QByteArray::number(count) + (random.bounded(4) ? "\n" : "x\n");
                while (payload.size() < count)
                    payload += char(random.bounded(256));
                break;
            }
            case 2: // random bytes
                // 1 to 63 bytes, all overwritten by the loop below. The header is then made to
                // match, so that they reach the JSON reader instead of failing at the framing.
                payload = QByteArray(random.bounded(1, 64), Qt::Uninitialized);
                for (char &byte : payload)
                    byte = char(random.bounded(256));
                header = QByteArray::number(payload.size()) + '\n';
                break;
            default: // a well-formed command with random parameters
                break;
            }
            client.sendRaw(header + payload);
            QByteArray reply;
            // Dropping the connection keeps a half-read frame from swallowing the next case, which
            // then starts on a new one.
            if (!client.readFrame(&reply, 150))
                client.disconnectFromServer(); // closed by the server, or a header still waiting for bytes
        }

        // A new connection shows that the server still accepts clients and still has its full list
        // of commands after the 3000 cases.
        AutomationClient after;
        QVERIFY(after.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        QCOMPARE(after.request(QStringLiteral("list_actions")).value("commands").toArray().size(), 34);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestTransport)
#include "tst_transport.moc"
