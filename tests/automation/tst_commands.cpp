/*
 * Sends JSON commands to an automation server that runs in this same process and compares the
 * replies and effects with the real widgets. One window, built before the first test, holds a
 * widget for each kind of command, found by its "qaid" property; a request then names it by the
 * "oid" the server gave out. Window, server and connection are shared by all tests, so each test
 * has to leave them usable for the next. Input from a command may arrive after its reply, which is
 * why many checks wait for a result instead of reading it at once.
 */
#include "automation/ObjectLocating.h"
#include "tests/support/AutomationClient.h"
#include "tests/support/AutomationTestServer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

// Records the input events a widget receives, in order.
class CommandsEventLog : public QObject
{
public:
    // Copies of what matters in an event, since the event itself is gone after delivery. Mouse
    // entries have key 0; key entries have a null position and Qt::NoButton.
    struct Entry
    {
        QEvent::Type type;
        QPoint position;
        int key;
        Qt::MouseButton button;
    };
    QList<Entry> entries;

protected:
    // Only watches: the false at the end passes the event on, so the widget reacts as it would
    // without the log.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The position is relative to the watched widget, which lets tests compare it with
            // that widget's own rectangle.
            entries.append({event->type(), mouse->pos(), 0, mouse->button()});
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            entries.append({event->type(), QPoint(), static_cast<QKeyEvent *>(event)->key(), Qt::NoButton});
            break;
        default:
            break;
        }
        return false;
    }
};

// Slots of three shapes for call_slot: callSlot() expects only the one that both takes and returns
// a QVariant to be callable.
class CommandsSlotWidget : public QWidget
{
    Q_OBJECT

public slots:
    // Hands its argument back, so the reply shows whether a value survives the way from JSON to
    // QVariant and back.
    QVariant echo(const QVariant &value) { return value; }
    void noResult(const QVariant &) {}
    QVariant noParameter() { return 1; }
};

// Still a QLineEdit to qobject_cast, but Q_OBJECT gives it a class name of its own. That lets
// keyclick() tell a check for the exact class from a check for the base class.
class CommandsSubLineEdit : public QLineEdit
{
    Q_OBJECT
};

// An action with its own class name, which menus() expects to be missing from the list of menu
// items.
class CommandsSubAction : public QAction
{
    Q_OBJECT

public:
    using QAction::QAction;
};

// A plain graphics item is no QObject and has no signals, so presses are counted in a public
// field.
class CommandsPressItem : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        // Accepting makes this item the receiver of the press; an ignored press would go on to the
        // items beneath it.
        event->accept();
    }
};

// The widgets belong to m_window, as children or through their models and scenes, and the raw
// pointers here only refer to them. The event logs are declared after the window and so are
// destroyed before it; Qt drops a destroyed filter object by itself.
class TestCommands : public QObject
{
    Q_OBJECT

private:
    quint16 m_port = 0;
    AutomationClient m_client;
    // Held by value, so a QApplication has to exist before the test object is constructed.
    QWidget m_window;
    QPushButton *m_button = nullptr;
    QLineEdit *m_edit = nullptr;
    CommandsSubLineEdit *m_subEdit = nullptr;
    QSpinBox *m_spin = nullptr;
    QLabel *m_context = nullptr;
    QListView *m_list = nullptr;
    QTreeView *m_tree = nullptr;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_treeModel = nullptr;
    QGraphicsView *m_graphicsView = nullptr;
    QGraphicsView *m_otherView = nullptr;
    // Parent of m_pressItem and m_textItem; it paints nothing itself.
    QGraphicsRectItem *m_group = nullptr;
    CommandsPressItem *m_pressItem = nullptr;
    QGraphicsTextItem *m_textItem = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_open = nullptr;
    QAction *m_wrap = nullptr;
    CommandsEventLog m_buttonLog;
    CommandsEventLog m_editLog;
    CommandsEventLog m_viewportLog;
    // Folder where the screenshot commands are expected to leave image.png.
    QString m_outputFolder;

    // Asks the server anew each time instead of caching. The id is the object's address as decimal
    // text; a reply without one gives an empty string.
    QString oid(const QString &qaid)
    {
        return m_client.request({{"action", "widget_by_qaid"}, {"qaid", qaid}}).value("oid").toString();
    }

    // A lost connection is only logged here; cleanup() then makes the running test fail.
    QJsonObject run(QJsonObject command)
    {
        const QJsonObject reply = m_client.request(command);
        if (!m_client.isConnected())
            qWarning() << "connection lost:" << m_client.lastError();
        return reply;
    }

    // The command with "oid" set from the widget of the given qaid.
    QJsonObject on(const QString &qaid, QJsonObject command)
    {
        // The command was passed by value, so the caller's object stays without the id. An id
        // already in it would be replaced.
        command.insert("oid", oid(qaid));
        return run(command);
    }

