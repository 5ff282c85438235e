/*
 * Carries out an automation client's commands, each taking a JSON object and giving back a reply
 * or a response object. onWidget and onObject go through onGuiThread and resolve the command's
 * "oid" in m_register before running a body; their error becomes the reply. Clicks are aimed in
 * such a body, kept in local variables and given after it has returned. Setting properties and
 * selecting or editing items are queued as signals to this same object, whose slots check again
 * that the target exists. Ids come from the describing commands, so a client finds an object first
 * and acts on it afterwards.
 */
#include "automation/Player.h"

#include "automation/AutomationServer.h"
#include "automation/DragNDropResponse.h"
#include "automation/GuiThread.h"
#include "automation/InputBlocking.h"
#include "automation/MouseInput.h"
#include "automation/ObjectDescription.h"
#include "automation/ObjectLocating.h"
#include "automation/ObjectRegister.h"
#include "automation/ShortcutResponse.h"
#include "automation/ViewItems.h"
#include "automation/WidgetLocatorContext.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QStringList>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace {

// Saves a screenshot into the automation output folder, never over a user's own files; a
// failure is logged, the reply stays the same.
void playerSaveScreenshot(const QPixmap &pixmap)
{
    const QString folder = automationOutputFolder();
    QDir().mkpath(folder);
    QSaveFile file(folder + QStringLiteral("/image.png"));
    // The tests run in order, and commit, which replaces the old image, comes last. A null pixmap,
    // for instance, fails in save and leaves the previous image.png in place.
    if (!file.open(QIODevice::WriteOnly) || !pixmap.save(&file, "PNG") || !file.commit())
        qDebug() << "unable to save the screenshot" << file.fileName();
}

// Turns a gid, an item's address in decimal, back into a pointer without any check; text that is
// no number gives null. Callers must pass the result through graphicsItemInView before they use
// it.
QGraphicsItem *playerItemOfGid(const QVariant &gid)
{
    return reinterpret_cast<QGraphicsItem *>(quintptr(gid.toULongLong()));
}

// Registers the object as it describes it, so that the client can send the "oid" back in later
// commands.
QtJson::JsonObject playerDescribeFound(ObjectRegister *objectRegister, QObject *object)
{
    QtJson::JsonObject reply;
    reply.insert(QStringLiteral("oid"), objectRegister->registerObject(object));
    describeObject(object, reply, false);
    return reply;
}

// Picks a point of the rectangle from names such as "TopRight"; a missing or unknown part leaves
// that axis at the centre. For a rectangle at (10, 20) of 100 by 30, "TopRight" gives (109, 20),
// as QRect's right edge is left + width - 1, and offsets -5 and 3 move it to (104, 23).
QPoint playerItemPoint(const QRect &rect, const QString &origin, int offsetX, int offsetY)
{
    QPoint point = rect.center();
    if (origin.endsWith(QLatin1String("Left")))
        point.setX(rect.left());
    else if (origin.endsWith(QLatin1String("Right")))
        point.setX(rect.right());
    if (origin.startsWith(QLatin1String("Bottom")))
        point.setY(rect.bottom());
    else if (origin.startsWith(QLatin1String("Top")))
        point.setY(rect.top());
    return point + QPoint(offsetX, offsetY);
}

QtJson::JsonObject playerMissingModel(const QString &viewKind, const QString &id)
{
    return makeErrorResult(QStringLiteral("MissingModel"),
                           QStringLiteral("The %1 (id:%2) has no associated model").arg(viewKind, id));
}

// The item of the view's model named by the command's "itempath" (or "row" and "column"); invalid
// with error set when the view has no model or the model no such item.
QModelIndex playerFindViewItem(QAbstractItemView *view, const QString &viewId, const QtJson::JsonObject &command,
                               QtJson::JsonObject &error)
{
    QAbstractItemModel *model = view->model();
    if (!model) {
        error = playerMissingModel(QStringLiteral("view"), viewId);
        return QModelIndex();
    }
    const QString itemPath = command.value(QStringLiteral("itempath")).toString();
    // A "row" or "column" the command leaves out reads as 0.
    const QModelIndex index = findModelIndex(model, itemPath, command.value(QStringLiteral("row")).toInt(),
                                             command.value(QStringLiteral("column")).toInt());
    if (!index.isValid())
        error = makeErrorResult(QStringLiteral("MissingModelItem"),
                                QStringLiteral("Unable to find an item identified by %1").arg(itemPath));
    return index;
}

// The section titles of a header, in logical order.
QStringList playerHeaderTexts(const QHeaderView *header, const QAbstractItemModel *model)
{
    // Counted without a parent index, so a vertical header gets the titles of the top-level rows
    // only.
    const int count = header->orientation() == Qt::Vertical ? model->rowCount() : model->columnCount();
    QStringList texts;
    for (int section = 0; section < count; ++section)
        texts.append(model->headerData(section, header->orientation(), Qt::DisplayRole).toString());
    return texts;
}

