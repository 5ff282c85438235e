/*
 * Keeps a central registry of the application's commands and of the QActions that currently stand
 * for them. The constructor fills a table of definitions, each with a display name, shortcuts and
 * a hidden flag, keyed by action id. Widgets then bind their own QAction under an id and a group,
 * and binding is the moment when the defined shortcuts are copied onto the action. Enabling and
 * disabling go through the same group and id lookup and pass over actions that have since been
 * destroyed. One shared instance is created on demand and can be replaced.
 */
#include "ui/shell/ActionController.h"

#include "app/Log.h"

#include <QAction>

namespace {

// The position in this list is the action id: 0 gives "Undo" and 5 gives "Delete". An entry added
// or moved here must move in the same way among the ids, or the later names shift.
const char *const actionControllerIdentifiers[] = {
    "Undo", "Redo", "Open", "New", "Quit", "Delete", "Cut", "Copy", "Paste", "Lock", "Unlock", "Duplicate", "Rename",
    "ApplicationSettings", "Save", "SaveAs", "Import", "Export", "ExportSettings", "AddToExportList", "Print",
    "Close", "Insert_Image", "Insert_Text", "HighlightWarnings", "ShadowWarnings", "GridThirds", "GridCrosshair",
    "ChannelAll", "ChannelRed", "ChannelGreen", "ChannelBlue", "ChannelAlpha", "ChannelLuminance",
    "SecondaryMonitor", "Pan", "ZoomFit", "ZoomIn", "ZoomOut", "Zoom6_25", "Zoom12_5", "Zoom25", "Zoom33_3",
    "Zoom50", "Zoom66_6", "Zoom75", "Zoom100", "Zoom200", "Zoom400", "Zoom800", "Zoom1600", "Zoom3200",
    "TrimCanvas", "AddEffect", "AddMask", "ShowRenderTiming", "ShowHistory", "ShowLogs", "ShowImageCache",
    "ShowDiagnostics", "RunBenchmark"};

// Indexed by group number in the same way, from 0 for "Global" to 6 for "Output".
const char *const actionControllerGroupNames[] = {"Global", "Project", "Layer", "Content", "Effect", "Mask",
                                                   "Output"};

// Returns a reference to the stored pointer, not a copy, so that shared() can fill it and
// setShared() can overwrite it.
std::shared_ptr<ActionController> &actionControllerSharedInstance()
{
    static std::shared_ptr<ActionController> instance;
    return instance;
}

QKeySequence actionControllerText(const char *text)
{
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::NativeText);
}

} // namespace