    // Fixed geometries in place of a layout keep positions and sizes known to the tests. The
    // widgets stand in rows at y 40, 80, 210 and 380, and everything right of 840 or below 410
    // stays bare background.
    void buildWindow()
    {
        // Object paths start with this name, as in "commandsWindow::button".
        m_window.setObjectName(QStringLiteral("commandsWindow"));
        m_window.resize(900, 700);
        QPalette palette = m_window.palette();
        // A colour unlike any default, which desktopScreenshot() looks for near the window's
        // corner.
        palette.setColor(QPalette::Window, QColor(0, 128, 255));
        m_window.setPalette(palette);
        m_window.setAutoFillBackground(true);

        auto *menuBar = new QMenuBar(&m_window);
        menuBar->setGeometry(0, 0, 300, 25);
        m_menu = new QMenu(QStringLiteral("File"), &m_window);
        m_menu->setProperty("qaid", "filemenu");
        m_open = m_menu->addAction(QStringLiteral("&Open"));
        m_menu->addSeparator();
        m_wrap = m_menu->addAction(QStringLiteral("Wrap"));
        m_wrap->setCheckable(true);
        // The checked counterpart to "Open", which is not checkable, for the action_checked
        // command.
        m_wrap->setChecked(true);
        // Owned by the window and not by the menu, though shown in it; menus() expects it to be
        // left out.
        m_menu->addAction(new QAction(QStringLiteral("Foreign"), &m_window));
        m_menu->addAction(new CommandsSubAction(QStringLiteral("Sub"), m_menu));
        menuBar->addMenu(m_menu);

        m_button = new QPushButton(QStringLiteral("Press"), &m_window);
        // With an object name its path ends in "button"; the unnamed widgets below appear under
        // their class name.
        m_button->setObjectName(QStringLiteral("button"));
        m_button->setProperty("qaid", "button");
        m_button->setGeometry(10, 40, 100, 30);
        m_button->installEventFilter(&m_buttonLog);

        m_edit = new QLineEdit(&m_window);
        m_edit->setProperty("qaid", "edit");
        m_edit->setGeometry(120, 40, 120, 30);
        m_edit->installEventFilter(&m_editLog);
        // The class declares no constructor that takes a parent, so the parent is set in a second
        // step. The same goes for the slot widget below.
        m_subEdit = new CommandsSubLineEdit;
        m_subEdit->setParent(&m_window);
        m_subEdit->setProperty("qaid", "subedit");
        m_subEdit->setGeometry(250, 40, 120, 30);
        m_spin = new QSpinBox(&m_window);
        m_spin->setProperty("qaid", "spin");
        m_spin->setGeometry(380, 40, 80, 30);
        auto *combo = new QComboBox(&m_window);
        combo->addItems({QStringLiteral("red"), QStringLiteral("green")});
        combo->setProperty("qaid", "combo");
        combo->setGeometry(470, 40, 100, 30);
        auto *slotWidget = new CommandsSlotWidget;
        slotWidget->setParent(&m_window);
        slotWidget->setProperty("qaid", "slots");
        slotWidget->setGeometry(580, 40, 30, 30);
        m_context = new QLabel(QStringLiteral("context"), &m_window);
        m_context->setProperty("qaid", "context");
        // Under this policy Qt answers a context menu event with a signal, which contextMenu() can
        // count.
        m_context->setContextMenuPolicy(Qt::CustomContextMenu);
        m_context->setGeometry(620, 40, 80, 30);

        m_list = new QListView(&m_window);
        m_list->setProperty("qaid", "list");
        m_list->setModel(new QStringListModel({QStringLiteral("alpha"), QStringLiteral("beta")}, m_list));
        m_list->setGeometry(10, 80, 150, 120);
        // Item views get their mouse events on the viewport, so a filter on the view itself would
        // miss the clicks.
        m_list->viewport()->installEventFilter(&m_viewportLog);

        m_treeModel = new QStandardItemModel(&m_window);
        // The first item is checkable, has an icon and has a child, while the second has none of
        // these. The tests use the contrast to see which keys appear only when there is something
        // to tell.
        auto *first = new QStandardItem(QStringLiteral("first"));
        first->setCheckable(true);
        first->setCheckState(Qt::Checked);
        // Gives the item a decoration that modelItemData() expects to be missing from the reply;
        // its pixels don't matter.
        first->setIcon(QIcon(QPixmap(8, 8)));
        first->appendRow(new QStandardItem(QStringLiteral("child")));
        m_treeModel->appendRow(first);
        m_treeModel->appendRow(new QStandardItem(QStringLiteral("second")));
        m_tree = new QTreeView(&m_window);
        m_tree->setProperty("qaid", "tree");
        m_tree->setModel(m_treeModel);
        m_tree->setGeometry(170, 80, 200, 120);

        auto *tableModel = new QStandardItemModel(2, 3, &m_window);
        tableModel->setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        // The text of a cell is its row and column: "12" stands in row 1, column 2.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                tableModel->setItem(row, column, new QStandardItem(QStringLiteral("%1%2").arg(row).arg(column)));
        m_table = new QTableView(&m_window);
        m_table->setProperty("qaid", "table");
        m_table->setModel(tableModel);
        m_table->setGeometry(380, 80, 400, 120);
        // The header is a widget of its own and gets its own qaid, so the header commands can
        // address it directly.
        m_table->horizontalHeader()->setProperty("qaid", "hheader");

        // Left without a model on purpose, for the MissingModel error.
        auto *noModel = new QListView(&m_window);
        noModel->setProperty("qaid", "nomodel");
        noModel->setGeometry(790, 80, 50, 50);

        // The explicit scene rectangle fixes the size of a grabbed image at 200 by 100, whatever
        // the items cover.
        auto *scene = new QGraphicsScene(0, 0, 200, 100, &m_window);
        scene->addRect(10, 10, 40, 40, Qt::NoPen, QColor(255, 0, 0));
        // Neither pen nor brush, so it serves only to give the two items below a common parent and
        // the item tree a second level.
        m_group = scene->addRect(100, 0, 60, 70, Qt::NoPen, Qt::NoBrush);
        // Coordinates are those of the parent, which sits at 0,0, so the green square covers 100
        // to 130 across and 0 to 30 down in the scene too.
        m_pressItem = new CommandsPressItem(100, 0, 30, 30, m_group);
        m_pressItem->setBrush(QColor(0, 255, 0));
        m_pressItem->setPen(Qt::NoPen);
        m_textItem = new QGraphicsTextItem(QStringLiteral("label"), m_group);
        m_textItem->setObjectName(QStringLiteral("text"));
        // Starts at y 40, below the green square that ends at 30, so a click on the square's
        // centre does not hit the text.
        m_textItem->setPos(100, 40);
        m_graphicsView = new QGraphicsView(scene, &m_window);
        m_graphicsView->setProperty("qaid", "gview");
        m_graphicsView->setGeometry(10, 210, 260, 160);
        // Has a scene, but an empty one: asking it for an item of the first view must fail because
        // the item belongs elsewhere.
        m_otherView = new QGraphicsView(new QGraphicsScene(&m_window), &m_window);
        m_otherView->setProperty("qaid", "otherview");
        m_otherView->setGeometry(280, 210, 60, 60);
        // No scene at all, which is a different case from the empty scene above.
        auto *emptyView = new QGraphicsView(&m_window);
        emptyView->setProperty("qaid", "emptyview");
        emptyView->setGeometry(350, 210, 60, 60);

        auto *tabs = new QTabBar(&m_window);
        tabs->addTab(QStringLiteral("One"));
        tabs->addTab(QStringLiteral("Two"));
        tabs->setProperty("qaid", "tabs");
        tabs->setGeometry(10, 380, 200, 30);
        auto *noTabs = new QTabBar(&m_window);
        noTabs->setProperty("qaid", "notabs");
        noTabs->setGeometry(220, 380, 100, 30);
    }

private Q_SLOTS:
    // The order matters: the output folder is set before any command can save an image, and the
    // window is built and active before a client asks for it.
    void initTestCase()
    {
        m_outputFolder = TestSupport::testRoot() + QStringLiteral("/output");
        qputenv("TLTEST_OUTPUT_DIR", QFile::encodeName(m_outputFolder));
        buildWindow();
        m_window.show();
        m_window.activateWindow();
        // Qt reports a focus widget only while a window of the application is active, so the focus
        // tests depend on this.
        QVERIFY(TestLimits::waitForWindowActive(&m_window));
        // The server shares this process, which is why the tests can compare ids from replies with
        // addresses of their own objects.
        m_port = AutomationTestServer::start();
        QVERIFY(m_port != 0);
        QVERIFY(m_client.connectToServer(QStringLiteral("127.0.0.1"), m_port));
    }

    // Runs after each test function and each data row, so a dropped connection is blamed on the
    // row that caused it and not on the next one.
    void cleanup()
    {
        QVERIFY2(m_client.isConnected(), qPrintable(m_client.lastError()));
    }