// A click that a command aims on the GUI thread and then gives from the pool thread: a click, or a
// double click when action says "doubleclick". Without a widget there is nothing to click.
struct PlayerAimedClick
{
    // Becomes null when the widget is destroyed after the aiming; playerClick then gives no click.
    QPointer<QWidget> widget;
    QPoint point;
    QString action;
};

// Gives the aimed click unless aiming it failed; the reply is the error, or empty.
QtJson::JsonObject playerClick(const QtJson::JsonObject &error, const PlayerAimedClick &click, Qt::MouseButton button)
{
    // An empty error with no widget is a normal case: the body did its work without needing a
    // click, and the empty reply goes out as it is.
    if (!error.isEmpty() || !click.widget)
        return error;
    // Every other action, an absent one included, is a single click.
    if (click.action == QLatin1String("doubleclick"))
        return mouseDoubleClick(click.widget, click.point, button);
    return mouseClick(click.widget, click.point, button);
}

QtJson::JsonObject playerReply(const QString &key, const QVariant &value)
{
    QtJson::JsonObject reply;
    reply.insert(key, value);
    return reply;
}

} // namespace

Player::Player(QIODevice *socket, const CustomFunctionTable &functions, QObject *parent)
    : JsonClient(socket, parent)
    , m_register(new ObjectRegister)
    , m_functions(functions)
{
    // Queued even when emitted on the receiving thread, so the command can reply before the slot
    // runs and before anything the slot sets off, such as an editor opening.
    connect(this, &Player::emit_object_set_properties, this, &Player::_object_set_properties, Qt::QueuedConnection);
    connect(this, &Player::emit_model_item_action, this, &Player::_model_item_action, Qt::QueuedConnection);
}

Player::~Player()
{
    // A command still running may use m_register, so the register must outlive the wait.
    waitForRunningCommand();
    delete m_register;
}

// Runs the body on the GUI thread and returns its reply, or an error when GuiThread::run reports
// false. The lambda writes to this function's local variables by reference, and so do many bodies
// to their command's, which means run has to be finished with the body when it returns.
QtJson::JsonObject Player::onGuiThread(const std::function<QtJson::JsonObject()> &body)
{
    QtJson::JsonObject reply;
    if (!GuiThread::run([&]() { reply = body(); }))
        return makeErrorResult(QStringLiteral("ConnectionClosing"),
                               QStringLiteral("The command was stopped because its connection is closing"));
    return reply;
}

// Looks the pointer up by its address and never dereferences it, so it can be asked about an
// object that is gone. The number has to be formed exactly as ObjectRegister forms its ids.
bool Player::stillRegistered(QObject *object) const
{
    return m_register->object(QString::number(reinterpret_cast<quintptr>(object))) == object;
}

// Runs the body with the command's "oid" resolved to a widget of type T. The context is built on
// the GUI thread and ends with the body, so whatever a command needs afterwards has to be copied
// out, widgets into a QPointer.
template <class T, class Body>
QtJson::JsonObject Player::onWidget(const QtJson::JsonObject &command, Body body)
{
    return onGuiThread([&]() -> QtJson::JsonObject {
        WidgetLocatorContext<T> context(m_register, command, QStringLiteral("oid"));
        if (!context.lastError.isEmpty())
            return context.lastError;
        return body(context);
    });
}

// The same for an object that need not be a widget, such as a window or an action.
template <class Body>
QtJson::JsonObject Player::onObject(const QtJson::JsonObject &command, Body body)
{
    return onGuiThread([&]() -> QtJson::JsonObject {
        ObjectLocatorContext context(m_register, command, QStringLiteral("oid"));
        if (!context.lastError.isEmpty())
            return context.lastError;
        return body(context);
    });
}

// Lists this class's own slots by signature, for example "quit(QtJson::JsonObject)"; starting at
// methodOffset leaves out the inherited ones. It reads only the static meta-object, so it needs no
// trip to the GUI thread.
QtJson::JsonObject Player::list_actions(QtJson::JsonObject)
{
    QVariantList commands;
    const QMetaObject &metaObject = Player::staticMetaObject;
    for (int i = metaObject.methodOffset(); i < metaObject.methodCount(); ++i) {
        const QMetaMethod method = metaObject.method(i);
        if (method.methodType() == QMetaMethod::Slot)
            commands.append(QString::fromLatin1(method.methodSignature()));
    }
    return playerReply(QStringLiteral("commands"), commands);
}