// Sets up definitions only; no QAction is touched until bindAction(). Some ids, such as
// Insert_Image and Zoom25, have an identifier but no definition here, so binding them leaves the
// action's shortcuts as they were.
ActionController::ActionController()
{
    LOG_INFO("ui_action-controller") << "ActionController()";

    define(Undo, QStringLiteral("Undo"), {QKeySequence(QKeySequence::Undo)});
    define(Redo, QStringLiteral("Redo"), {QKeySequence(QKeySequence::Redo)});
    define(Open, QStringLiteral("Open project"), {QKeySequence(QKeySequence::Open)});
    define(New, QStringLiteral("New project"), {QKeySequence(QKeySequence::New)});
    define(Quit, QStringLiteral("Quit"), {actionControllerText("Alt+F4")});
    define(Delete, QStringLiteral("Delete"), {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    define(Cut, QStringLiteral("Cut"), {QKeySequence(QKeySequence::Cut)});
    define(Copy, QStringLiteral("Copy"), {QKeySequence(QKeySequence::Copy)});
    define(Paste, QStringLiteral("Paste"), {QKeySequence(QKeySequence::Paste)});
    define(Lock, QStringLiteral("Lock"), {actionControllerText("Ctrl+L")});
    define(Unlock, QStringLiteral("Unlock"), {actionControllerText("Ctrl+Shift+L")});
    define(Duplicate, QStringLiteral("Duplicate"), {actionControllerText("Ctrl+J")});
    // Qt tells the keypad's Enter from the main Return key, so both are listed.
    define(Rename, QStringLiteral("Rename"),
           {QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_F2)});
    define(ApplicationSettings, QStringLiteral("Application settings"), {actionControllerText("Ctrl+,")});
    define(Save, QStringLiteral("Save project"), {QKeySequence(QKeySequence::Save)});
    define(SaveAs, QStringLiteral("Save as"), {actionControllerText("Ctrl+Alt+S")});
    define(Import, QStringLiteral("Import"), {actionControllerText("Ctrl+I")});
    define(Export, QStringLiteral("Export"), {actionControllerText("Ctrl+E")});
    define(ExportSettings, QStringLiteral("Export settings"), {actionControllerText("Ctrl+Shift+E")});
    define(Print, QStringLiteral("Print"), {QKeySequence(QKeySequence::Print)});
    // Where the platform's standard close key is Ctrl+W, this list holds that key twice and
    // define() keeps one.
    define(Close, QStringLiteral("Close project"), {QKeySequence(QKeySequence::Close), actionControllerText("Ctrl+W")});
    define(Insert_Text, QStringLiteral("Insert text"), {actionControllerText("Ctrl+T")});
    define(GridThirds, QStringLiteral("Grid"), {actionControllerText("Ctrl+G")});
    define(SecondaryMonitor, QStringLiteral("Secondary monitor"), {actionControllerText("Ctrl+M")});
    define(Pan, QStringLiteral("Pan"), {QKeySequence(Qt::Key_Space)});
    define(ZoomFit, QStringLiteral("Zoom to fit"), {actionControllerText("Ctrl+0")});
    // Ctrl++ is the desktop's zoom-in key; keypad plus reaches it too.
    define(ZoomIn, QStringLiteral("Zoom in"), {actionControllerText("Ctrl+="), actionControllerText("Ctrl++")});
    define(ZoomOut, QStringLiteral("Zoom out"), {actionControllerText("Ctrl+-")});
    define(Zoom100, QStringLiteral("Zoom to 100%"), {actionControllerText("Ctrl+1")});
    define(Zoom200, QStringLiteral("Zoom to 200%"), {actionControllerText("Ctrl+2")});
    define(Zoom400, QStringLiteral("Zoom to 400%"), {actionControllerText("Ctrl+4")});
    define(Zoom800, QStringLiteral("Zoom to 800%"), {actionControllerText("Ctrl+8")});
    define(AddEffect, QStringLiteral("Add effect"), {actionControllerText("Ctrl+/")});
    define(AddMask, QStringLiteral("Add mask"), {actionControllerText("Ctrl+\\")});
    // The trailing true marks the entry as hidden, which keeps it out of definitions(false). Its
    // shortcut is still applied on binding like any other.
    define(ShowRenderTiming, QStringLiteral("Show render timing"), {actionControllerText("Ctrl+Shift+G")}, true);
    define(ShowHistory, QStringLiteral("Show history"), {actionControllerText("Ctrl+Shift+H")}, true);
    define(ShowLogs, QStringLiteral("Show log info"), {actionControllerText("Ctrl+Shift+O")}, true);
    define(ShowImageCache, QStringLiteral("Show image cache"), {actionControllerText("Ctrl+Shift+I")}, true);
    define(ShowDiagnostics, QStringLiteral("Show diagnostics"), {actionControllerText("Ctrl+Shift+D")}, true);
    define(RunBenchmark, QStringLiteral("Run benchmark"), {actionControllerText("Ctrl+Shift+B")}, true);
}

// Defining an id again replaces its earlier entry. The order of the shortcuts is kept, which
// matters because QAction treats the first one as primary.
void ActionController::define(int id, const QString &name, const QList<QKeySequence> &shortcuts, bool hidden)
{
    // A platform's standard key can be one of the keys also named by hand; bound twice, the key
    // would be an ambiguous shortcut that does nothing.
    QList<QKeySequence> distinct;
    for (const QKeySequence &shortcut : shortcuts) {
        // A standard key with no binding on the current platform yields an empty sequence, which
        // is dropped here.
        if (!shortcut.isEmpty() && !distinct.contains(shortcut))
            distinct.append(shortcut);
    }
    m_definitions.insert(id, ActionInfo{name, distinct, hidden});
}

// A duplicate is logged but not refused: the new action takes the slot either way, and replace
// merely silences the message. The registry does not own the action.
void ActionController::bindAction(int id, QAction *action, int group, bool replace)
{
    // Indexing creates an empty table the first time a group is used, so groups need no
    // registration.
    QMap<int, QPointer<QAction>> &table = m_bindings[group];
    // An entry whose action was destroyed still counts as present, since only its pointer has
    // become null. Binding that id again without unbindAction() or replace is therefore reported
    // as a duplicate.
    if (table.contains(id) && !replace) {
        LOG_CRITICAL_ALWAYS("ui_action-controller")
            << "Tried to bound duplicate action" << actionIdentifier(id) << "to panel" << groupName(group);
    }
    table.insert(id, action);
    const auto definition = m_definitions.constFind(id);
    if (definition != m_definitions.constEnd() && action)
        action->setShortcuts(definition->shortcuts);
}

void ActionController::rebindAction(int id, QAction *action, int group)
{
    bindAction(id, action, group, true);
}

// Forgets the entry but leaves the action itself alone, including its shortcuts and enabled state.
// An unknown group or id is ignored.
void ActionController::unbindAction(int id, int group)
{
    const auto table = m_bindings.find(group);
    if (table != m_bindings.end())
        table->remove(id);
}

// Returns null in three cases: the group has no table, the id is not bound in it, or the bound
// action has been destroyed.
QAction *ActionController::boundAction(int id, int group) const
{
    const auto table = m_bindings.constFind(group);
    if (table == m_bindings.constEnd())
        return nullptr;
    return table->value(id).data();
}

// Does nothing when no live action is bound. The requested state is not remembered, so an action
// bound later keeps its own.
void ActionController::setBoundEnabled(int id, bool enabled, int group)
{
    if (QAction *action = boundAction(id, group))
        action->setEnabled(enabled);
}

void ActionController::setActionEnabled(int id, bool enabled, int group)
{
    LOG_INFO("ui_action-controller") << "ActionController::setActionEnabled()" << actionIdentifier(id) << enabled;
    setBoundEnabled(id, enabled, group);
}

void ActionController::setActionDisabled(int id, bool disabled, int group)
{
    LOG_INFO("ui_action-controller") << "ActionController::setActionDisabled()" << actionIdentifier(id) << disabled;
    setBoundEnabled(id, !disabled, group);
}

// Acts on the actions bound at the time of the call and overrides what setActionEnabled() set for
// them one by one. Actions bound to the group afterwards are not affected.
void ActionController::setGroupEnabled(int group, bool enabled)
{
    LOG_INFO("ui_action-controller") << "ActionController::setGroupEnabled()" << groupName(group) << enabled;
    const auto table = m_bindings.constFind(group);
    if (table == m_bindings.constEnd())
        return;
    for (const QPointer<QAction> &action : *table) {
        // Entries outlive their actions, so a null pointer is normal here.
        if (action)
            action->setEnabled(enabled);
    }
}

void ActionController::setGroupDisabled(int group, bool disabled)
{
    LOG_INFO("ui_action-controller") << "ActionController::setGroupDisabled()" << groupName(group) << disabled;
    const auto table = m_bindings.constFind(group);
    if (table == m_bindings.constEnd())
        return;
    for (const QPointer<QAction> &action : *table) {
        if (action)
            action->setEnabled(!disabled);
    }
}

// An id without a definition gives an empty list, because value() falls back to a default
// ActionInfo.
QList<QKeySequence> ActionController::shortcuts(int id) const
{
    return m_definitions.value(id).shortcuts;
}

// The result is a copy ordered by ascending id, so changing it does not alter the registry.
QMap<int, ActionController::ActionInfo> ActionController::definitions(bool includeHidden) const
{
    if (includeHidden)
        return m_definitions;
    QMap<int, ActionInfo> visible;
    for (auto it = m_definitions.constBegin(); it != m_definitions.constEnd(); ++it) {
        if (!it->hidden)
            visible.insert(it.key(), it.value());
    }
    return visible;
}

// An id outside the list gives an empty string, so a log line with a bad id shows a blank name
// instead of reading past the array.
QString ActionController::actionIdentifier(int id)
{
    // Taken from the array itself, so the bound follows when entries are added.
    constexpr int count = int(sizeof(actionControllerIdentifiers) / sizeof(actionControllerIdentifiers[0]));
    if (id < 0 || id >= count)
        return QString();
    return QString::fromLatin1(actionControllerIdentifiers[id]);
}

QString ActionController::groupName(int group)
{
    constexpr int count = int(sizeof(actionControllerGroupNames) / sizeof(actionControllerGroupNames[0]));
    if (group < 0 || group >= count)
        return QString();
    return QString::fromLatin1(actionControllerGroupNames[group]);
}

// Builds the controller on the first call unless setShared() has already supplied one.
std::shared_ptr<ActionController> ActionController::shared()
{
    std::shared_ptr<ActionController> &instance = actionControllerSharedInstance();
    if (!instance)
        instance = std::make_shared<ActionController>();
    return instance;
}

// Code still holding the previous pointer keeps that controller alive, with its own bindings.
// Passing null makes the next shared() call create a fresh controller with nothing bound.
void ActionController::setShared(std::shared_ptr<ActionController> controller)
{
    actionControllerSharedInstance() = std::move(controller);
}