    void activeWidget_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::newRow("active window") << QString() << QStringLiteral("commandsWindow");
        // The line edit has no object name, so its class name takes that place in the path.
        QTest::newRow("focus") << QStringLiteral("focus") << QStringLiteral("commandsWindow::QLineEdit");
        QTest::newRow("no popup") << QStringLiteral("popup") << QString();
        QTest::newRow("no modal") << QStringLiteral("modal") << QString();
    }
    void activeWidget()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        m_edit->setFocus();
        // Focus may settle a little later than the call; the command must not run before it has.
        BRELVO_TRY_COMPARE(QApplication::focusWidget(), m_edit);
        QJsonObject command{{"action", "active_widget"}};
        // The first row sends no "type" at all and so tests the default, the active window.
        if (!type.isEmpty())
            command.insert("type", type);
        const QJsonObject reply = run(command);
        // An empty expected path marks the rows where an error is the right answer.
        if (path.isEmpty()) {
            QCOMPARE(reply.value("errName").toString(), QStringLiteral("NoActiveWindow"));
            QCOMPARE(reply.value("errDesc").toString(), QStringLiteral("There is no active widget (%1)").arg(type));
        } else {
            QCOMPARE(reply.value("path").toString(), path);
            QVERIFY(!reply.value("oid").toString().isEmpty());
        }
    }

    void properties()
    {
        m_edit->setText(QStringLiteral("before"));
        const QJsonObject properties = on("edit", {{"action", "object_properties"}});
        QCOMPARE(properties.value("text").toString(), QStringLiteral("before"));
        QCOMPARE(properties.value("enabled"), QJsonValue(true));
        QVERIFY(properties.contains("objectName"));
        QVERIFY(!properties.contains("geometry")); // a rectangle has no form on the wire

        // Three cases in one request: a text that fits, a word for the numeric maxLength, and a
        // property the class does not declare. The reply is expected to be the empty success
        // object even so.
        QCOMPARE(on("edit", {{"action", "object_set_properties"},
                             {"properties", QJsonObject{{"text", "after"}, {"maxLength", "many"}, {"custom", 5}}}}),
                 QJsonObject());
        BRELVO_TRY_COMPARE(m_edit->text(), QStringLiteral("after"));
        // QObject::setProperty() turns an undeclared name into a dynamic property, so the value
        // can be read back here although the property listing below leaves it out.
        QCOMPARE(m_edit->property("custom").toInt(), 5);
        const QJsonObject changed = on("edit", {{"action", "object_properties"}});
        QCOMPARE(changed.value("text").toString(), QStringLiteral("after"));
        QVERIFY(!changed.contains("custom"));
        // 32767 is the default of QLineEdit, so the word "many" has changed nothing.
        QCOMPARE(changed.value("maxLength").toInt(), 32767);
    }

    void widgetList()
    {
        // The window has no qaid and is looked up by its path.
        const QString windowId = oid("button").isEmpty() ? QString() : run({{"action", "widget_by_path"}, {"path", "commandsWindow"}}).value("oid").toString();
        QVERIFY(!windowId.isEmpty());
        const QJsonObject tree = run({{"action", "widget_list"}, {"oid", windowId}});
        // With an "oid" the reply holds the children of that widget directly, keyed by name;
        // without one, as further down, the windows themselves are the keys.
        const QJsonObject button = tree.value("button").toObject();
        QCOMPARE(button.value("path").toString(), QStringLiteral("commandsWindow::button"));
        QCOMPARE(button.value("oid").toString(), oid("button"));
        QVERIFY(button.value("children").isObject());
        QVERIFY(!button.contains("properties"));
        const QJsonObject spin = tree.value("QSpinBox").toObject();
        // Qt gives the editor inside a spin box this name, so a widget's internal children are
        // listed too.
        QVERIFY(spin.value("children").toObject().contains("qt_spinbox_lineedit"));

        // Properties make the reply much larger and come only on request; the check above makes
        // sure they are absent by default.
        const QJsonObject withProperties = run({{"action", "widget_list"}, {"oid", windowId}, {"with_properties", true}});
        QCOMPARE(withProperties.value("button").toObject().value("properties").toObject().value("text").toString(),
                 QStringLiteral("Press"));
        const QJsonObject all = run({{"action", "widget_list"}});
        QVERIFY(all.contains("commandsWindow"));
        QVERIFY(all.value("commandsWindow").toObject().value("children").toObject().contains("button"));

        // Windows of one name are each listed, with their own ids.
        QWidget first;
        QWidget second;
        // The twins are not shown, so the list has to include hidden windows as well.
        for (QWidget *twin : {&first, &second})
            twin->setObjectName(QStringLiteral("twinWindow"));
        QStringList twinIds;
        const QJsonObject withTwins = run({{"action", "widget_list"}});
        // Goes through the values and compares paths: one JSON object cannot hold two equal keys,
        // so at least one twin is listed under a key other than the plain name.
        for (const QJsonValue &node : withTwins) {
            if (node.toObject().value("path").toString() == QStringLiteral("twinWindow"))
                twinIds.append(node.toObject().value("oid").toString());
        }
        QCOMPARE(twinIds.size(), 2);
        QVERIFY(twinIds.at(0) != twinIds.at(1));
    }

    void widgetClick_data()
    {
        QTest::addColumn<QString>("mouseAction");
        QTest::addColumn<int>("button");
        // Event types are kept as int, which lets the list serve as a column without a declaration
        // of its own.
        QTest::addColumn<QList<int>>("events");
        // An empty mouseAction counts as a click. Button 1 is Qt::LeftButton and 2 is
        // Qt::RightButton.
        QTest::newRow("left click") << QString() << 1 << QList<int>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
        QTest::newRow("right click") << QStringLiteral("click") << 2
                                     << QList<int>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
        // The sequence ends with the double-click event; no second release is expected after it.
        QTest::newRow("double click") << QStringLiteral("doubleclick") << 1
                                      << QList<int>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                    QEvent::MouseButtonDblClick};
    }
    void widgetClick()
    {
        QFETCH(QString, mouseAction);
        QFETCH(int, button);
        QFETCH(QList<int>, events);
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        m_buttonLog.entries.clear();
        QCOMPARE(on("button", {{"action", "widget_click"}, {"mouseAction", mouseAction}, {"mouseButton", button}}),
                 QJsonObject());
        // Waits for the full number of events, as the loop below reads the log by index.
        BRELVO_TRY_COMPARE(m_buttonLog.entries.size(), events.size());
        for (int i = 0; i < events.size(); ++i) {
            QCOMPARE(int(m_buttonLog.entries.at(i).type), events.at(i));
            // Without a "pos" the click goes to the centre, which is 49,14 for this button of 100
            // by 30.
            QCOMPARE(m_buttonLog.entries.at(i).position, m_button->rect().center());
            QCOMPARE(int(m_buttonLog.entries.at(i).button), button);
        }
        // The right button does not trigger a push button. A double click counts once, for its one
        // pair of press and release.
        QCOMPARE(clicked.size(), button == 1 ? 1 : 0);
    }

    // A click at a given point; while another widget holds the mouse grab, that widget gets the
    // click at the same place on the screen, as the window system would hand it over.
    void widgetClickAtPointAndToTheGrabber()
    {
        m_buttonLog.entries.clear();
        QCOMPARE(on("button", {{"action", "widget_click"}, {"mouseButton", 1}, {"pos", "3,4"}}), QJsonObject());
        BRELVO_TRY_COMPARE(m_buttonLog.entries.size(), 2);
        // Entry 1 is the release; "pos" is relative to the widget, not to the window or the
        // screen.
        QCOMPARE(m_buttonLog.entries.at(1).position, QPoint(3, 4));

        CommandsEventLog grabberLog;
        m_edit->installEventFilter(&grabberLog);
        m_buttonLog.entries.clear();
        // From here on the line edit holds the grab, so the click aimed at the button has to end
        // up in grabberLog.
        m_edit->grabMouse();
        QCOMPARE(on("button", {{"action", "widget_click"}, {"mouseButton", 1}, {"pos", "3,4"}}), QJsonObject());
        BRELVO_TRY_COMPARE(grabberLog.entries.size(), 2);
        // Grab and filter are taken back before the comparisons that follow, because a failed
        // QCOMPARE returns from the function at once.
        m_edit->releaseMouse();
        m_edit->removeEventFilter(&grabberLog);
        QCOMPARE(m_buttonLog.entries.size(), 0);
        QCOMPARE(grabberLog.entries.at(0).type, QEvent::MouseButtonPress);
        // In numbers: the button starts at x 10 and the edit at x 120, both at y 40, so 3,4 on the
        // button is -107,4 on the edit. A position outside the grabbing widget is correct.
        QCOMPARE(grabberLog.entries.at(1).position, m_edit->mapFromGlobal(m_button->mapToGlobal(QPoint(3, 4))));
    }

    void contextMenu()
    {
        QSignalSpy requested(m_context, &QWidget::customContextMenuRequested);
        QCOMPARE(on("context", {{"action", "widget_context_menu"}}), QJsonObject());
        BRELVO_TRY_COMPARE(requested.size(), 1);
        // The signal carries the point in the label's own coordinates; for a label of 80 by 30 the
        // centre is 39,14.
        QCOMPARE(requested.first().first().toPoint(), m_context->rect().center());
    }

    void keyclick_data()
    {
        QTest::addColumn<QString>("qaid");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line edit cleared") << QStringLiteral("edit") << true << QStringLiteral("ab");
        QTest::newRow("line edit kept") << QStringLiteral("edit") << false << QStringLiteral("oldab");
        // The request asks for clearing, yet the old text stays: only the exact QLineEdit class is
        // cleared here, not one derived from it.
        QTest::newRow("subclass never cleared") << QStringLiteral("subedit") << true << QStringLiteral("oldab");
    }
    void keyclick()
    {
        QFETCH(QString, qaid);
        QFETCH(bool, clear);
        QFETCH(QString, expected);
        // Finds the widget directly, without the server, so that preparing the text does not
        // depend on the commands under test.
        auto *edit = qobject_cast<QLineEdit *>(findObjectByQaid(qaid, &m_window));
        QVERIFY(edit);
        edit->setText(QStringLiteral("old"));
        m_editLog.entries.clear();
        QCOMPARE(on(qaid, {{"action", "widget_keyclick"}, {"clear", clear}, {"text", "ab"}}), QJsonObject());
        BRELVO_TRY_COMPARE(edit->text(), expected);
        // Only m_edit has the key log installed; the subclass is judged by its text alone.
        if (edit == m_edit) {
            // Two characters with a press and a release each. The count also holds for the cleared
            // row, so clearing must not send key events of its own.
            BRELVO_TRY_COMPARE(m_editLog.entries.size(), 4);
            // The key code is that of the character itself, 'a' or 97, and not Qt::Key_A, which is
            // 65.
            const QList<QPair<int, int>> order{{QEvent::KeyPress, 'a'}, {QEvent::KeyRelease, 'a'},
                                               {QEvent::KeyPress, 'b'}, {QEvent::KeyRelease, 'b'}};
            for (int i = 0; i < 4; ++i)
                QCOMPARE(qMakePair(int(m_editLog.entries.at(i).type), m_editLog.entries.at(i).key), order.at(i));
        }
    }

    // A spin box keeps its text in an inner editor, so clearing has to work for it too: with the
    // old 5 still there, the text could not become 12.
    void keyclickClearsSpinBox()
    {
        m_spin->setValue(5);
        QCOMPARE(on("spin", {{"action", "widget_keyclick"}, {"clear", true}, {"text", "12"}}), QJsonObject());
        BRELVO_TRY_COMPARE(m_spin->text(), QStringLiteral("12"));
    }

    void focusAndClose()
    {
        m_button->setFocus();
        QCOMPARE(on("subedit", {{"action", "widget_activate_focus"}}), QJsonObject());
        // Read without waiting, so the focus has to be set by the time the reply arrives.
        QCOMPARE(QApplication::focusWidget(), m_subEdit);

        QLabel *closable = new QLabel(QStringLiteral("bye"), &m_window);
        closable->setProperty("qaid", "closable");
        closable->show();
        QCOMPARE(on("closable", {{"action", "widget_close"}}), QJsonObject());
        // Closing only hides a widget that lacks Qt::WA_DeleteOnClose, so the label still exists
        // and the test deletes it itself.
        BRELVO_TRY_VERIFY(closable->isHidden());
        delete closable;
    }

    void callSlot_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QJsonValue>("params");
        QTest::addColumn<bool>("works");
        // Nests an array with mixed types in an object, to see that the structure and the types
        // both come back unchanged.
        QTest::newRow("object") << QStringLiteral("echo") << QJsonValue(QJsonObject{{"k", QJsonArray{1, "two"}}}) << true;
        QTest::newRow("number") << QStringLiteral("echo") << QJsonValue(7) << true;
        QTest::newRow("no parameter") << QStringLiteral("noParameter") << QJsonValue(1) << false;
        QTest::newRow("no result") << QStringLiteral("noResult") << QJsonValue(1) << false;
        // QObject has this slot, but it takes no argument and returns nothing. It has to be
        // refused like the others and must not run.
        QTest::newRow("no such slot") << QStringLiteral("deleteLater") << QJsonValue(1) << false;
    }
    void callSlot()
    {
        QFETCH(QString, slot);
        QFETCH(QJsonValue, params);
        QFETCH(bool, works);
        const QJsonObject reply = on("slots", {{"action", "call_slot"}, {"slot_name", slot}, {"params", params}});
        if (works) {
            QCOMPARE(reply.value("result_slot"), params);
        } else {
            QCOMPARE(reply.value("errName").toString(), QStringLiteral("NoMethodInvoked"));
            QCOMPARE(reply.value("errDesc").toString(), QStringLiteral("The slot %1 could not be called").arg(slot));
        }
        // Whatever was called or refused, the shared window has to be still there for the tests
        // that follow.
        QVERIFY(m_window.isVisible());
    }

    // Input for a window that a modal dialog blocks is refused, naming the dialog, and nothing
    // reaches the widget; as the window system does for a user.
    void inputBlockedByModalDialog_data()
    {
        QTest::addColumn<QString>("qaid");
        // Names of the request fields that take the id. Most commands have one "oid"; a drag needs
        // a source and a destination, and here both are the same button.
        QTest::addColumn<QStringList>("idKeys");
        QTest::addColumn<QJsonObject>("command");
        const QStringList oidKey{QStringLiteral("oid")};
        QTest::newRow("click") << "button" << oidKey << QJsonObject{{"action", "widget_click"}, {"mouseButton", 1}};
        QTest::newRow("double click") << "button" << oidKey
                                      << QJsonObject{{"action", "widget_click"}, {"mouseAction", "doubleclick"}, {"mouseButton", 1}};
        QTest::newRow("typing") << "edit" << oidKey << QJsonObject{{"action", "widget_keyclick"}, {"text", "ab"}};
        QTest::newRow("shortcut") << "edit" << oidKey << QJsonObject{{"action", "shortcut"}, {"keysequence", "Ctrl+A"}};
        QTest::newRow("view item") << "list" << oidKey
                                   << QJsonObject{{"action", "model_item_action"}, {"row", 0}, {"column", 0},
                                                  {"itemaction", "click"}, {"mousebutton", 1}};
        QTest::newRow("header") << "hheader" << oidKey << QJsonObject{{"action", "headerview_click"}, {"indexOrName", 1}};
        QTest::newRow("drag") << "button" << QStringList{QStringLiteral("srcoid"), QStringLiteral("destoid")}
                              << QJsonObject{{"action", "drag_n_drop"}};
    }
    // Sends one command to the blocked window, makes sure that neither an event nor a change of
    // text came of it, then clicks inside the dialog to show that the refusal depends on the
    // target.
    void inputBlockedByModalDialog()
    {
        QFETCH(QString, qaid);
        QFETCH(QStringList, idKeys);
        QFETCH(QJsonObject, command);
        QDialog question(&m_window);
        question.setObjectName(QStringLiteral("question"));
        auto *inside = new QPushButton(QStringLiteral("Inside"), &question);
        inside->setProperty("qaid", "inside");
        // open() makes the dialog modal to its parent window and returns at once; exec() would
        // hold the test here until the dialog closed.
        question.open();
        QVERIFY(TestLimits::waitForWindowExposed(&question));
        const QString edit = m_edit->text();
        CommandsEventLog input;
        // Views and headers take mouse input on their viewport, so the log has to sit there for
        // the list and the header.
        for (QWidget *widget : {static_cast<QWidget *>(m_button), static_cast<QWidget *>(m_edit), m_list->viewport(),
                                static_cast<QWidget *>(m_table->horizontalHeader()->viewport())})
            widget->installEventFilter(&input);

        // The ids are fetched with the dialog already open: looking up a widget is not input and
        // still has to work.
        for (const QString &key : idKeys)
            command.insert(key, oid(qaid));
        const QJsonObject reply = run(command);
        QCOMPARE(reply.value("errName").toString(), QStringLiteral("BlockedByModalDialog"));
        QVERIFY2(reply.value("errDesc").toString().endsWith(
                     QStringLiteral("takes no input while the modal dialog `commandsWindow::question` is open")),
                 qPrintable(reply.value("errDesc").toString()));
        // Input the command queued has reached its widget once what it queued is handled.
        QVERIFY(TestLimits::handleQueuedEvents());
        QCOMPARE(input.entries.size(), 0);
        QCOMPARE(m_edit->text(), edit);

        // The dialog's own controls take input.
        QSignalSpy clicked(inside, &QPushButton::clicked);
        QCOMPARE(on("inside", {{"action", "widget_click"}, {"mouseButton", 1}}), QJsonObject());
        // The dialog was made in this function and closes when it goes out of scope, which
        // unblocks the window for the next test.
        BRELVO_TRY_COMPARE(clicked.size(), 1);
    }

    // A press that opens a modal dialog makes a click like a user's: no refusal, though the window
    // then drops the rest of it.
    void pressOpeningADialogIsNoRefusal()
    {
        auto *opener = new QPushButton(QStringLiteral("Open"), &m_window);
        opener->setProperty("qaid", "opener");
        opener->setGeometry(10, 420, 80, 30);
        opener->show();
        bool opened = false;
        // Hooked to pressed and not to clicked, so the dialog opens halfway through the click,
        // between press and release.
        connect(opener, &QPushButton::pressed, opener, [this, &opened] {
            QDialog dialog(&m_window);
            // Ends the exec() below after half a second; without it the nested event loop would
            // run on and the test would hang. With the dialog as context, the timer is dropped if
            // the dialog goes first.
            QTimer::singleShot(500, &dialog, &QDialog::reject);
            opened = true;
            dialog.exec();
        });
        QCOMPARE(on("opener", {{"action", "widget_click"}, {"mouseButton", 1}}), QJsonObject());
        // Proves that the press really arrived; an empty reply alone would not show it.
        QVERIFY(opened);
        delete opener;
    }

    // Lists the actions of a menu, queries their checked state and triggers one, with ids that are
    // the addresses of the QAction objects.
    void menus()
    {
        const QJsonArray items = on("filemenu", {{"action", "menu_items"}}).value("items").toArray();
        // The menu's own action comes first; the separator, a foreign action and a subclass are not listed.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).toObject().value("File").toString(),
                 QString::number(reinterpret_cast<quintptr>(m_menu->menuAction())));
        // The text is the key just as it was set, with the ampersand of the shortcut still in it.
        const QString openId = items.at(1).toObject().value("&Open").toString();
        const QString wrapId = items.at(2).toObject().value("Wrap").toString();
        QCOMPARE(openId, QString::number(reinterpret_cast<quintptr>(m_open)));
        QCOMPARE(wrapId, QString::number(reinterpret_cast<quintptr>(m_wrap)));

        QCOMPARE(on("filemenu", {{"action", "action_checked"}, {"actionId", wrapId}}).value("checked"), QJsonValue(true));
        QCOMPARE(on("filemenu", {{"action", "action_checked"}, {"actionId", openId}}).value("checked"), QJsonValue(false));
        // No action has the id 1. The answer is a plain false and not an error.
        QCOMPARE(on("filemenu", {{"action", "action_checked"}, {"actionId", "1"}}).value("checked"), QJsonValue(false));

        QSignalSpy triggered(m_open, &QAction::triggered);
        // Opened first, so that the click meets a visible menu as it would for a user.
        m_menu->popup(m_window.mapToGlobal(QPoint(20, 60)));
        QVERIFY(TestLimits::waitForWindowExposed(m_menu));
        QCOMPARE(on("filemenu", {{"action", "action_click"}, {"actionId", openId}}), QJsonObject());
        BRELVO_TRY_COMPARE(triggered.size(), 1);
        // An unknown id is no error here either; the reply is the same as after a real click.
        QCOMPARE(on("filemenu", {{"action", "action_click"}, {"actionId", "1"}}), QJsonObject());
        // A popup left open would take the input meant for later tests.
        m_menu->hide();
    }

    // Reads the contents of a tree, a table and a list. Children are nested under "items", while a
    // table comes as one flat array.
    void modelItems()
    {
        const QString treeId = oid("tree");
        const QJsonArray tree = run({{"action", "model_items"}, {"oid", treeId}}).value("items").toArray();
        QCOMPARE(tree.size(), 2);
        const QJsonObject first = tree.at(0).toObject();
        QCOMPARE(first.value("value").toString(), QStringLiteral("first"));
        QCOMPARE(first.value("viewid").toString(), treeId);
        QCOMPARE(first.value("check_state").toString(), QStringLiteral("checked"));
        // Top-level items go without a path; they are addressed by row and column alone.
        QVERIFY(!first.contains("itempath"));
        const QJsonArray children = first.value("items").toArray();
        QCOMPARE(children.size(), 1);
        // The path names the parent and not the child itself: "0-0" means the item at row 0,
        // column 0, under which the child is found.
        QCOMPARE(children.at(0).toObject().value("itempath").toString(), QStringLiteral("0-0"));
        QCOMPARE(children.at(0).toObject().value("value").toString(), QStringLiteral("child"));
        // The second item is not checkable, so the key is absent and not "unchecked".
        QVERIFY(!tree.at(1).toObject().contains("check_state"));

        const QJsonArray table = on("table", {{"action", "model_items"}}).value("items").toArray();
        QCOMPARE(table.size(), 6);
        // Cells come row by row: entry 4 of a table with 3 columns is row 1, column 1, whose text
        // is "11".
        QCOMPARE(table.at(4).toObject().value("value").toString(), QStringLiteral("11"));
        for (const QJsonValue &item : table)
            QVERIFY(!item.toObject().contains("items"));
        QCOMPARE(on("list", {{"action", "model_items"}}).value("items").toArray().size(), 2);

        const QJsonObject noModel = on("nomodel", {{"action", "model_items"}});
        QCOMPARE(noModel.value("errName").toString(), QStringLiteral("MissingModel"));
        QCOMPARE(noModel.value("errDesc").toString(), QStringLiteral("The view (id:%1) has no associated model").arg(oid("nomodel")));
    }

    void modelItemClick_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QString>("corner");
        QTest::newRow("centre") << QString() << QPoint() << QStringLiteral("centre");
        QTest::newRow("top left") << QStringLiteral("TopLeft") << QPoint(2, 3) << QStringLiteral("topLeft");
        // Offsets are added to the corner as they are, so a point inside the item needs negative
        // ones here.
        QTest::newRow("bottom right") << QStringLiteral("BottomRight") << QPoint(-1, -1) << QStringLiteral("bottomRight");
        // An unknown origin is no error: the centre is used and the offset still applies.
        QTest::newRow("unknown keeps centre") << QStringLiteral("middle") << QPoint(1, 0) << QStringLiteral("centre");
    }
    // Clicks the second entry of the list and works out the expected point from the view's own
    // visualRect(), which uses viewport coordinates like the log.
    void modelItemClick()
    {
        QFETCH(QString, origin);
        QFETCH(QPoint, offset);
        QFETCH(QString, corner);
        m_viewportLog.entries.clear();
        QJsonObject command{{"action", "model_item_action"}, {"row", 1}, {"column", 0}, {"itemaction", "click"},
                            {"mousebutton", 1}, {"offset_x", offset.x()}, {"offset_y", offset.y()}};
        // The first row leaves the key out and so tests the default origin.
        if (!origin.isEmpty())
            command.insert("origin", origin);
        QCOMPARE(on("list", command), QJsonObject());
        const QRect rect = m_list->visualRect(m_list->model()->index(1, 0));
        const QPoint base = corner == QLatin1String("topLeft") ? rect.topLeft()
                            : corner == QLatin1String("bottomRight") ? rect.bottomRight() : rect.center();
        BRELVO_TRY_VERIFY(!m_viewportLog.entries.isEmpty());
        // The first entry is the press, the event that carries the chosen point.
        QCOMPARE(m_viewportLog.entries.first().position, base + offset);
        BRELVO_TRY_COMPARE(m_list->currentIndex().row(), 1);
    }

    void modelItemDoubleClickEdits()
    {
        QCOMPARE(on("list", {{"action", "model_item_action"}, {"row", 0}, {"column", 0}, {"itemaction", "doubleclick"},
                             {"mousebutton", 1}}),
                 QJsonObject());
        // A double click starts editing in an editable view by default, and the editor is a line
        // edit inside the viewport.
        BRELVO_TRY_VERIFY(m_list->viewport()->findChild<QLineEdit *>() && m_list->viewport()->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(m_list->currentIndex().row(), 0);
        // Escape closes the editor without storing a change, so "alpha" stays for the other tests.
        QTest::keyClick(m_list->viewport()->findChild<QLineEdit *>(), Qt::Key_Escape);
        // A closed editor can be hidden a while before it is deleted, so either state counts as
        // closed.
        BRELVO_TRY_VERIFY(!m_list->viewport()->findChild<QLineEdit *>() || !m_list->viewport()->findChild<QLineEdit *>()->isVisible());
    }

    void comboBoxPopup()
    {
        QCOMPARE(on("combo", {{"action", "widget_click"}, {"mouseButton", 1}}), QJsonObject());
        // The popup opens as a result of queued input and may not be there when the reply arrives.
        BRELVO_TRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popup = QApplication::activePopupWidget();
        const QJsonObject reply = run({{"action", "active_widget"}, {"type", "popup"}});
        QCOMPARE(reply.value("oid").toString(), QString::number(reinterpret_cast<quintptr>(popup)));
        // The popup is a child of the combo box, so its path runs through the box and not directly
        // from the window.
        QVERIFY(reply.value("path").toString().startsWith(QLatin1String("commandsWindow::QComboBox::")));
        popup->close();
        // Waits until the popup is really gone, because an open one would catch the next test's
        // input.
        BRELVO_TRY_VERIFY(!QApplication::activePopupWidget());
    }

    // Rows with an empty errName have to succeed. A path is exactly one pair, "row-column", so one
    // piece and three pieces both fail, and "0-0" with row 5 fails because the parent has a single
    // child.
    void modelItemActions_data()
    {
        QTest::addColumn<QString>("itempath");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("itemaction");
        QTest::addColumn<QString>("errName");
        QTest::newRow("select a child") << QStringLiteral("0-0") << 0 << QStringLiteral("select") << QString();
        QTest::newRow("select top level") << QString() << 1 << QStringLiteral("select") << QString();
        QTest::newRow("hover") << QString() << 0 << QStringLiteral("hover") << QStringLiteral("MissingItemAction");
        QTest::newRow("one piece") << QStringLiteral("0") << 0 << QStringLiteral("select") << QStringLiteral("MissingModelItem");
        QTest::newRow("three pieces") << QStringLiteral("0-0-0") << 0 << QStringLiteral("select") << QStringLiteral("MissingModelItem");
        QTest::newRow("row beyond") << QStringLiteral("0-0") << 5 << QStringLiteral("select") << QStringLiteral("MissingModelItem");
        QTest::newRow("negative row") << QString() << -1 << QStringLiteral("select") << QStringLiteral("MissingModelItem");
    }
    void modelItemActions()
    {
        QFETCH(QString, itempath);
        QFETCH(int, row);
        QFETCH(QString, itemaction);
        QFETCH(QString, errName);
        // Clears the current item, so a selection left by an earlier row cannot satisfy the check.
        m_tree->setCurrentIndex(QModelIndex());
        const QJsonObject reply = on("tree", {{"action", "model_item_action"}, {"itempath", itempath}, {"row", row},
                                              {"column", 0}, {"itemaction", itemaction}});
        if (errName.isEmpty()) {
            QCOMPARE(reply, QJsonObject());
            // With a path the row counts below the first item, otherwise at the top level.
            const QModelIndex parent = itempath.isEmpty() ? QModelIndex() : m_treeModel->index(0, 0);
            BRELVO_TRY_COMPARE(m_tree->currentIndex(), m_treeModel->index(row, 0, parent));
            return;
        }
        QCOMPARE(reply.value("errName").toString(), errName);
        if (errName == QLatin1String("MissingModelItem"))
            QCOMPARE(reply.value("errDesc").toString(), QStringLiteral("Unable to find an item identified by %1").arg(itempath));
        else
            QCOMPARE(reply.value("errDesc").toString(), QStringLiteral("itemaction hover unknown"));
    }

    void modelItemEdit()
    {
        QCOMPARE(on("table", {{"action", "model_item_action"}, {"row", 1}, {"column", 2}, {"itemaction", "edit"}}),
                 QJsonObject());
        // Accepts the editor either as the widget of that cell or as a line edit somewhere in the
        // table.
        BRELVO_TRY_VERIFY(m_table->indexWidget(m_table->model()->index(1, 2)) || m_table->findChild<QLineEdit *>());
        QCOMPARE(m_table->currentIndex(), m_table->model()->index(1, 2));
    }

    void modelItemData()
    {
        // The icon of the item has no form on the wire and is left out; the reply is still sent.
        const QJsonObject data = on("tree", {{"action", "model_item_data"}, {"row", 0}, {"column", 0}});
        // Keys are role numbers as text: 0 is the display text, 1 the decoration and 10 the check
        // state.
        QCOMPARE(data.value("0").toString(), QStringLiteral("first"));
        QCOMPARE(data.value("10").toInt(), int(Qt::Checked));
        QVERIFY(!data.contains("1"));
        QCOMPARE(on("tree", {{"action", "model_item_data"}, {"itempath", "0-0"}, {"row", 0}, {"column", 0}})
                     .value("0").toString(),
                 QStringLiteral("child"));
        // There is no top-level row 7, so the parent lookup fails before the row is looked at.
        QCOMPARE(on("tree", {{"action", "model_item_data"}, {"itempath", "7-0"}, {"row", 0}, {"column", 0}})
                     .value("errDesc").toString(),
                 QStringLiteral("Unable to find an item identified by 7-0"));
    }

    // Goes from a view to the path of its header, and from that path to an id that header commands
    // accept.
    void headers()
    {
        const QString tableId = oid("table");
        const QString headerPath = run({{"action", "headerview_path_from_view"}, {"oid", tableId}}).value("headerpath").toString();
        // Without an "orientation" the horizontal header is meant; the next request asks for the
        // vertical one.
        QCOMPARE(headerPath, objectPathOf(m_table->horizontalHeader()));
        QCOMPARE(run({{"action", "headerview_path_from_view"}, {"oid", tableId}, {"orientation", "vertical"}}).value("headerpath").toString(),
                 objectPathOf(m_table->verticalHeader()));
        QCOMPARE(run({{"action", "headerview_path_from_view"}, {"oid", oid("tree")}}).value("headerpath").toString(),
                 objectPathOf(m_tree->header()));
        // A list view has no header at all, unlike the tree with its single one.
        const QJsonObject listHeader = on("list", {{"action", "headerview_path_from_view"}});
        QCOMPARE(listHeader.value("errName").toString(), QStringLiteral("InvalidHeaderView"));
        QCOMPARE(listHeader.value("errDesc").toString(), QStringLiteral("No header view found for the view (id:%1)").arg(oid("list")));

        const QString headerId = run({{"action", "widget_by_path"}, {"path", headerPath}}).value("oid").toString();
        // Two ways to the same widget, by path and by qaid, have to give the same id.
        QCOMPARE(headerId, oid("hheader"));
        QCOMPARE(run({{"action", "headerview_list"}, {"oid", headerId}}).value("headertexts").toArray(),
                 (QJsonArray{"A", "B", "C"}));
    }

    void headerClick_data()
    {
        QTest::addColumn<QJsonValue>("indexOrName");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("errDesc");
        QTest::newRow("by text") << QJsonValue("B") << 1 << QString();
        QTest::newRow("by visual index") << QJsonValue(2) << 2 << QString();
        // Visual index 9 has no section behind it, and the message names the -1 that the lookup
        // gave, not the 9 that was sent.
        QTest::newRow("index beyond") << QJsonValue(9) << -1 << QStringLiteral("The header view (id:%1) has no index -1 or it is hidden");
        // The JSON type decides: the string "1" is searched among the titles A, B and C, while the
        // number 1 would be an index.
        QTest::newRow("digits are a text") << QJsonValue("1") << -1 << QStringLiteral("The header view (id:%1) has no text column `1`");
        // The title C is found at index 2, and the section is then refused because it is hidden.
        QTest::newRow("hidden section") << QJsonValue("C") << -1 << QStringLiteral("The header view (id:%1) has no index 2 or it is hidden");
    }
    void headerClick()
    {
        QFETCH(QJsonValue, indexOrName);
        QFETCH(int, section);
        QFETCH(QString, errDesc);
        QHeaderView *header = m_table->horizontalHeader();
        // Hides the third section for that one row only; in the others this call makes sure it is
        // visible.
        header->setSectionHidden(2, QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("hidden section"));
        QSignalSpy pressed(header, &QHeaderView::sectionPressed);
        const QString headerId = oid("hheader");
        const QJsonObject reply = run({{"action", "headerview_click"}, {"oid", headerId}, {"indexOrName", indexOrName}});
        // Shown again before the checks, since a failing one returns early and would leave the
        // section hidden for headers() and the rest.
        header->setSectionHidden(2, false);
        if (errDesc.isEmpty()) {
            QCOMPARE(reply, QJsonObject());
            BRELVO_TRY_COMPARE(pressed.size(), 1);
            QCOMPARE(pressed.first().first().toInt(), section);
        } else {
            // The expected text holds a %1 for the id, which is known only while the test runs.
            QCOMPARE(reply.value("errDesc").toString(), errDesc.arg(headerId));
        }
    }

    // Follows the item tree of a scene and then uses the ids found in it to read properties and to
    // click.
    void graphicsItems()
    {
        const QString viewId = oid("gview");
        const QJsonArray items = run({{"action", "graphicsitems"}, {"oid", viewId}}).value("items").toArray();
        QCOMPARE(items.size(), 2); // the red rectangle and the group
        QJsonObject group;
        // The order of items is not relied on: the group is recognised by its two children, the
        // red rectangle has none.
        for (const QJsonValue &item : items)
            if (item.toObject().value("items").toArray().size() == 2)
                group = item.toObject();
        // The id travels as a JSON number, a double, which is exact up to 2 to the power of 53 and
        // so holds the usual 48-bit addresses.
        QCOMPARE(quint64(group.value("gid").toDouble()), quint64(reinterpret_cast<quintptr>(m_group)));
        QCOMPARE(group.value("viewid").toString(), viewId);
        // Only items that are also QObjects have class names to report; a QGraphicsRectItem is
        // none.
        QVERIFY(!group.contains("classes"));
        QJsonObject text, press;
        // The conditional picks the variable to assign to, so the two children are told apart by
        // "classes" whatever their order.
        for (const QJsonValue &child : group.value("items").toArray())
            (child.toObject().contains("classes") ? text : press) = child.toObject();
        QCOMPARE(text.value("objectname").toString(), QStringLiteral("text"));
        QCOMPARE(text.value("classes").toArray().first().toString(), QStringLiteral("QGraphicsTextItem"));
        QCOMPARE(text.value("items").toArray(), QJsonArray());
        // The place of an item in the viewport, as the click and drag commands take it.
        const QPoint pressCentre = m_graphicsView->mapFromScene(m_pressItem->sceneBoundingRect().center());
        QCOMPARE(press.value("viewpos").toString(), QStringLiteral("%1,%2").arg(pressCentre.x()).arg(pressCentre.y()));
        QCOMPARE(press.value("visible").toBool(), true);

        const QJsonObject properties = run({{"action", "gitem_properties"}, {"oid", viewId}, {"gid", text.value("gid")}});
        QCOMPARE(properties.value("objectName").toString(), QStringLiteral("text"));
        // The item exists in this view, but without a QObject part it has no properties to list.
        const QJsonObject notObject = run({{"action", "gitem_properties"}, {"oid", viewId}, {"gid", press.value("gid")}});
        QCOMPARE(notObject.value("errName").toString(), QStringLiteral("GItemNotQObject"));
        const QString otherId = oid("otherview");
        const QJsonObject elsewhere = run({{"action", "gitem_properties"}, {"oid", otherId}, {"gid", text.value("gid")}});
        // The cast matters: a text item inherits from both QObject and QGraphicsItem, and the id
        // is the address of its QGraphicsItem part, which can differ from the address of the whole
        // object.
        QCOMPARE(elsewhere.value("errDesc").toString(),
                 QStringLiteral("QGraphicsitem %1 is not in view %2").arg(quint64(reinterpret_cast<quintptr>(static_cast<QGraphicsItem *>(m_textItem)))).arg(otherId));
        QCOMPARE(run({{"action", "model_gitem_action"}, {"oid", otherId}, {"gid", text.value("gid")}, {"itemaction", "click"}})
                     .value("errDesc").toString(),
                 QStringLiteral("The view (id:%1) has no associated item %2").arg(otherId).arg(quint64(reinterpret_cast<quintptr>(static_cast<QGraphicsItem *>(m_textItem)))));

        m_pressItem->presses = 0;
        // Sent to the view, which passes the click on through its scene to the item.
        QCOMPARE(run({{"action", "model_gitem_action"}, {"oid", viewId}, {"gid", press.value("gid")}, {"itemaction", "click"}}),
                 QJsonObject());
        BRELVO_TRY_COMPARE(m_pressItem->presses, 1);
        QCOMPARE(run({{"action", "model_gitem_action"}, {"oid", viewId}, {"gid", press.value("gid")}, {"itemaction", "hover"}})
                     .value("errName").toString(),
                 QStringLiteral("MissingItemAction"));
    }

    void grabGraphicsView()
    {
        const QString desktopFile = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/image.png");
        // Remembers whether the user already has such a file, so the check below can tell that the
        // command did not create one on the desktop.
        const bool desktopFileExisted = QFile::exists(desktopFile);
        // Removes an image from an earlier run; otherwise the file read back below might not be
        // the one this command wrote.
        QFile::remove(m_outputFolder + QStringLiteral("/image.png"));

        const QJsonObject reply = on("gview", {{"action", "grab_graphics_view"}});
        QCOMPARE(reply.value("format").toString(), QStringLiteral("PNG"));
        const QImage image = QImage::fromData(QByteArray::fromBase64(reply.value("data").toString().toLatin1()), "PNG");
        // The size is that of the scene and not of the view, which is 260 by 160.
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(image.pixelColor(30, 30), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(110, 10), QColor(0, 255, 0));
        // No item covers this corner, so the background has to stay transparent in the PNG.
        QCOMPARE(image.pixelColor(190, 95).alpha(), 0);

        const QImage saved(m_outputFolder + QStringLiteral("/image.png"));
        QCOMPARE(saved.size(), QSize(200, 100));
        QCOMPARE(saved.pixelColor(30, 30), QColor(255, 0, 0));
        QCOMPARE(QFile::exists(desktopFile), desktopFileExisted);

        const QJsonObject jpeg = on("gview", {{"action", "grab_graphics_view"}, {"format", "JPG"}});
        // Only the size is compared: JPEG is lossy and has no alpha channel, so exact pixels would
        // not hold.
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(jpeg.value("data").toString().toLatin1()), "JPG").size(), QSize(200, 100));
        // An unknown format is no error: the reply repeats the name and brings no image data.
        const QJsonObject unknown = on("gview", {{"action", "grab_graphics_view"}, {"format", "NOPE"}});
        QCOMPARE(unknown.value("format").toString(), QStringLiteral("NOPE"));
        QCOMPARE(unknown.value("data").toString(), QString());

        const QJsonObject noScene = on("emptyview", {{"action", "grab_graphics_view"}});
        QCOMPARE(noScene.value("errName").toString(), QStringLiteral("MissingScene"));
        // For the list of items a view without a scene counts as empty, while grabbing its picture
        // is an error.
        QCOMPARE(on("emptyview", {{"action", "graphicsitems"}}).value("items").toArray(), QJsonArray());
    }

    void desktopScreenshot()
    {
        // The picture is compared with this window alone, so it has to be the active one again
        // after the popups and dialogs of earlier tests.
        m_window.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&m_window));
        QFile::remove(m_outputFolder + QStringLiteral("/image.png"));
        QCOMPARE(run({{"action", "desktop_screenshot"}}), QJsonObject());
        const QImage saved(m_outputFolder + QStringLiteral("/image.png"));
        // The image is in device pixels: at a ratio of 2 the 900 by 700 window gives 1800 by 1400.
        QCOMPARE(saved.size(), m_window.size() * m_window.devicePixelRatioF());
        // Three pixels in from the bottom right corner there is only the window's own background
        // colour, and the point lies clear of the very edge.
        QCOMPARE(saved.pixelColor(saved.width() - 3, saved.height() - 3), QColor(0, 128, 255));
    }

    void tabBars()
    {
        // The titles come in the order of the tabs.
        QCOMPARE(on("tabs", {{"action", "tabbar_list"}}).value("tabtexts").toArray(), (QJsonArray{"One", "Two"}));
        QCOMPARE(on("notabs", {{"action", "tabbar_list"}}).value("tabtexts").toArray(), QJsonArray());
    }
};

// Widgets need a full QApplication. The .moc file is included below because the Q_OBJECT classes
// are declared in a .cpp file.
BRELVO_TEST_MAIN_WITH(QApplication, TestCommands)
#include "tst_commands.moc"