// A way in for a client that knows no ids yet: the reply holds the "oid" that other commands ask
// for.
QtJson::JsonObject Player::widget_by_path(QtJson::JsonObject command)
{
    return onGuiThread([&]() {
        const QString path = command.value(QStringLiteral("path")).toString();
        QObject *object = findObjectByPath(path);
        if (!object)
            return makeErrorResult(QStringLiteral("InvalidWidgetPath"),
                                   QStringLiteral("Unable to find widget with path `%1`").arg(path));
        return playerDescribeFound(m_register, object);
    });
}

QtJson::JsonObject Player::widget_by_qaid(QtJson::JsonObject command)
{
    return onGuiThread([&]() {
        const QString qaid = command.value(QStringLiteral("qaid")).toString();
        QObject *root = nullptr;
        // An id that is not registered leaves root null, just as a command without "oid" does, and
        // the search then covers every top-level widget.
        if (command.contains(QStringLiteral("oid")))
            root = m_register->object(command.value(QStringLiteral("oid")).toString());
        QObject *object = findObjectByQaid(qaid, root);
        if (!object)
            return makeErrorResult(QStringLiteral("InvalidWidgetId"),
                                   QStringLiteral("Unable to find widget with id `%1`").arg(qaid));
        return playerDescribeFound(m_register, object);
    });
}

QtJson::JsonObject Player::active_widget(QtJson::JsonObject command)
{
    return onGuiThread([&]() {
        const QString type = command.value(QStringLiteral("type")).toString();
        QObject *object = nullptr;
        if (type == QLatin1String("modal")) {
            object = QApplication::activeModalWidget();
            // A window that is not made of widgets, a Qt Quick one for instance, is known only as
            // a QWindow, hence the second question here and in the branches for focus and the
            // active window.
            if (!object)
                object = QGuiApplication::modalWindow();
        } else if (type == QLatin1String("popup")) {
            object = QApplication::activePopupWidget();
        } else if (type == QLatin1String("focus")) {
            object = QApplication::focusWidget();
            if (!object)
                object = QGuiApplication::focusWindow();
        } else {
            // Any other type, an empty one included, asks for the active window. When the program
            // is not in front there may be none, and the first top-level window stands in.
            object = QApplication::activeWindow();
            if (!object && !QGuiApplication::topLevelWindows().isEmpty())
                object = QGuiApplication::topLevelWindows().first();
        }
        if (!object)
            return makeErrorResult(QStringLiteral("NoActiveWindow"), QStringLiteral("There is no active widget (%1)").arg(type));
        return playerDescribeFound(m_register, object);
    });
}

QtJson::JsonObject Player::object_properties(QtJson::JsonObject command)
{
    return onObject(command, [&](ObjectLocatorContext &context) {
        QtJson::JsonObject reply;
        collectProperties(context.object, reply);
        return reply;
    });
}

QtJson::JsonObject Player::object_set_properties(QtJson::JsonObject command)
{
    return onObject(command, [&](ObjectLocatorContext &context) {
        // Only queued here: the empty reply says that the object was found, not that the
        // properties were set.
        emit emit_object_set_properties(context.object, command.value(QStringLiteral("properties")).toMap());
        return QtJson::JsonObject();
    });
}

void Player::_object_set_properties(QObject *object, const QVariantMap &props)
{
    // The object may have been destroyed since the command queued this call.
    if (!stillRegistered(object))
        return;
    // A QVariantMap is sorted by key, so properties are set in that order and not in the order
    // sent: "maximum" comes before "value". A name the class does not declare becomes a dynamic
    // property, and a value that does not convert is dropped without a word to the client.
    for (auto it = props.begin(); it != props.end(); ++it)
        object->setProperty(it.key().toUtf8().constData(), it.value());
}

QtJson::JsonObject Player::widget_list(QtJson::JsonObject command)
{
    return onGuiThread([&]() {
        const bool withProperties = command.value(QStringLiteral("with_properties")).toBool();
        QtJson::JsonObject reply;
        // With an "oid" the reply covers what lies below that object, not the object itself.
        // Children that are not widgets are passed over, which is also what makes the static_cast
        // below valid.
        if (command.contains(QStringLiteral("oid"))) {
            ObjectLocatorContext context(m_register, command, QStringLiteral("oid"));
            if (!context.lastError.isEmpty())
                return context.lastError;
            for (QObject *child : context.object->children())
                if (child->isWidgetType())
                    describeWidgetTree(static_cast<QWidget *>(child), reply, withProperties, m_register);
            return reply;
        }
        const QWidgetList topLevels = QApplication::topLevelWidgets();
        for (QWidget *widget : topLevels) {
            // Windows of one name (each colour well has a picker window of its own) are all listed,
            // the later ones under a numbered key; each node's path and id are its own.
            QtJson::JsonObject window;
            describeWidgetTree(widget, window, withProperties, m_register);
            for (auto it = window.constBegin(); it != window.constEnd(); ++it) {
                QString key = it.key();
                // Tries numbers until a key is free: three windows called "Picker" are listed as
                // "Picker", "Picker#1" and "Picker#2". Without this, insert would replace the
                // earlier window.
                for (int number = 1; reply.contains(key); ++number)
                    key = QStringLiteral("%1#%2").arg(it.key()).arg(number);
                reply.insert(key, it.value());
            }
        }
        // Only a program without any top-level widget gets here; its windows are listed by path
        // instead.
        if (topLevels.isEmpty()) {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                QtJson::JsonObject description;
                describeObject(window, description, withProperties);
                reply.insert(description.value(QStringLiteral("path")).toString(), description);
            }
        }
        return reply;
    });
}

