#pragma once

#include "project/AssetItem.h"
#include "project/ProjectTemplate.h"
#include "render/BenchmarkResult.h"
#include "render/RenderResult.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QUuid>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class ActionController;
class ActivityTracker;
class Benchmark;
class HistoryWindow;
class QDialog;
class BatchInterruptDialog;
class PreviewWindow;
class MainWindowForm;
class MessageBar;
class ProgressBox;
class QMenu;
class ProjectThumbnailer;
class RenderEngine;

namespace App {
class Application;
}

namespace Project {
class ImageLayer;
class Layer;
class Project;
namespace Export {
class Batcher;
class Exporter;
}
}

// The program's one top-level window: a home page and an edit page. It owns the render engine,
// hands the application's current project to the canvas, the panels and the engine, and carries
// out the project's life on screen (new, open, open an image, save, close) and the adding of
// layers. GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // True when the project was closed; false when the user kept it, an export or batch runs, or
    // another close is under way.
    bool closeProject(bool askToSave);
    // Whether the project or the window is closing. What a close shows (the unsaved-changes question,
    // a save dialog, a print's settings) runs the event loop: every new, open and close asks here, and
    // one that reaches the window from there (a file opened from outside, an automation client) is
    // refused, so the close ends on the project it asked about.
    bool closeUnderWay() const { return m_closing; }
    // True when the project was written; false when the save dialog was cancelled or writing failed.
    bool saveProject(bool saveAs);
    void setProject(Project::Project *project);
    void applyViewState(Project::Project *project, const QVariantMap &viewState);
    void restoreWindowState();
    void saveWindowState();
    void reportImportFailure(const QString &error, const QString &filename);

    MessageBar *messageBar() const { return m_messageBar; }
    RenderEngine *renderEngine() const { return m_renderEngine; }

