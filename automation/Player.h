#pragma once

#include "automation/CustomFunction.h"
#include "automation/JsonClient.h"

#include <QPersistentModelIndex>
#include <QVariantMap>

#include <functional>

class DelayedResponse;
class ObjectRegister;
class QAbstractItemView;

// The command object of one automation connection: each public slot is a command that a client
// names in the "action" of a request. Commands run on a pool thread and do their widget work on
// the GUI thread; the clicks they simulate glide and pause on the pool thread.
class Player : public JsonClient
{
    Q_OBJECT

public:
    Player(QIODevice *socket, const CustomFunctionTable &functions, QObject *parent);
    ~Player() override;

signals:
    void emit_object_set_properties(QObject *object, const QVariantMap &props);
    void emit_model_item_action(const QString &action, QAbstractItemView *view, const QPersistentModelIndex &index);

public slots:
    QtJson::JsonObject list_actions(QtJson::JsonObject command);
    QtJson::JsonObject widget_by_path(QtJson::JsonObject command);
    QtJson::JsonObject widget_by_qaid(QtJson::JsonObject command);
    QtJson::JsonObject active_widget(QtJson::JsonObject command);
    QtJson::JsonObject object_properties(QtJson::JsonObject command);
    QtJson::JsonObject object_set_properties(QtJson::JsonObject command);
    QtJson::JsonObject widget_list(QtJson::JsonObject command);
    QtJson::JsonObject widget_click(QtJson::JsonObject command);
    QtJson::JsonObject widget_context_menu(QtJson::JsonObject command);
    QtJson::JsonObject widget_keyclick(QtJson::JsonObject command);
    QtJson::JsonObject widget_close(QtJson::JsonObject command);
    QtJson::JsonObject action_checked(QtJson::JsonObject command);
    QtJson::JsonObject action_click(QtJson::JsonObject command);
    QtJson::JsonObject menu_items(QtJson::JsonObject command);
    QtJson::JsonObject model_items(QtJson::JsonObject command);
    QtJson::JsonObject model_item_action(QtJson::JsonObject command);
    QtJson::JsonObject model_item_data(QtJson::JsonObject command);
    QtJson::JsonObject model_gitem_action(QtJson::JsonObject command);
    QtJson::JsonObject desktop_screenshot(QtJson::JsonObject command);
    QtJson::JsonObject tabbar_list(QtJson::JsonObject command);
    QtJson::JsonObject graphicsitems(QtJson::JsonObject command);
    QtJson::JsonObject gitem_properties(QtJson::JsonObject command);
    QtJson::JsonObject call_slot(QtJson::JsonObject command);
    QtJson::JsonObject widget_activate_focus(QtJson::JsonObject command);
    QtJson::JsonObject headerview_list(QtJson::JsonObject command);
    QtJson::JsonObject headerview_click(QtJson::JsonObject command);
    QtJson::JsonObject headerview_path_from_view(QtJson::JsonObject command);
    QtJson::JsonObject grab_graphics_view(QtJson::JsonObject command);
    QtJson::JsonObject custom_function(QtJson::JsonObject command);
    QtJson::JsonObject quit(QtJson::JsonObject command);
    DelayedResponse *drag_n_drop(QtJson::JsonObject command);
    DelayedResponse *shortcut(QtJson::JsonObject command);

private slots:
    void _object_set_properties(QObject *object, const QVariantMap &props);
    void _model_item_action(const QString &action, QAbstractItemView *view, const QPersistentModelIndex &index);

private:
    // Runs the body on the GUI thread and returns its reply; an error reply when the GUI thread
    // no longer takes calls because the connection is being torn down.
    static QtJson::JsonObject onGuiThread(const std::function<QtJson::JsonObject()> &body);
    bool stillRegistered(QObject *object) const;
    // On the GUI thread: locates the widget of class T (or any object) named by the command's "oid"
    // and returns body's reply for it, or the locating error.
    template <class T, class Body>
    QtJson::JsonObject onWidget(const QtJson::JsonObject &command, Body body);
    template <class Body>
    QtJson::JsonObject onObject(const QtJson::JsonObject &command, Body body);

    ObjectRegister *m_register;
    CustomFunctionTable m_functions;
};