QtJson::JsonObject Player::widget_click(QtJson::JsonObject command)
{
    PlayerAimedClick click;
    const QtJson::JsonObject error = onWidget<QWidget>(command, [&](WidgetLocatorContext<QWidget> &context) {
        click.widget = context.widget;
        const QVariant position = command.value(QStringLiteral("pos"));
        // The position is in the widget's own coordinates; without "pos" the click goes to the
        // middle.
        click.point = position.isValid() ? parsePosition(position.toString()) : context.widget->rect().center();
        return QtJson::JsonObject();
    });
    click.action = command.value(QStringLiteral("mouseAction")).toString();
    // The number is taken as a Qt::MouseButton value: 1 is left, 2 right and 4 middle.
    return playerClick(error, click, Qt::MouseButton(command.value(QStringLiteral("mouseButton")).toInt()));
}

QtJson::JsonObject Player::widget_context_menu(QtJson::JsonObject command)
{
    return onWidget<QWidget>(command, [&](WidgetLocatorContext<QWidget> &context) {
        // Queued, so that a handler running a menu's own event loop does not hold up the reply.
        QWidget *widget = context.widget;
        const QPoint centre = widget->rect().center();
        // Emits the signal itself and sends no event, so it reaches menus connected to
        // customContextMenuRequested and not a contextMenuEvent override. With the widget as
        // context, the timer's call is dropped if the widget is destroyed first.
        QTimer::singleShot(0, widget, [widget, centre]() { emit widget->customContextMenuRequested(centre); });
        return QtJson::JsonObject();
    });
}

QtJson::JsonObject Player::widget_keyclick(QtJson::JsonObject command)
{
    return onGuiThread([&]() {
        QWidget *target = nullptr;
        if (command.contains(QStringLiteral("oid"))) {
            WidgetLocatorContext<QWidget> context(m_register, command, QStringLiteral("oid"));
            if (!context.lastError.isEmpty())
                return context.lastError;
            target = context.widget;
        } else {
            target = QApplication::activeWindow();
        }
        // No "oid" and no active window: nothing is typed, and the empty reply is the same as
        // after typing.
        if (!target)
            return QtJson::JsonObject();
        // Asked before the clearing, so a widget that may not take input now keeps its text.
        const QtJson::JsonObject refusal = inputBlockedError(target);
        if (!refusal.isEmpty())
            return refusal;
        if (command.value(QStringLiteral("clear")).toBool()) {
            // Compares the exact class name, which is what permits the static_casts. A subclass
            // with its own meta-object does not match and keeps its text, so the new characters
            // are added to it.
            const QLatin1String className(target->metaObject()->className());
            if (className == QLatin1String("QLineEdit"))
                static_cast<QLineEdit *>(target)->clear();
            else if (className == QLatin1String("QSpinBox") || className == QLatin1String("QDoubleSpinBox"))
                static_cast<QAbstractSpinBox *>(target)->clear();
        }
        const QString text = command.value(QStringLiteral("text")).toString();
        for (const QChar character : text) {
            // The character's code serves as the key code: "5" gives 53, which is Qt::Key_5.
            // toLatin1 gives 0 outside Latin-1, so the euro sign falls back to its Unicode value
            // 8364. Without uchar, "é" (233) would turn negative where char is signed.
            const int key = character.toLatin1() != 0 ? int(uchar(character.toLatin1())) : int(character.unicode());
            // Posted, not sent: the event queue owns the events and delivers press and release in
            // order, possibly after the reply has gone out.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::NoModifier, QString(character), false, 1));
        }
        return QtJson::JsonObject();
    });
}

QtJson::JsonObject Player::widget_close(QtJson::JsonObject command)
{
    return onWidget<QWidget>(command, [&](WidgetLocatorContext<QWidget> &context) {
        // Queued because a closeEvent may ask the user a question, and the reply would wait for
        // the answer.
        QTimer::singleShot(0, context.widget, &QWidget::close);
        return QtJson::JsonObject();
    });
}