public slots:
    void newProject(const Project::ProjectTemplatePtr &projectTemplate);
    void newProject();
    bool openProject(const QString &fileName);
    void closeAndOpenProject(const QString &filename);
    bool openImage(const QString &fileName);
    void showOpenProjectDialog();
    int showCloseProjectDialog();

    void importSelectedImageFiles(const QStringList &fileList);
    void addImageLayer();
    void addSolidLayer();
    void addTextLayer(const QString &text);
    void addTextLayer();
    void addAdjustmentLayer();
    void dropImage(const QString &filename);
    void dropUrls(const QList<QUrl> &urls);
    void showOpenImageDialog(const QString &directory);
    void showOpenImageDialog();
    void showImportingDialog(const QString &filename, qlonglong filesize, const QString &type);
    void hideImportingDialog();
    void assetImportMultiple(int count);
    void assetImportStarted(Project::AssetId assetId, const QString &filename, qlonglong filesize, const QString &type);
    void assetImportCompleted(Project::AssetId assetId);
    void assetImportAlreadyLoaded(Project::AssetId assetId);
    void assetImportFailed(Project::AssetId assetId);
    void showRelinkDialog(const QList<Project::AssetItemPtr> &assets);
    void showMissingFontsDialog(const QList<QPair<QString, QString>> &layersAndFonts);

    void showUndoMenu();
    void showRedoMenu();
    bool canPaste();
    void handleDelete();
    void handleCut();
    void handleCopy();
    void handlePaste();
    void handleDuplicate();
    void addBatchItem();

    void exportCanvasWithPath(const QString &filePath);
    void exportCanvas();
    bool renderInProgress();
    void showCanvasSizeWarning(int requiredWidth, int requiredHeight);
    int showMemoryRequirementsWarning();

    void updateLayerControls();
    void panModeToggled(bool isToggled);
    void zoomTo(float zoomFactor);
    void zoomIn();
    void zoomOut();
    void zoomToFit(bool zoomToFit);
    void showExportSettings();
    void showAboutDialog();
    void showCanvasSettings();
    void showDiagnosticsDialog();
    void showLogDialog();
    void showOptions();
    void optionsChanged();
    void showPreviewWindow();
    void hidePreviewWindow();

    void updateLayout();
    void showHomeScreen();
    void showEditScreen();
    void updateLogo();
    void handleApplicationStateChange(Qt::ApplicationState state);

    void runBenchmark();
    void runBenchmarkCase(int repeatEach, const QStringList &testCases);
    void runSingleBenchmark(const QStringList &testCase, int index, const QList<BenchmarkTestResult> &resultList);

    void showEditTab();
    void showBatchTab();
    void updateBatchOutputs();
    void updateBatchCount();
    void batchStarted(int jobCount);
    void batchJobDone(int jobNo, int jobCount);
    int showBatchInterruptDialog();
    void batchCancelled();
    void batchCompleted();
    void startBatch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Copy, cut, delete and duplicate act on the active masks, effects or output panel, else on the layer list.
    template <typename PanelAction, typename LayerAction>
    void actOnActiveItems(PanelAction onPanel, LayerAction onLayers);
    // Binds the action to the controller's id, shows its shortcut in menus and lets the window take it.
    template <typename Handler>
    QAction *addShortcutAction(QAction *action, int id, int group, Handler handler);
    // Adds the layer made for the current project above the selection; the pressed button lets go of focus.
    template <typename MakeLayer>
    void addLayerAtSelection(const QString &logEntry, QWidget *button, MakeLayer makeLayer);
    // The layer of the picture, read whole off the window's thread first (PictureImport) while the window
    // goes on answering; null, after telling the user why, when the file does not make an image whole, and
    // without a word when the project went meanwhile.
    Project::ImageLayer *importedImageLayer(Project::Project *project, const QString &filename);
    // The picture's layer added to the project at the index (-1: above the selection as it is then), as one
    // step, once read whole.
    void importImageLayer(Project::Project *project, const QString &filename, int index);
    // Whether a single export or print render, or a batch, is running: until every file is written.
    bool outputRunning() const;
    // While an export or a batch runs, tells the user to wait before the next step: whether it did.
    bool refuseWhileOutputRuns(const QString &nextStep);
    // refuseWhileOutputRuns before the project closes, once the holds an automation client put on outputs,
    // which would keep one running for as long as the client likes, have ended and the output results
    // they kept back have landed.
    bool outputKeepsProjectOpen();
    // Asks about the unsaved changes of the project; true when it may go (saved, or its changes dropped).
    bool userLetsUnsavedProjectGo(Project::Project *project);
    // Saves the project, the current one when asked; false when it has gone, also while the save dialog was up.
    bool saveProject(const QPointer<Project::Project> &project, bool saveAs);
    // While a close is under way, logs the step refused and tells the user to wait before it: whether it did.
    bool refuseWhileClosing(const QString &nextStep);
    void setFocusChain(bool editPage);
    void setPanelsProject(Project::Project *project);
    // The busy spinner turns while a screen render, an export, a print's render or a batch runs.
    void updateActivityIndicator();
    // Tells the user that the output was not made, and why.
    void failOutputRender(const RenderResultPtr &result, const QString &title, const QString &outcome);
    void closeBatchInterruptDialog();
    // Every undo and redo goes through here: refused while another step or the canvas size
    // question is under way, so no command is carried out again inside its own question.
    template <typename Step>
    void stepHistory(Step step);
    // The buttons that ask before leaving the page while a batch runs.
    QList<QWidget *> batchGuardedButtons() const;

    void createMenus();
    void finishBenchmarkCase(Benchmark *benchmark, int index, const QStringList &testCase);
    void continueBenchmark(Benchmark *benchmark, int index, const QStringList &testCase,
                           const QList<BenchmarkTestResult> &results);
    void startBenchmarkProject();
    void queueWindowDialog(const QString &key, QDialog *dialog);
    void createProjectMenu();
    void createViewMenu();
    void createZoomMenu();
    void startPrint();
    void showHistoryMenu(bool undo);
    void handleExportRenderResult(const RenderResultPtr &result);
    void handlePrintRenderResult(const RenderResultPtr &result);
    void setOutputActionsEnabled(bool enabled);
    void endBatch();
    void setBatchLockedActionsEnabled(bool enabled);
    void setEditFilterInstalled(bool installed);
    // The canvas tool buttons light the project's viewer mode (0 pan, 1 select), without choosing it again.
    void showViewerMode(int mode);
    // Hands the keys to the list of layers once the selected layer's controls holding them are gone.
    void keepKeysOnTheLayers(QWidget *keys);
    // Every tool panel but the one given lets go of its selection.
    void deactivateToolPanels(QWidget *except = nullptr);
    QList<QWidget *> toolPanels() const;
    bool inToolPanel(const QWidget *widget) const;
    bool textEditorOpen() const;
    void setZoomMenuEnabled(bool enabled);
    void activatePanel(bool deleteEnabled, bool copyEnabled);
    void refreshDpi();
    void showScreenRenderResult(const RenderResultPtr &result);
    void namePlaceholders(const RenderResult &result);
    void updateOutputActions();
    void showZoomToFit(bool shouldZoomToFit);
    void updateZoomDisplay(float zoomLevel);
    void closeImportingDialog();
    void openImportingDialog(const QString &title, const QString &message, int maximum);
    void addLayer(Project::Layer *layer, int index);
    QStringList focusChainNames(bool editPage) const;
    Project::Project *currentProject() const;

    MainWindowForm *m_form;
    QList<QWidget *> m_focusChain;
    App::Application *m_application;
    RenderEngine *m_renderEngine = nullptr;
    // Stands in as the engine's project until the first one is set; deleted with the window.
    Project::Project *m_initialProject = nullptr;
    Project::Export::Batcher *m_batcher = nullptr;
    Project::Export::Exporter *m_exporter = nullptr;
    std::shared_ptr<ActionController> m_actionController;
    MessageBar *m_messageBar = nullptr;
    HistoryWindow *m_historyWindow = nullptr;

    QPointer<ProgressBox> m_importingDialog;
    int m_importExpected = 0;
    int m_importStarted = 0;
    int m_importFinished = 0;

    ActivityTracker *m_activity = nullptr;
    bool m_opening = false;
    // From the start to the end of a close of the project or the window.
    bool m_closing = false;
    ProjectThumbnailer *m_thumbnailer = nullptr;
    bool m_historyBusy = false;
    bool m_historyStepRunning = false;
    QElapsedTimer m_renderTimer;

    // The single export asked for, with what it writes as it was when asked.
    struct PendingExport;
    std::unique_ptr<PendingExport> m_pendingExport;
    QUuid m_pendingPrintId;
    QFuture<QList<QString>> m_exportTask;
    QElapsedTimer m_batchTimer;
    int m_savedViewerMode = 1;
    QList<QMetaObject::Connection> m_batchCountConnections;
    PreviewWindow *m_previewWindow = nullptr;
    QPointer<BatchInterruptDialog> m_batchInterruptDialog;

    QMenu *m_projectMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_zoomMenu = nullptr;
    QList<Project::ProjectTemplatePtr> m_canvasTemplates;
    int m_lastScreenNumber = -1;
    // Space is held over the edit tab, and the canvas pans until it comes up.
    bool m_spacePanning = false;

    // Connections the window made to senders that outlive projects; only these are removed when
    // the next project is set, so the engine's own connections stay.
    QList<QMetaObject::Connection> m_projectConnections;
};
