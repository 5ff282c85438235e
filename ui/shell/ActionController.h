#pragma once

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;

// The table of the program's global commands: fixed ids and groups, default names and shortcuts for
// 40 of the ids, and the QActions that widgets bind under (id, group) so that any part of the program
// can find and enable them without a pointer to their owner.
class ActionController
{
public:
    enum ActionId : int {
        Undo,
        Redo,
        Open,
        New,
        Quit,
        Delete,
        Cut,
        Copy,
        Paste,
        Lock,
        Unlock,
        Duplicate,
        Rename,
        ApplicationSettings,
        Save,
        SaveAs,
        Import,
        Export,
        ExportSettings,
        AddToExportList,
        Print,
        Close,
        Insert_Image,
        Insert_Text,
        HighlightWarnings,
        ShadowWarnings,
        GridThirds,
        GridCrosshair,
        ChannelAll,
        ChannelRed,
        ChannelGreen,
        ChannelBlue,
        ChannelAlpha,
        ChannelLuminance,
        SecondaryMonitor,
        Pan,
        ZoomFit,
        ZoomIn,
        ZoomOut,
        Zoom6_25,
        Zoom12_5,
        Zoom25,
        Zoom33_3,
        Zoom50,
        Zoom66_6,
        Zoom75,
        Zoom100,
        Zoom200,
        Zoom400,
        Zoom800,
        Zoom1600,
        Zoom3200,
        TrimCanvas,
        AddEffect,
        AddMask,
        ShowRenderTiming,
        ShowHistory,
        ShowLogs,
        ShowImageCache,
        ShowDiagnostics,
        RunBenchmark
    };

    enum ActionGroup : int { Global, Project, Layer, Content, Effect, Mask, Output };

    struct ActionInfo
    {
        QString name;
        QList<QKeySequence> shortcuts;
        bool hidden = false;
    };

    ActionController();

    void bindAction(int id, QAction *action, int group, bool replace = false);
    void rebindAction(int id, QAction *action, int group);
    void unbindAction(int id, int group);
    QAction *boundAction(int id, int group) const;

    void setActionEnabled(int id, bool enabled, int group);
    void setActionDisabled(int id, bool disabled, int group);
    void setGroupEnabled(int group, bool enabled);
    void setGroupDisabled(int group, bool disabled);

    QList<QKeySequence> shortcuts(int id) const;
    QMap<int, ActionInfo> definitions(bool includeHidden) const;

    static QString actionIdentifier(int id);
    static QString groupName(int group);

    // The application's controller. The application object installs the one it owns at start-up; code
    // that runs without one (tools, widget tests) gets an empty controller of its own.
    static std::shared_ptr<ActionController> shared();
    static void setShared(std::shared_ptr<ActionController> controller);

private:
    void define(int id, const QString &name, const QList<QKeySequence> &shortcuts, bool hidden = false);
    void setBoundEnabled(int id, bool enabled, int group);

    QMap<int, ActionInfo> m_definitions;
    // Guarded, so a binding whose action was destroyed reads as unbound instead of dangling.
    QMap<int, QMap<int, QPointer<QAction>>> m_bindings;
};