QtJson::JsonObject Player::action_checked(QtJson::JsonObject command)
{
    return onWidget<QMenu>(command, [&](WidgetLocatorContext<QMenu> &) {
        auto *action = qobject_cast<QAction *>(m_register->object(command.value(QStringLiteral("actionId")).toString()));
        // False covers more than an unchecked action: an unknown id, an object that is no QAction
        // and an action that cannot be checked all give the same reply.
        return playerReply(QStringLiteral("checked"), action && action->isCheckable() && action->isChecked());
    });
}

QtJson::JsonObject Player::action_click(QtJson::JsonObject command)
{
    QPointer<QWidget> menu;
    QPoint point;
    const QtJson::JsonObject error = onWidget<QMenu>(command, [&](WidgetLocatorContext<QMenu> &context) {
        auto *action = qobject_cast<QAction *>(m_register->object(command.value(QStringLiteral("actionId")).toString()));
        // Without the action, menu stays null and the command ends below with an empty reply and
        // no click.
        if (action) {
            menu = context.widget;
            // actionGeometry is in the menu's coordinates, the ones that a click on the menu
            // needs.
            point = context.widget->actionGeometry(action).center();
        }
        return QtJson::JsonObject();
    });
    if (!error.isEmpty() || !menu)
        return error;
    return mouseClick(menu, point, Qt::LeftButton);
}

QtJson::JsonObject Player::menu_items(QtJson::JsonObject command)
{
    return onObject(command, [&](ObjectLocatorContext &context) {
        QVariantList items;
        for (QObject *child : context.object->children()) {
            // Only direct children of exactly the class QAction count. An action that the menu
            // shows but another object owns is not listed, nor is a subclass such as
            // QWidgetAction.
            if (qstrcmp(child->metaObject()->className(), "QAction") != 0)
                continue;
            const QVariant text = child->property("text");
            if (!text.isValid() || text.toString().isEmpty())
                continue;
            QtJson::JsonObject entry;
            // One entry per action, text to id, in a list, so that two actions with the same text
            // are both kept. The id is what action_click and action_checked expect as "actionId".
            entry.insert(text.toString(), m_register->registerObject(child));
            items.append(entry);
        }
        return playerReply(QStringLiteral("items"), items);
    });
}

QtJson::JsonObject Player::model_items(QtJson::JsonObject command)
{
    return onWidget<QAbstractItemView>(command, [&](WidgetLocatorContext<QAbstractItemView> &context) {
        QAbstractItemModel *model = context.widget->model();
        if (!model)
            return playerMissingModel(QStringLiteral("view"), context.id);
        // Tables and lists are read at the top level only, other views with their children.
        // inherits compares class names, so it also recognises QTableWidget's model, whose class
        // is private to Qt.
        const bool descend = !model->inherits("QTableModel") && !context.widget->inherits("QTableView")
                             && !context.widget->inherits("QListView");
        QtJson::JsonObject reply;
        collectModelItems(model, reply, QModelIndex(), context.id, descend);
        return reply;
    });
}

QtJson::JsonObject Player::model_item_action(QtJson::JsonObject command)
{
    PlayerAimedClick click;
    const QtJson::JsonObject error = onWidget<QAbstractItemView>(command, [&](WidgetLocatorContext<QAbstractItemView> &context) {
        QAbstractItemView *view = context.widget;
        QtJson::JsonObject error;
        const QModelIndex index = playerFindViewItem(view, context.id, command, error);
        if (!index.isValid())
            return error;
        // Must come before visualRect: scrolling moves the item, and a rectangle taken earlier
        // would aim the click at its old place.
        view->scrollTo(index, QAbstractItemView::EnsureVisible);
        const QString action = command.value(QStringLiteral("itemaction")).toString();
        if (action == QLatin1String("click") || action == QLatin1String("doubleclick")) {
            // visualRect is in viewport coordinates, so the viewport is the widget to click, not
            // the view.
            click.widget = view->viewport();
            click.point = playerItemPoint(view->visualRect(index), command.value(QStringLiteral("origin")).toString(),
                                          command.value(QStringLiteral("offset_x")).toInt(),
                                          command.value(QStringLiteral("offset_y")).toInt());
            click.action = action;
            return QtJson::JsonObject();
        }
        if (action == QLatin1String("select") || action == QLatin1String("edit")) {
            // The slot runs later; a persistent index follows its item when rows are inserted or
            // moved meanwhile, and turns invalid when the item is removed.
            emit emit_model_item_action(action, view, QPersistentModelIndex(index));
            return QtJson::JsonObject();
        }
        return makeErrorResult(QStringLiteral("MissingItemAction"), QStringLiteral("itemaction %1 unknown").arg(action));
    });
    // After "select" or "edit" no widget was aimed at, so this only passes the empty reply
    // through.
    return playerClick(error, click, Qt::MouseButton(command.value(QStringLiteral("mousebutton")).toInt()));
}

