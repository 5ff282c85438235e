/*
 * Gives code outside the form direct access to the parts of the main window through public plain
 * pointers. Both methods take the window as an argument, and the record keeps no pointer to it.
 * The component types are only forward declared, which keeps their headers out of each file that
 * includes this one. A file that calls into such a component, or converts its pointer to QWidget,
 * has to include the full class header itself.
 */
#pragma once

class ActionButton;
class BatchControls;
class ContentControls;
class EffectControls;
class LayerList;
class TextControls;
class MaskControls;
class LayerTool;
class MetadataControls;
class OutputControls;
class TransformControls;
class Viewer;
class ActivityIndicator;
class LongPushButton;
class MenuButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QWidget;
class ProjectList;
class HomeSidebarContainer;
class SearchInput;

// The widget tree of the main window: pages, ribbon, canvas column, layer and tool columns and the
// export tab, with their object names, icons, texts and automation ids. The widgets belong to the
// window; this record only points at them. Panels made by other parts of the program are put into
// the containers named here by the window itself.
class MainWindowForm
{
public:
    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);

    // The initialisers make every pointer null in a fresh record, so an early read finds null and
    // not garbage. There is no destructor: dropping the record deletes no widget, and deleting a
    // widget does not reset its pointer here.
    QStackedWidget *pages = nullptr;
    QWidget *home = nullptr;
    QWidget *homeHeader = nullptr;
    QLabel *appLogo = nullptr;
    QPushButton *homeOptionsButton = nullptr;
    QPushButton *homeAboutButton = nullptr;
    QWidget *homeContent = nullptr;
    // Kept beside its container because a widget that is merely parented to the container would
    // not be placed by the layout.
    QHBoxLayout *homeContentLayout = nullptr;
    ProjectList *homeProjects = nullptr;
    HomeSidebarContainer *homeWeb = nullptr;

    QWidget *edit = nullptr;
    QWidget *ribbon = nullptr;
    QPushButton *homeScreenButton = nullptr;
    MenuButton *projectButton = nullptr;
    QWidget *viewerTools = nullptr;
    LongPushButton *undoButton = nullptr;
    LongPushButton *redoButton = nullptr;
    QPushButton *selectModeButton = nullptr;
    QPushButton *panModeButton = nullptr;
    MenuButton *viewButton = nullptr;
    // A plain push button, separate from zoomButton below, which is a MenuButton; the two pointers
    // are not interchangeable.
    QPushButton *zoomButton2 = nullptr;
    MenuButton *zoomButton = nullptr;
    QWidget *profilingInfo = nullptr;
    QLabel *displayTimeText = nullptr;
    QLabel *renderTimeText = nullptr;
    QLabel *renderMemoryUsedText = nullptr;
    QLabel *megapixelText = nullptr;
    ActivityIndicator *activityIndicator = nullptr;
    QWidget *outputActions = nullptr;
    ActionButton *printButton = nullptr;
    ActionButton *exportCanvasButton = nullptr;
    ActionButton *addToExportListButton = nullptr;
    QPushButton *tabToggleButton = nullptr;
    // The empty braces set all six entries to null; valid indexes are 0 to 5.
    QFrame *dividers[6] = {};

    QSplitter *canvasSplitter = nullptr;
    QWidget *viewerContainer = nullptr;
    QVBoxLayout *viewerLayout = nullptr;
    Viewer *viewer = nullptr;
    QWidget *tabContainer = nullptr;
    // A QStackedWidget has no tab bar of its own, so the page has to be switched from code.
    QStackedWidget *tabWidget = nullptr;
    QWidget *editTab = nullptr;
    QSplitter *controlsSplitter = nullptr;
    QWidget *layerWidget = nullptr;
    QVBoxLayout *layerLayout = nullptr;
    LayerTool *layerTool = nullptr;
    QWidget *layerButtons = nullptr;
    QPushButton *imageButton = nullptr;
    QPushButton *textButton = nullptr;
    QPushButton *solidButton = nullptr;
    QPushButton *adjustmentButton = nullptr;
    QWidget *layerSearchContainer = nullptr;
    SearchInput *layerSearch = nullptr;
    LayerList *layerListView = nullptr;
    QPushButton *canvasButton = nullptr;
    QWidget *toolWidget = nullptr;
    QScrollArea *toolsScroller = nullptr;
    // A plain QWidget despite its name; the scrolling view is toolsScroller. The export tab
    // repeats this pair with exportScroller and exportScrollArea.
    QWidget *toolsScrollArea = nullptr;
    QVBoxLayout *toolsLayout = nullptr;
    TransformControls *transformControlsWidget = nullptr;
    MaskControls *masksWidget = nullptr;
    EffectControls *effectsWidget = nullptr;
    TextControls *textControlsWidget = nullptr;
    ContentControls *contentWidget = nullptr;

    QWidget *exportTab = nullptr;
    QScrollArea *exportScroller = nullptr;
    QWidget *exportScrollArea = nullptr;
    QVBoxLayout *exportLayout = nullptr;
    OutputControls *outputWidget = nullptr;
    MetadataControls *metadataWidget = nullptr;
    BatchControls *batchWidget = nullptr;
    QWidget *exportControls = nullptr;
    QLabel *exportCountLabel = nullptr;
    QPushButton *exportStartButton = nullptr;
    QWidget *exportProgress = nullptr;
    QLabel *exportProgressLabel = nullptr;
    QProgressBar *exportProgressBar = nullptr;
    QPushButton *exportStopButton = nullptr;

    // A QButtonGroup is a QObject and not a widget: it groups buttons logically, draws nothing and
    // takes no place in a layout.
    QButtonGroup *hudMode = nullptr;
};
