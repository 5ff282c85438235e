/*
 * Checks how objects are turned into ids, paths and qaids and how these lead back to the objects.
 * The first tests call the register and the search functions directly on small widget trees; the
 * later ones send commands through a client to a server in the same process and check the replies,
 * errors included. The server is started once and only its port is shared. Each test that talks to
 * it opens its own connection, because the ids handed out are known only on the connection that
 * asked for them.
 */
#include "automation/ObjectLocating.h"
#include "automation/ObjectRegister.h"
#include "tests/support/AutomationClient.h"
#include "tests/support/AutomationTestServer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

class TestLocating : public QObject
{
    Q_OBJECT

private:
    quint16 m_port = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_port = AutomationTestServer::start();
        QVERIFY(m_port != 0);
    }

    // An id is the object's address written in decimal, so registering the same object again gives
    // the same text. Null gets an empty id.
    void registerHandsOutStableIds()
    {
        ObjectRegister objectRegister;
        QCOMPARE(objectRegister.registerObject(nullptr), QString());
        auto *object = new QObject;
        const QString id = objectRegister.registerObject(object);
        QCOMPARE(id, QString::number(reinterpret_cast<quintptr>(object)));
        QCOMPARE(objectRegister.registerObject(object), id);
        QCOMPARE(objectRegister.object(id), object);
        // Looking up an id goes by what was registered; a number that merely could be an address
        // gives null.
        QCOMPARE(objectRegister.object(QStringLiteral("12345")), nullptr);
        delete object;
        // A destroyed object's id leads to null and not to a dangling pointer.
        QCOMPARE(objectRegister.object(id), nullptr);
    }

    // The order in which the children are made matters, since unnamed ones are numbered among
    // siblings of the same class. The first has no suffix, later ones get -1, -2 and so on.
    void pathSegmentsNumberNamesakes()
    {
        QWidget parent;
        auto *first = new QPushButton(&parent);
        auto *named = new QPushButton(&parent);
        named->setObjectName(QStringLiteral("ok"));
        auto *second = new QPushButton(&parent);
        new QLabel(&parent);
        auto *third = new QPushButton(&parent);
        auto *colons = new QLabel(&parent);
        colons->setObjectName(QStringLiteral("a::b"));
        QCOMPARE(pathSegmentOf(first), QStringLiteral("QPushButton"));
        QCOMPARE(pathSegmentOf(named), QStringLiteral("ok"));
        // The button named "ok" lies between the two but is not counted, or this would be
        // QPushButton-2. The label does not count for the third button either.
        QCOMPARE(pathSegmentOf(second), QStringLiteral("QPushButton-1"));
        QCOMPARE(pathSegmentOf(third), QStringLiteral("QPushButton-2"));
        // "::" separates the segments of a path, so inside a name it is written as ":_:".
        QCOMPARE(escapedPathSegmentOf(colons), QStringLiteral("a:_:b"));
        QCOMPARE(pathSegmentOf(&parent), QStringLiteral("QWidget"));
    }

    // Goes both ways for a top-level window, two unnamed namesakes and a name that holds the
    // separator: the path made from an object must lead to that same object.
    void pathsResolveBack()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("locatingWindow"));
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QWidget(&window);
        layout->addWidget(box);
        auto *inner = new QPushButton(box);
        auto *twin = new QPushButton(box);
        auto *colons = new QLabel(box);
        colons->setObjectName(QStringLiteral("a::b"));
        window.show();

        // The casts give the braced list a single element type, without which the range-based for
        // could not deduce one from the different pointer types.
        for (QObject *object : {static_cast<QObject *>(&window), static_cast<QObject *>(inner),
                                static_cast<QObject *>(twin), static_cast<QObject *>(colons)})
            QCOMPARE(findObjectByPath(objectPathOf(object)), object);
        QCOMPARE(objectPathOf(colons), QStringLiteral("locatingWindow::QWidget::a:_:b"));
        QCOMPARE(findObjectByPath(QString()), nullptr);
        // A trailing separator leaves an empty last segment, which matches nothing; the path does
        // not fall back to the window.
        QCOMPARE(findObjectByPath(QStringLiteral("locatingWindow::")), nullptr);
        QCOMPARE(findObjectByPath(QStringLiteral("nowhere::QWidget")), nullptr);
    }

    // Three widgets carry the same qaid. The deep one sits under the child made first, so a plain
    // depth-first search would meet it before the direct child.
    void qaidPrefersDirectChildren()
    {
        QWidget root;
        auto *earlier = new QWidget(&root);
        auto *deep = new QWidget(earlier);
        deep->setProperty("qaid", "target");
        auto *direct = new QWidget(&root);
        direct->setProperty("qaid", "target");
        root.setProperty("qaid", "target");
        // The root has the qaid too but is not a result of its own search.
        QCOMPARE(findObjectByQaid(QStringLiteral("target"), &root), direct);
        // With no direct child that matches, deeper levels are searched.
        QCOMPARE(findObjectByQaid(QStringLiteral("target"), earlier), deep);
        QCOMPARE(findObjectByQaid(QStringLiteral("other"), &root), nullptr);
    }

    // An item is accepted only for a view that shows the scene it is in.
    void itemCheckRefusesOtherViews()
    {
        QGraphicsScene sceneA, sceneB;
        QGraphicsView viewA(&sceneA), viewB(&sceneB);
        QGraphicsItem *item = sceneA.addRect(0, 0, 10, 10);
        QCOMPARE(graphicsItemInView(&viewA, item), item);
        QCOMPARE(graphicsItemInView(&viewB, item), nullptr);
        // This address belongs to no item. The check may compare the pointer but not follow it,
        // since reading through it would crash.
        QCOMPARE(graphicsItemInView(&viewA, reinterpret_cast<QGraphicsItem *>(quintptr(16))), nullptr);
    }

    // Follows one button through both lookups, by qaid and by path, which must give the same id,
    // and then a label that is made and destroyed while the client stays connected.
    void locatingThroughTheClient()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("clientWindow"));
        auto *button = new QPushButton(QStringLiteral("B"), &window);
        button->setObjectName(QStringLiteral("button"));
        button->setProperty("qaid", "the-button");
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));

        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        const QJsonObject byQaid = client.request({{"action", "widget_by_qaid"}, {"qaid", "the-button"}});
        const QString oid = byQaid.value("oid").toString();
        QCOMPARE(oid, QString::number(reinterpret_cast<quintptr>(button)));
        QCOMPARE(byQaid.value("path").toString(), QStringLiteral("clientWindow::button"));
        // The class names run from the object's own class up through its bases to QObject.
        const QJsonArray classes = byQaid.value("classes").toArray();
        QCOMPARE(classes.first().toString(), QStringLiteral("QPushButton"));
        QCOMPARE(classes.last().toString(), QStringLiteral("QObject"));

        const QJsonObject byPath = client.request({{"action", "widget_by_path"}, {"path", "clientWindow::button"}});
        QCOMPARE(byPath.value("oid").toString(), oid);
        // An unregistered search root is no error: the whole application is searched.
        QCOMPARE(client.request({{"action", "widget_by_qaid"}, {"qaid", "the-button"}, {"oid", "99"}}).value("oid").toString(), oid);
        // Here the search root is registered and is the button itself. The root is left out of its
        // own search and has no matching descendant, so the answer is an error.
        QCOMPARE(client.request({{"action", "widget_by_qaid"}, {"qaid", "the-button"}, {"oid", oid}})
                     .value("errName").toString(),
                 QStringLiteral("InvalidWidgetId"));

        // A widget made between commands is found; once destroyed its id answers with an error.
        auto *late = new QLabel(QStringLiteral("late"), &window);
        late->setProperty("qaid", "late");
        const QString lateId = client.request({{"action", "widget_by_qaid"}, {"qaid", "late"}}).value("oid").toString();
        QVERIFY(!lateId.isEmpty());
        QCOMPARE(client.request({{"action", "object_properties"}, {"oid", lateId}}).value("text").toString(), QStringLiteral("late"));
        // The client is not told of the deletion and still holds the old id; the next command that
        // uses it must get an error reply.
        delete late;
        const QJsonObject stale = client.request({{"action", "object_properties"}, {"oid", lateId}});
        QCOMPARE(stale.value("success"), QJsonValue(false));
        QCOMPARE(stale.value("errName").toString(), QStringLiteral("NotRegisteredObject"));
        QCOMPARE(stale.value("errDesc").toString(),
                 QStringLiteral("The object (id:%1) is not registered or has been destroyed").arg(lateId));
        QCOMPARE(client.request({{"action", "widget_by_qaid"}, {"qaid", "late"}}).value("errDesc").toString(),
                 QStringLiteral("Unable to find widget with id `late`"));
    }

    // "BUTTON" is replaced in locatorErrors, because the real id exists only once a button has
    // been made and looked up there. A missing oid is reported as an empty id, and a JSON number
    // as its decimal text. In the drag row neither id is registered, and the error names the
    // source.
    void locatorErrors_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("errName");
        QTest::addColumn<QString>("errDesc");
        QTest::newRow("missing oid") << QJsonObject{{"action", "widget_click"}} << QStringLiteral("NotRegisteredObject")
                                     << QStringLiteral("The object (id:) is not registered or has been destroyed");
        QTest::newRow("number as oid") << QJsonObject{{"action", "object_properties"}, {"oid", 123}}
                                       << QStringLiteral("NotRegisteredObject")
                                       << QStringLiteral("The object (id:123) is not registered or has been destroyed");
        QTest::newRow("not a menu") << QJsonObject{{"action", "action_checked"}, {"oid", "BUTTON"}}
                                    << QStringLiteral("NotAWidget") << QStringLiteral("Object (id:BUTTON) is not a QMenu");
        QTest::newRow("not a view") << QJsonObject{{"action", "model_items"}, {"oid", "BUTTON"}}
                                    << QStringLiteral("NotAWidget") << QStringLiteral("Object (id:BUTTON) is not a QAbstractItemView");
        QTest::newRow("not a tab bar") << QJsonObject{{"action", "tabbar_list"}, {"oid", "BUTTON"}}
                                       << QStringLiteral("NotAWidget") << QStringLiteral("Object (id:BUTTON) is not a QTabBar");
        QTest::newRow("not a graphics view") << QJsonObject{{"action", "graphicsitems"}, {"oid", "BUTTON"}}
                                             << QStringLiteral("NotAWidget") << QStringLiteral("Object (id:BUTTON) is not a QGraphicsView");
        QTest::newRow("not a header") << QJsonObject{{"action", "headerview_list"}, {"oid", "BUTTON"}}
                                      << QStringLiteral("NotAWidget") << QStringLiteral("Object (id:BUTTON) is not a QHeaderView");
        QTest::newRow("drag source first") << QJsonObject{{"action", "drag_n_drop"}, {"srcoid", "1"}, {"destoid", "2"}}
                                           << QStringLiteral("NotRegisteredObject")
                                           << QStringLiteral("The object (id:1) is not registered or has been destroyed");
    }
    void locatorErrors()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, errName);
        QFETCH(QString, errDesc);
        QPushButton button;
        button.setProperty("qaid", "plain-button");
        button.show();
        // A new connection for each row, so the button has to be looked up on it before its id can
        // be used.
        AutomationClient client;
        QVERIFY(client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        const QString buttonId = client.request({{"action", "widget_by_qaid"}, {"qaid", "plain-button"}}).value("oid").toString();
        QVERIFY(!buttonId.isEmpty());
        // Only the "oid" key is filled in, so a row has to put the placeholder there. For the row
        // with a number, toString() gives an empty string and the value stays as it is.
        for (const QString &key : {QStringLiteral("oid")})
            if (command.value(key).toString() == QLatin1String("BUTTON"))
                command.insert(key, buttonId);
        // The expected text names the id too, so it needs the same replacement.
        errDesc.replace(QLatin1String("BUTTON"), buttonId);
        const QJsonObject reply = client.request(command);
        QCOMPARE(reply.value("success"), QJsonValue(false));
        QCOMPARE(reply.value("errName").toString(), errName);
        QCOMPARE(reply.value("errDesc").toString(), errDesc);
        // A refused command must not cost the client its connection.
        QVERIFY(client.isConnected());
    }

    // Both clients are connected at the same time and the button stays alive, so the only reason
    // for the second one's error is that it never looked the button up itself.
    void idsBelongToTheirConnection()
    {
        QPushButton button;
        button.setProperty("qaid", "shared-button");
        button.show();
        AutomationClient first, second;
        QVERIFY(first.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        QVERIFY(second.connectToServer(QStringLiteral("127.0.0.1"), m_port));
        const QString oid = first.request({{"action", "widget_by_qaid"}, {"qaid", "shared-button"}}).value("oid").toString();
        QVERIFY(!oid.isEmpty());
        QCOMPARE(second.request({{"action", "object_properties"}, {"oid", oid}}).value("errName").toString(),
                 QStringLiteral("NotRegisteredObject"));
    }
};

// The tests create widgets, so they need a QApplication; a QGuiApplication would not do.
BRELVO_TEST_MAIN_WITH(QApplication, TestLocating)
#include "tst_locating.moc"