// Makes the item current for both actions and opens its editor for "edit". In the test,
// stillRegistered has to come first: it needs no living view, whereas view->model() does.
void Player::_model_item_action(const QString &action, QAbstractItemView *view, const QPersistentModelIndex &index)
{
    // The view, its model or the item may have gone since the command queued this call.
    if (!stillRegistered(view) || !index.isValid() || index.model() != view->model())
        return;
    view->setCurrentIndex(index);
    if (action == QLatin1String("edit"))
        view->edit(index);
}

QtJson::JsonObject Player::model_item_data(QtJson::JsonObject command)
{
    return onWidget<QAbstractItemView>(command, [&](WidgetLocatorContext<QAbstractItemView> &context) {
        QtJson::JsonObject error;
        const QModelIndex index = playerFindViewItem(context.widget, context.id, command, error);
        if (!index.isValid())
            return error;
        const QAbstractItemModel *model = index.model();
        qDebug() << model->flags(index);
        QtJson::JsonObject reply;
        const QMap<int, QVariant> roles = model->itemData(index);
        for (auto it = roles.begin(); it != roles.end(); ++it) {
            // Icons, fonts and the like have no form on the wire; leaving them out keeps the
            // reply writable.
            bool expressible = false;
            QtJson::serialize(it.value(), &expressible);
            // Keyed by the role's number as text, so the display text is found under "0".
            if (expressible)
                reply.insert(QString::number(it.key()), it.value());
        }
        return reply;
    });
}

QtJson::JsonObject Player::model_gitem_action(QtJson::JsonObject command)
{
    PlayerAimedClick click;
    const QtJson::JsonObject error = onWidget<QGraphicsView>(command, [&](WidgetLocatorContext<QGraphicsView> &context) {
        QGraphicsView *view = context.widget;
        const QVariant gid = command.value(QStringLiteral("gid"));
        // The gid comes from the client and may name an item long deleted, so it counts only if it
        // is among the view's items.
        QGraphicsItem *item = graphicsItemInView(view, playerItemOfGid(gid));
        if (!item)
            return makeErrorResult(QStringLiteral("MissingGItem"), QStringLiteral("The view (id:%1) has no associated item %2")
                                                                       .arg(context.id).arg(gid.toULongLong()));
        // Scrolls with a margin of 50 pixels, and before the point is worked out, since scrolling
        // changes what mapFromScene returns.
        view->ensureVisible(item, 50, 50);
        click.action = command.value(QStringLiteral("itemaction")).toString();
        if (click.action != QLatin1String("click") && click.action != QLatin1String("doubleclick"))
            return makeErrorResult(QStringLiteral("MissingItemAction"),
                                   QStringLiteral("itemaction %1 unknown").arg(click.action));
        // The centre goes from item to scene to viewport coordinates, so the item's own rotation
        // and the view's zoom are both accounted for.
        click.point = view->mapFromScene(item->mapToScene(item->boundingRect().center()));
        // An item that holds the mouse grab would receive the click in place of the one aimed at.
        if (view->scene() && view->scene()->mouseGrabberItem())
            view->scene()->mouseGrabberItem()->ungrabMouse();
        click.widget = view->viewport();
        return QtJson::JsonObject();
    });
    return playerClick(error, click, Qt::LeftButton);
}

QtJson::JsonObject Player::desktop_screenshot(QtJson::JsonObject)
{
    return onGuiThread([&]() {
        QWidget *window = QApplication::activeWindow();
        if (window) {
            QScreen *screen = window->screen();
            // Takes the active window by its id, not the whole screen. The picture goes to the
            // output folder only; the reply is empty, with or without an active window.
            playerSaveScreenshot(screen->grabWindow(window->winId()));
        }
        return QtJson::JsonObject();
    });
}

QtJson::JsonObject Player::tabbar_list(QtJson::JsonObject command)
{
    return onWidget<QTabBar>(command, [&](WidgetLocatorContext<QTabBar> &context) {
        QStringList texts;
        // In tab order, so a text's place in the list is its tab index.
        for (int i = 0; i < context.widget->count(); ++i)
            texts.append(context.widget->tabText(i));
        return playerReply(QStringLiteral("tabtexts"), texts);
    });
}

QtJson::JsonObject Player::graphicsitems(QtJson::JsonObject command)
{
    return onWidget<QGraphicsView>(command, [&](WidgetLocatorContext<QGraphicsView> &context) {
        QList<QGraphicsItem *> topLevel;
        // items() lists children beside their parents; keeping those without a parent gives
        // collectGraphicsItems the root of each tree once.
        for (QGraphicsItem *item : context.widget->items())
            if (!item->parentItem())
                topLevel.append(item);
        QtJson::JsonObject reply;
        collectGraphicsItems(topLevel, context.widget, context.id, reply);
        return reply;
    });
}

QtJson::JsonObject Player::gitem_properties(QtJson::JsonObject command)
{
    return onWidget<QGraphicsView>(command, [&](WidgetLocatorContext<QGraphicsView> &context) {
        const QVariant gid = command.value(QStringLiteral("gid"));
        QGraphicsItem *item = graphicsItemInView(context.widget, playerItemOfGid(gid));
        if (!item)
            return makeErrorResult(QStringLiteral("MissingGItem"), QStringLiteral("QGraphicsitem %1 is not in view %2")
                                                                       .arg(gid.toULongLong()).arg(context.id));
        // Properties need a QObject. A plain item, such as a QGraphicsRectItem, gives null and
        // gets an error of its own.
        QGraphicsObject *object = item->toGraphicsObject();
        if (!object)
            return makeErrorResult(QStringLiteral("GItemNotQObject"),
                                   QStringLiteral("QGraphicsitem %1 in view %2 does not inherit from QObject")
                                       .arg(gid.toULongLong()).arg(context.id));
        QtJson::JsonObject reply;
        collectProperties(object, reply);
        return reply;
    });
}

QtJson::JsonObject Player::call_slot(QtJson::JsonObject command)
{
    return onWidget<QWidget>(command, [&](WidgetLocatorContext<QWidget> &context) {
        const QString slotName = command.value(QStringLiteral("slot_name")).toString();
        QVariant result;
        // Only a method of exactly the form name(QVariant) -> QVariant can be reached. It is looked up
        // before the call: a name the widget lacks is the request's fault, answered as such.
        const QMetaObject *type = context.widget->metaObject();
        // The client sends the bare name: "reload" becomes "reload(QVariant)". indexOfMethod
        // matches only a normalized signature and returns -1 for an unknown one, which leaves the
        // method below invalid.
        const int index = type->indexOfMethod(QMetaObject::normalizedSignature(qPrintable(slotName + QStringLiteral("(QVariant)"))));
        const QMetaMethod method = index < 0 ? QMetaMethod() : type->method(index);
        // Tested from left to right, so the slot is invoked only once its return type is known to
        // fit. The call is direct, as this already runs on the GUI thread, and so result is filled
        // when invoke returns.
        if (!method.isValid() || method.returnType() != QMetaType::QVariant
            || !method.invoke(context.widget, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, command.value(QStringLiteral("params")))))
            return makeErrorResult(QStringLiteral("NoMethodInvoked"),
                                   QStringLiteral("The slot %1 could not be called").arg(slotName));
        return playerReply(QStringLiteral("result_slot"), result);
    });
}

QtJson::JsonObject Player::widget_activate_focus(QtJson::JsonObject command)
{
    return onWidget<QWidget>(command, [&](WidgetLocatorContext<QWidget> &context) {
        // A widget gets the keyboard only in an active window, so the window is asked for first.
        // The mouse reason makes the focus arrive as from a click; a line edit does not select its
        // text as it would after Tab.
        context.widget->activateWindow();
        context.widget->setFocus(Qt::MouseFocusReason);
        return QtJson::JsonObject();
    });
}

QtJson::JsonObject Player::headerview_list(QtJson::JsonObject command)
{
    return onWidget<QHeaderView>(command, [&](WidgetLocatorContext<QHeaderView> &context) {
        QHeaderView *header = context.widget;
        QAbstractItemModel *model = header->model();
        if (!model)
            return playerMissingModel(QStringLiteral("header view"), context.id);
        return playerReply(QStringLiteral("headertexts"), playerHeaderTexts(header, model));
    });
}

QtJson::JsonObject Player::headerview_click(QtJson::JsonObject command)
{
    QPointer<QWidget> viewport;
    QPoint point;
    const QtJson::JsonObject error = onWidget<QHeaderView>(command, [&](WidgetLocatorContext<QHeaderView> &context) {
        QHeaderView *header = context.widget;
        const QVariant indexOrName = command.value(QStringLiteral("indexOrName"));
        int logical = -1;
        // The value's type decides: a string is always a title, so "2" looks for a section called
        // 2 and not for an index.
        if (indexOrName.userType() == QMetaType::QString) {
            QAbstractItemModel *model = header->model();
            if (!model)
                return playerMissingModel(QStringLiteral("header view"), context.id);
            const QString name = indexOrName.toString();
            // With equal titles the first in logical order is taken.
            logical = playerHeaderTexts(header, model).indexOf(name);
            if (logical < 0)
                return makeErrorResult(QStringLiteral("MissingHeaderViewText"),
                                       QStringLiteral("The header view (id:%1) has no text column `%2`").arg(context.id, name));
        } else {
            // A number counts sections as they are shown. If the user has dragged logical section
            // 2 to the front, 0 gives 2 here; a number out of range gives -1.
            logical = header->logicalIndex(indexOrName.toInt());
        }
        // The checks run in order, so isSectionHidden is not asked about -1. A hidden section has
        // no place to click and is refused like a missing one.
        const int position = logical < 0 || header->isSectionHidden(logical) ? -1 : header->sectionPosition(logical);
        if (position < 0)
            return makeErrorResult(QStringLiteral("InvalidHeaderViewIndex"),
                                   QStringLiteral("The header view (id:%1) has no index %2 or it is hidden")
                                       .arg(context.id).arg(logical));
        // In viewport coordinates, so that a scrolled header is clicked on the right section.
        const int along = header->sectionViewportPosition(logical) + 5;
        // Five pixels into the section and halfway across the header: a section starting at 200 in
        // a horizontal header 24 high is clicked at (205, 12).
        point = header->orientation() == Qt::Horizontal ? QPoint(along, header->height() / 2)
                                                        : QPoint(header->width() / 2, along);
        viewport = header->viewport();
        return QtJson::JsonObject();
    });
    if (!error.isEmpty())
        return error;
    return mouseClick(viewport, point, Qt::LeftButton);
}

QtJson::JsonObject Player::headerview_path_from_view(QtJson::JsonObject command)
{
    return onWidget<QAbstractItemView>(command, [&](WidgetLocatorContext<QAbstractItemView> &context) {
        QHeaderView *header = nullptr;
        // Only a table looks at "orientation", and anything but "vertical" means its horizontal
        // header. A tree has a single header; other views, lists for example, end in the error.
        if (auto *table = qobject_cast<QTableView *>(context.widget))
            header = command.value(QStringLiteral("orientation")).toString() == QLatin1String("vertical")
                         ? table->verticalHeader()
                         : table->horizontalHeader();
        else if (auto *tree = qobject_cast<QTreeView *>(context.widget))
            header = tree->header();
        if (!header)
            return makeErrorResult(QStringLiteral("InvalidHeaderView"),
                                   QStringLiteral("No header view found for the view (id:%1)").arg(context.id));
        // A path and not an id: widget_by_path turns it into the "oid" that the header commands
        // need.
        return playerReply(QStringLiteral("headerpath"), objectPathOf(header));
    });
}

QtJson::JsonObject Player::grab_graphics_view(QtJson::JsonObject command)
{
    return onWidget<QGraphicsView>(command, [&](WidgetLocatorContext<QGraphicsView> &context) {
        QGraphicsScene *scene = context.widget->scene();
        if (!scene)
            return makeErrorResult(QStringLiteral("MissingScene"),
                                   QStringLiteral("The view (id:%1) has no associated scene").arg(context.id));
        QString format = command.value(QStringLiteral("format")).toString();
        if (format.isEmpty())
            format = QStringLiteral("PNG");
        const QRectF sceneRect = scene->sceneRect();
        // Fractions are cut off, so a scene 800.7 wide gives 800 pixels. A scene without area
        // gives a null pixmap, which skips the painting and ends in empty "data".
        QPixmap pixmap(int(sceneRect.width()), int(sceneRect.height()));
        if (!pixmap.isNull()) {
            // Cleared first: the scene need not paint every pixel.
            pixmap.fill(Qt::transparent);
            // The painter has to end before the pixmap is saved; the closing brace of this block
            // sees to that.
            QPainter painter(&pixmap);
            scene->render(&painter, QRectF(pixmap.rect()), sceneRect, Qt::KeepAspectRatio);
        }
        // This copy is always a PNG, whatever format the client asked for.
        playerSaveScreenshot(pixmap);
        QByteArray data;
        {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            // An unknown format makes save fail. Clearing drops anything half written, so the
            // client recognises the failure by empty "data", not by an error.
            if (!pixmap.save(&buffer, format.toLatin1().constData()))
                data.clear();
        }
        QtJson::JsonObject reply;
        reply.insert(QStringLiteral("format"), format);
        reply.insert(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
        return reply;
    });
}

QtJson::JsonObject Player::custom_function(QtJson::JsonObject command)
{
    // An unknown name gives an empty reply and no error. The function gets the whole command and
    // runs on the calling thread, so one that touches widgets has to go to the GUI thread itself.
    const auto function = m_functions.constFind(command.value(QStringLiteral("function")).toString());
    if (function == m_functions.constEnd())
        return QtJson::JsonObject();
    return (*function)(command);
}

QtJson::JsonObject Player::quit(QtJson::JsonObject)
{
    // quit only tells the event loop to end, so the body still returns and a reply is made.
    return onGuiThread([]() {
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        return QtJson::JsonObject();
    });
}

DelayedResponse *Player::drag_n_drop(QtJson::JsonObject command)
{
    // The register and the whole command go to the response object, which is returned in place of
    // a finished reply; nothing is looked up or checked here.
    return new DragNDropResponse(m_register, this, command);
}

DelayedResponse *Player::shortcut(QtJson::JsonObject command)
{
    return new ShortcutResponse(m_register, this, command);
}
