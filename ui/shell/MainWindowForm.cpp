/*
 * Builds the main window's widget tree in code: a stack of a home page and an edit page, the
 * latter a ribbon above a splitter of canvas and side columns. Small helpers make the widgets and
 * layouts with their object names and shared looks. setupUi nests them, stores the ones needed
 * later in the form's members and puts the stack into the window. Texts, tooltips and marker
 * properties come last, in a pass that can be repeated and that uses the members unchecked, so
 * setupUi must have created them first. The window ends up owning the widgets, and the form's
 * pointers are good only while it lives.
 */
#include "ui/shell/MainWindowForm.h"

#include "ui/canvas/Viewer.h"
#include "ui/export/BatchControls.h"
#include "ui/export/MetadataControls.h"
#include "ui/export/OutputControls.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/EffectControls.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/TextControls.h"
#include "ui/panels/LayerTool.h"
#include "ui/panels/MaskControls.h"
#include "ui/panels/TransformControls.h"
#include "ui/shell/HomeSidebarContainer.h"
#include "ui/shell/ProjectList.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/ActivityIndicator.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/LongPushButton.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/SearchInput.h"
#include "ui/widgets/SidePanelColumn.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Qt's own default limit for a widget's size, (1 << 24) - 1. Set as a maximum height, it leaves
// the height free.
constexpr int formMaximumExtent = 16777215;

// Passing the owner to the constructor installs the layout on it at once, so an owner can go
// through here only once, and widgets added to the layout become the owner's children. The margins
// are in Qt's order: 10, 0, 10, 5 on the search row means 10 at the sides, nothing above and 5
// below.
template <typename Layout>
Layout *formLayout(QWidget *owner, const char *name, int spacing, int left, int top, int right, int bottom)
{
    auto *layout = new Layout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

// The parent may be null: the pages and the scrolled columns are made that way and get their owner
// when a stack or a scroll area takes them. The object name is what findChild, #name selectors in
// style sheets and connectSlotsByName look up, so renaming one can break code far from here.
template <typename Widget>
Widget *formWidget(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Pins the width by making minimum and maximum equal, and leaves the height to the layout. Both
// calls set width and height together, so a height limit set earlier is lost; set heights after
// this call.
void formFixWidth(QWidget *widget, int width)
{
    widget->setMinimumSize(width, 0);
    widget->setMaximumSize(width, formMaximumExtent);
}

// The caller keeps the line in the dividers array, through which retranslateUi later gives it its
// type property.
QFrame *formDivider(QWidget *parent, const char *name)
{
    auto *line = formWidget<QFrame>(parent, name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// One picture of an icon and the case it is drawn for. The file name is relative to the icon
// folder in the resources; On and Off stand for a checked and an unchecked button.
struct FormIconFile
{
    const char *file;
    QIcon::Mode mode;
    QIcon::State state;
};

// Gathers the pictures in one QIcon, from which the button picks by its own state. Where a case
// has no picture, Qt takes a near one: undo has On pictures only and, not being made checkable,
// asks for Off, yet it shows undo-normal.png, and undo-disabled.png while it is disabled.
void formSetIcon(QAbstractButton *button, std::initializer_list<FormIconFile> files, int size)
{
    QIcon icon;
    for (const FormIconFile &file : files)
        icon.addFile(QStringLiteral(":/images/icon/") + QLatin1String(file.file), QSize(), file.mode, file.state);
    button->setIcon(icon);
    // This is an upper bound: a larger picture is scaled down to it, a smaller one is not scaled
    // up.
    button->setIconSize(QSize(size, size));
}

// A flat ribbon button 28 pixels wide.
template <typename Button>
Button *formRibbonButton(QWidget *parent, const char *name)
{
    auto *button = formWidget<Button>(parent, name);
    formFixWidth(button, 28);
    // Outside a dialog a push button does not react to Enter by default; with this set, Enter
    // presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    button->setFlat(true);
    return button;
}

QScrollArea *formScroller(QWidget *parent, const char *name)
{
    auto *scroller = formWidget<QScrollArea>(parent, name);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFrameShadow(QFrame::Plain);
    scroller->setLineWidth(0);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is resized with the viewport instead of keeping its own size. As the horizontal
    // bar is off, content whose minimum width exceeds the viewport is cut at the side, so keep
    // that minimum below the column's.
    scroller->setWidgetResizable(true);
    return scroller;
}

// Looks the text up with the translators installed at the moment of the call, which is why a
// change of language needs a new retranslateUi. The context has to match the one in the
// translation files; when nothing is found, Qt returns the text as given.
QString formText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

// Meant to run once for a form: a second call would build a second tree and point the members at
// it. The order of the addWidget calls is the order on screen and also decides the page indexes,
// so moving a block moves its widgets.
void MainWindowForm::setupUi(QMainWindow *window)
{
    // A name the caller has already given stays, so selectors and lookups that use it go on
    // working.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1446, 844);
    window->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    window->setMinimumSize(1200, 800);

    pages = formWidget<QStackedWidget>(window, "pages");

    // Home page.
    home = formWidget<QWidget>(nullptr, "home");
    auto *homeLayout = formLayout<QVBoxLayout>(home, "verticalLayout_10", 0, 0, 0, 0, 0);
    homeHeader = formWidget<QWidget>(home, "homeHeader");
    // Fixed keeps the header at its hinted height, at least the 64 set next, so spare height on
    // the page goes to homeContent.
    homeHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    homeHeader->setMinimumSize(0, 64);
    auto *headerLayout = formLayout<QHBoxLayout>(homeHeader, "horizontalLayout_8", 5, 10, 0, 10, 0);
    auto *logoContainer = formWidget<QWidget>(homeHeader, "appLogoContainer");
    auto *logoLayout = formLayout<QHBoxLayout>(logoContainer, "horizontalLayout_12", 0, 0, 0, 10, 0);
    appLogo = formWidget<QLabel>(logoContainer, "appLogo");
    // The picture is made for the pixel ratio the window has now. It does not follow a move to a
    // screen with another ratio; the label then needs a new pixmap.
    appLogo->setPixmap(highDpiPixmap(QStringLiteral(":/logo.png"), window->devicePixelRatioF()));
    logoLayout->addWidget(appLogo);
    // The stretching space sits inside the logo's container, which makes the container itself grow
    // and pushes the two buttons to the right edge of the header.
    logoLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(logoContainer);
    homeOptionsButton = formWidget<QPushButton>(homeHeader, "homeOptionsButton");
    homeOptionsButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    homeOptionsButton->setAutoDefault(true);
    headerLayout->addWidget(homeOptionsButton);
    homeAboutButton = formWidget<QPushButton>(homeHeader, "homeAboutButton");
    homeAboutButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    homeAboutButton->setAutoDefault(true);
    headerLayout->addWidget(homeAboutButton);
    homeLayout->addWidget(homeHeader);
    homeContent = formWidget<QWidget>(home, "homeContent");
    homeContentLayout = formLayout<QHBoxLayout>(homeContent, "horizontalLayout_6", 0, 0, 0, 0, 0);
    homeProjects = formWidget<ProjectList>(homeContent, "homeProjects");
    // The project list asks for the spare width, while the sidebar beside it is only promised its
    // minimum of 280.
    homeProjects->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    homeContentLayout->addWidget(homeProjects);
    homeWeb = formWidget<HomeSidebarContainer>(homeContent, "homeWeb");
    homeWeb->setMinimumSize(280, 0);
    homeContentLayout->addWidget(homeWeb);
    homeLayout->addWidget(homeContent);
    // The stack becomes the owner of home, which had no parent so far. Added first, it has index 0
    // and the edit page gets 1.
    pages->addWidget(home);

    // Edit page: the ribbon.
    edit = formWidget<QWidget>(nullptr, "edit");
    auto *editLayout = formLayout<QVBoxLayout>(edit, "verticalLayout", 0, 0, 0, 0, 0);
    ribbon = formWidget<QWidget>(edit, "ribbon");
    ribbon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *ribbonLayout = formLayout<QHBoxLayout>(ribbon, "horizontalLayout", 5, 0, 0, 5, 0);
    homeScreenButton = formWidget<QPushButton>(ribbon, "homeScreenButton");
    homeScreenButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    formFixWidth(homeScreenButton, 30);
    formSetIcon(homeScreenButton, {{"home-normal.png", QIcon::Normal, QIcon::On}}, 16);
    homeScreenButton->setAutoDefault(true);
    homeScreenButton->setFlat(true);
    ribbonLayout->addWidget(homeScreenButton);
    projectButton = formWidget<MenuButton>(ribbon, "projectButton");
    projectButton->setAutoDefault(true);
    ribbonLayout->addWidget(projectButton);

    // The tools share one parent, so hiding or disabling that parent acts on the whole group
    // without touching the state of the single buttons.
    viewerTools = formWidget<QWidget>(ribbon, "viewerTools");
    viewerTools->setMinimumSize(0, 0);
    auto *toolsRowLayout = formLayout<QHBoxLayout>(viewerTools, "horizontalLayout_15", 5, 0, 0, 0, 0);
    // Entries 0 to 3 are in this group, 4 and 5 among the output actions. retranslateUi walks the
    // whole array and uses each entry unchecked, so a larger array needs a divider made for each
    // new place.
    dividers[0] = formDivider(viewerTools, "divider_2");
    toolsRowLayout->addWidget(dividers[0]);
    undoButton = formRibbonButton<LongPushButton>(viewerTools, "undoButton");
    // Redo, print, export and add to list start disabled too, and nothing in the form enables
    // them; that is left to the window.
    undoButton->setEnabled(false);
    undoButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    formSetIcon(undoButton, {{"undo-normal.png", QIcon::Normal, QIcon::On}, {"undo-disabled.png", QIcon::Disabled, QIcon::On}}, 12);
    toolsRowLayout->addWidget(undoButton);
    redoButton = formRibbonButton<LongPushButton>(viewerTools, "redoButton");
    redoButton->setEnabled(false);
    redoButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    formSetIcon(redoButton, {{"redo-normal.png", QIcon::Normal, QIcon::On}, {"redo-disabled.png", QIcon::Disabled, QIcon::On}}, 12);
    toolsRowLayout->addWidget(redoButton);
    dividers[1] = formDivider(viewerTools, "divider_3");
    toolsRowLayout->addWidget(dividers[1]);
    selectModeButton = formRibbonButton<QPushButton>(viewerTools, "selectModeButton");
    // Here the check state chooses the picture: Off gives the normal one, On the active one. The
    // button shows the current mode by its checked state alone, with no icon swapped in code.
    formSetIcon(selectModeButton, {{"hud-select-normal.png", QIcon::Normal, QIcon::Off},
                                   {"hud-select-active.png", QIcon::Normal, QIcon::On},
                                   {"hud-select-disabled.png", QIcon::Disabled, QIcon::Off}}, 16);
    selectModeButton->setCheckable(true);
    // Select is the mode at the start, which agrees with the initial 1 of m_savedViewerMode in
    // MainWindow. The two have to be changed together.
    selectModeButton->setChecked(true);
    toolsRowLayout->addWidget(selectModeButton);
    panModeButton = formRibbonButton<QPushButton>(viewerTools, "panModeButton");
    formSetIcon(panModeButton, {{"hud-move-normal.png", QIcon::Normal, QIcon::Off},
                                {"hud-move-active.png", QIcon::Normal, QIcon::On},
                                {"hud-move-disabled.png", QIcon::Disabled, QIcon::Off}}, 16);
    panModeButton->setCheckable(true);
    toolsRowLayout->addWidget(panModeButton);
    dividers[2] = formDivider(viewerTools, "divider_6");
    toolsRowLayout->addWidget(dividers[2]);
    viewButton = formWidget<MenuButton>(viewerTools, "viewButton");
    viewButton->setStyleSheet(QStringLiteral("padding: 0 5px"));
    viewButton->setCheckable(true);
    viewButton->setAutoDefault(true);
    viewButton->setFlat(true);
    toolsRowLayout->addWidget(viewButton);
    auto *zoomRow = formWidget<QWidget>(viewerTools, "horizontalWidget");
    zoomRow->setMinimumSize(0, 0);
    auto *zoomLayout = formLayout<QHBoxLayout>(zoomRow, "horizontalLayout_3", 0, 0, 0, 0, 0);
    zoomButton2 = formWidget<QPushButton>(zoomRow, "zoomButton2");
    formSetIcon(zoomButton2, {{"hud-zoom.png", QIcon::Normal, QIcon::Off}, {"hud-zoom-disabled.png", QIcon::Disabled, QIcon::Off}}, 16);
    zoomButton2->setFlat(true);
    zoomLayout->addWidget(zoomButton2);
    zoomButton = formWidget<MenuButton>(zoomRow, "zoomButton");
    zoomButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    zoomButton->setStyleSheet(QStringLiteral("padding: 0 5px"));
    zoomButton->setAutoDefault(true);
    zoomButton->setFlat(true);
    zoomLayout->addWidget(zoomButton);
    toolsRowLayout->addWidget(zoomRow);
    dividers[3] = formDivider(viewerTools, "divider_4");
    toolsRowLayout->addWidget(dividers[3]);
    ribbonLayout->addWidget(viewerTools);
    // This space and the one after the activity indicator both expand and share the free width of
    // the ribbon, so the render figures and the spinner float between the tools on the left and
    // the output actions on the right.
    ribbonLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    profilingInfo = formWidget<QWidget>(ribbon, "profilingInfo");
    auto *profilingLayout = formLayout<QHBoxLayout>(profilingInfo, "horizontalLayout_13", 6, 10, 0, 10, 0);
    displayTimeText = formWidget<QLabel>(profilingInfo, "displayTimeText");
    renderTimeText = formWidget<QLabel>(profilingInfo, "renderTimeText");
    renderMemoryUsedText = formWidget<QLabel>(profilingInfo, "renderMemoryUsedText");
    megapixelText = formWidget<QLabel>(profilingInfo, "megapixelText");
    // The minimum keeps these three from shrinking to nothing, so the row does not close up
    // completely around a label with no figure.
    for (QLabel *label : {displayTimeText, renderTimeText, renderMemoryUsedText})
        label->setMinimumSize(8, 0);
    for (QLabel *label : {displayTimeText, renderTimeText, renderMemoryUsedText, megapixelText})
        profilingLayout->addWidget(label);
    ribbonLayout->addWidget(profilingInfo);
    activityIndicator = formWidget<ActivityIndicator>(ribbon, "activityIndicator");
    ribbonLayout->addWidget(activityIndicator);
    ribbonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    outputActions = formWidget<QWidget>(ribbon, "outputActions");
    auto *outputLayout = formLayout<QHBoxLayout>(outputActions, "horizontalLayout_10", 5, 0, 0, 0, 0);
    dividers[4] = formDivider(outputActions, "line_2");
    outputLayout->addWidget(dividers[4]);
    printButton = formRibbonButton<ActionButton>(outputActions, "printButton");
    printButton->setEnabled(false);
    formSetIcon(printButton, {{"print-canvas-normal.png", QIcon::Normal, QIcon::On},
                              {"print-canvas-disabled.png", QIcon::Disabled, QIcon::On}}, 14);
    outputLayout->addWidget(printButton);
    exportCanvasButton = formRibbonButton<ActionButton>(outputActions, "exportCanvasButton");
    exportCanvasButton->setEnabled(false);
    exportCanvasButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    formSetIcon(exportCanvasButton, {{"export-canvas-normal.png", QIcon::Normal, QIcon::On},
                                     {"export-canvas-disabled.png", QIcon::Disabled, QIcon::On}}, 14);
    outputLayout->addWidget(exportCanvasButton);
    addToExportListButton = formRibbonButton<ActionButton>(outputActions, "addToExportListButton");
    addToExportListButton->setEnabled(false);
    formSetIcon(addToExportListButton, {{"add-export-normal.png", QIcon::Normal, QIcon::On},
                                        {"add-export-disabled.png", QIcon::Disabled, QIcon::On}}, 14);
    outputLayout->addWidget(addToExportListButton);
    tabToggleButton = formWidget<QPushButton>(outputActions, "tabToggleButton");
    formFixWidth(tabToggleButton, 28);
    // The button is checkable but has On pictures only, so checked and unchecked show the same
    // icon; the difference has to come from its styling.
    formSetIcon(tabToggleButton, {{"batch-normal.png", QIcon::Normal, QIcon::On}, {"batch-disabled.png", QIcon::Disabled, QIcon::On}}, 14);
    tabToggleButton->setCheckable(true);
    outputLayout->addWidget(tabToggleButton);
    dividers[5] = formDivider(outputActions, "line");
    outputLayout->addWidget(dividers[5]);
    ribbonLayout->addWidget(outputActions);
    editLayout->addWidget(ribbon);

    // Edit page: canvas column and side columns.
    canvasSplitter = formWidget<QSplitter>(edit, "canvasSplitter");
    canvasSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvasSplitter->setOrientation(Qt::Horizontal);
    canvasSplitter->setHandleWidth(1);
    // Dragging a handle stops at a child's minimum width instead of folding the child away. These
    // minimums must fit the window's 1200: the edit tab needs 220 + 330 and a handle of 1, so 551,
    // and with the canvas's 600 and another handle of 1 that makes 1152.
    canvasSplitter->setChildrenCollapsible(false);
    viewerContainer = formWidget<QWidget>(canvasSplitter, "viewerContainer");
    QSizePolicy viewerPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The tab container keeps a stretch of 0, so the canvas takes the change when the window is
    // resized: 100 pixels more width are 100 more for the canvas, and the side columns stay as the
    // user left them.
    viewerPolicy.setHorizontalStretch(1);
    viewerContainer->setSizePolicy(viewerPolicy);
    viewerContainer->setMinimumSize(600, 0);
    viewerLayout = formLayout<QVBoxLayout>(viewerContainer, "verticalLayout_8", 0, 0, 0, 0, 0);
    viewer = formWidget<Viewer>(viewerContainer, "viewer");
    viewerLayout->addWidget(viewer);
    canvasSplitter->addWidget(viewerContainer);

    tabContainer = formWidget<QWidget>(canvasSplitter, "tabContainer");
    tabContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *tabLayout = formLayout<QVBoxLayout>(tabContainer, "verticalLayout_2", 0, 0, 0, 0, 0);
    tabWidget = formWidget<QStackedWidget>(tabContainer, "tabWidget");
    tabWidget->setLineWidth(0);

    editTab = formWidget<QWidget>(nullptr, "editTab");
    auto *editTabLayout = formLayout<QVBoxLayout>(editTab, "verticalLayout_5", 6, 0, 0, 0, 0);
    controlsSplitter = formWidget<QSplitter>(editTab, "controlsSplitter");
    controlsSplitter->setLineWidth(0);
    controlsSplitter->setOrientation(Qt::Horizontal);
    controlsSplitter->setHandleWidth(1);
    controlsSplitter->setChildrenCollapsible(false);
    // Both columns get this same policy, so neither is favoured when width is shared out. Only the
    // ratio counts: 1 and 1 would act like 2 and 2.
    QSizePolicy columnPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    columnPolicy.setHorizontalStretch(2);
    layerWidget = formWidget<QWidget>(controlsSplitter, "layerWidget");
    layerWidget->setSizePolicy(columnPolicy);
    layerWidget->setMinimumSize(220, 0);
    layerLayout = formLayout<QVBoxLayout>(layerWidget, "verticalLayout_3", 5, 0, 0, 0, 10);
    layerTool = formWidget<LayerTool>(layerWidget, "layerTool");
    layerLayout->addWidget(layerTool);
    layerButtons = formWidget<QWidget>(layerWidget, "layerButtons");
    auto *buttonsLayout = formLayout<QHBoxLayout>(layerButtons, "horizontalLayout_2", 5, 10, 5, 10, 0);
    // Creates one button of the row and appends it at once, so the order of the four calls below
    // is the order from left to right. It captures the row and its layout by reference and is used
    // only while both are in scope.
    const auto layerButton = [&](const char *name, const char *iconFile) {
        auto *button = formWidget<QPushButton>(layerButtons, name);
        formSetIcon(button, {{iconFile, QIcon::Normal, QIcon::Off}}, 16);
        button->setAutoDefault(true);
        buttonsLayout->addWidget(button);
        return button;
    };
    imageButton = layerButton("imageButton", "image-layer-normal.png");
    textButton = layerButton("textButton", "text-layer-normal.png");
    solidButton = layerButton("solidButton", "solid-layer-normal.png");
    adjustmentButton = layerButton("adjustmentButton", "adjustment-layer-normal.png");
    layerLayout->addWidget(layerButtons);
    layerSearchContainer = formWidget<QWidget>(layerWidget, "layerSearchContainer");
    auto *searchLayout = formLayout<QHBoxLayout>(layerSearchContainer, "horizontalLayout_7", 0, 10, 0, 10, 5);
    layerSearch = formWidget<SearchInput>(layerSearchContainer, "layerSearch");
    searchLayout->addWidget(layerSearch);
    layerLayout->addWidget(layerSearchContainer);
    layerListView = formWidget<LayerList>(layerWidget, "layerListView");
    layerListView->setFrameShape(QFrame::NoFrame);
    layerListView->setFrameShadow(QFrame::Plain);
    layerListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A plain click only selects a layer; editing in place starts with a double click or the
    // platform's edit key.
    layerListView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layerLayout->addWidget(layerListView);
    canvasButton = formWidget<QPushButton>(layerWidget, "canvasButton");
    canvasButton->setAutoDefault(true);
    layerLayout->addWidget(canvasButton);
    controlsSplitter->addWidget(layerWidget);

    toolWidget = formWidget<QWidget>(controlsSplitter, "toolWidget");
    toolWidget->setSizePolicy(columnPolicy);
    toolWidget->setMinimumSize(330, 0);
    auto *toolLayout = formLayout<QVBoxLayout>(toolWidget, "verticalLayout_6", 0, 0, 0, 0, 0);
    toolsScroller = formScroller(toolWidget, "toolsScroller");
    toolsScrollArea = formWidget<SidePanelColumn>(nullptr, "toolsScrollArea");
    // Just a starting size. Once the scroll area holds the column, it sets the size from its
    // viewport.
    toolsScrollArea->setGeometry(QRect(0, 0, 330, 820));
    // The 260 lies 70 below toolWidget's minimum of 330. That leaves room for the vertical scroll
    // bar before the panels would be cut off at the side.
    toolsScrollArea->setMinimumSize(260, 0);
    toolsLayout = formLayout<QVBoxLayout>(toolsScrollArea, "verticalLayout_4", 0, 0, 0, 0, 0);
    transformControlsWidget = formWidget<TransformControls>(toolsScrollArea, "transformControlsWidget");
    toolsLayout->addWidget(transformControlsWidget);
    masksWidget = formWidget<MaskControls>(toolsScrollArea, "masksWidget");
    toolsLayout->addWidget(masksWidget);
    effectsWidget = formWidget<EffectControls>(toolsScrollArea, "effectsWidget");
    effectsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolsLayout->addWidget(effectsWidget);
    textControlsWidget = formWidget<TextControls>(toolsScrollArea, "textControlsWidget");
    toolsLayout->addWidget(textControlsWidget);
    contentWidget = formWidget<ContentControls>(toolsScrollArea, "contentWidget");
    toolsLayout->addWidget(contentWidget);
    // Takes up the height the panels leave free, so they stay packed at the top instead of
    // spreading down the column. A panel meant to stand with the others has to come before it.
    toolsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Called after the column has its layout and panels: Qt wants the layout in place before the
    // widget is handed over. The scroll area owns the column from here on.
    toolsScroller->setWidget(toolsScrollArea);
    toolLayout->addWidget(toolsScroller);
    controlsSplitter->addWidget(toolWidget);
    editTabLayout->addWidget(controlsSplitter);
    // The edit tab becomes index 0 and the export tab, added further down, index 1. A
    // QStackedWidget draws no tabs, so switching is up to code.
    tabWidget->addWidget(editTab);

    exportTab = formWidget<QWidget>(nullptr, "exportTab");
    auto *exportTabLayout = formLayout<QVBoxLayout>(exportTab, "verticalLayout_7", 0, 0, 0, 0, 0);
    exportScroller = formScroller(exportTab, "exportScroller");
    exportScrollArea = formWidget<SidePanelColumn>(nullptr, "exportScrollArea");
    exportScrollArea->setGeometry(QRect(0, 0, 845, 687));
    exportLayout = formLayout<QVBoxLayout>(exportScrollArea, "verticalLayout_11", 0, 0, 0, 0, 0);
    outputWidget = formWidget<OutputControls>(exportScrollArea, "outputWidget");
    exportLayout->addWidget(outputWidget);
    metadataWidget = formWidget<MetadataControls>(exportScrollArea, "metadataWidget");
    exportLayout->addWidget(metadataWidget);
    batchWidget = formWidget<BatchControls>(exportScrollArea, "batchWidget");
    exportLayout->addWidget(batchWidget);
    // The 780 is only the preferred height. An expanding space may shrink to nothing, so it does
    // not force the column to scroll when the panels would fit.
    exportLayout->addItem(new QSpacerItem(20, 780, QSizePolicy::Minimum, QSizePolicy::Expanding));
    exportScroller->setWidget(exportScrollArea);
    exportTabLayout->addWidget(exportScroller);
    // This strip and the progress strip below it are outside the scroll area, so they stay in view
    // while the panels scroll. Neither is hidden here: which one shows at a given time is for the
    // window to decide.
    exportControls = formWidget<QWidget>(exportTab, "exportControls");
    auto *controlsLayout = formLayout<QVBoxLayout>(exportControls, "verticalLayout_13", 10, 10, 10, 10, 10);
    exportCountLabel = formWidget<QLabel>(exportControls, "exportCountLabel");
    exportCountLabel->setAlignment(Qt::AlignCenter);
    controlsLayout->addWidget(exportCountLabel);
    exportStartButton = formWidget<QPushButton>(exportControls, "exportStartButton");
    controlsLayout->addWidget(exportStartButton);
    exportTabLayout->addWidget(exportControls);
    exportProgress = formWidget<QWidget>(exportTab, "exportProgress");
    auto *progressLayout = formLayout<QHBoxLayout>(exportProgress, "horizontalLayout_11", 10, 10, 10, 10, 3);
    auto *progressColumn = formWidget<QWidget>(exportProgress, "widget_2");
    auto *progressColumnLayout = formLayout<QVBoxLayout>(progressColumn, "verticalLayout_15", 5, 0, 0, 0, 5);
    exportProgressLabel = formWidget<QLabel>(progressColumn, "exportProgressLabel");
    exportProgressLabel->setAlignment(Qt::AlignCenter);
    progressColumnLayout->addWidget(exportProgressLabel);
    exportProgressBar = formWidget<QProgressBar>(progressColumn, "exportProgressBar");
    exportProgressBar->setValue(24);
    // The bar paints no percentage; the label above it puts the progress into words.
    exportProgressBar->setTextVisible(false);
    progressColumnLayout->addWidget(exportProgressBar);
    progressLayout->addWidget(progressColumn);
    exportStopButton = formWidget<QPushButton>(exportProgress, "exportStopButton");
    progressLayout->addWidget(exportStopButton);
    exportTabLayout->addWidget(exportProgress);
    tabWidget->addWidget(exportTab);

    tabLayout->addWidget(tabWidget);
    canvasSplitter->addWidget(tabContainer);
    editLayout->addWidget(canvasSplitter);
    pages->addWidget(edit);
    // Ties the whole tree to the window, which deletes it with itself. It also makes the widgets
    // findable from the window, which connectSlotsByName needs further down.
    window->setCentralWidget(pages);

    // A button group is not a widget and has no place in a layout, so it takes the window as
    // parent to be deleted with it.
    hudMode = new QButtonGroup(window);
    hudMode->setObjectName(QStringLiteral("hudMode"));
    hudMode->setExclusive(true);
    // The button is already checked, so the exclusive group starts with it as the checked one. As
    // no ids are given, Qt assigns negative ones from -2 down: these are not the viewer modes 0
    // and 1 and cannot be passed on as such.
    hudMode->addButton(selectModeButton);
    hudMode->addButton(panModeButton);
    // Comes after both buttons have joined, so the call is handed the complete group.
    VisualTabOrder::makeOneStop(hudMode);

    retranslateUi(window);
    // Index 1 is the edit page. Without this call the stack would stay on home, since the first
    // page added becomes the current one.
    pages->setCurrentIndex(1);
    tabWidget->setCurrentIndex(0);
    // Connects slots of the window named on_object_signal to the children with those object names,
    // so it has to follow both the naming and setCentralWidget. A slot later called
    // on_undoButton_clicked would be connected here by itself, in addition to an explicit connect.
    QMetaObject::connectSlotsByName(window);
}

// Running it again after a language change also puts back the starting texts, such as "Fit" on the
// zoom button and the label of the export count. Texts that depend on the project or a batch must
// be set anew afterwards.
void MainWindowForm::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(formText("MainWindow"));
    // Null for an argument means leave that aspect as it is: undo passes no text, keeps only its
    // icon and still gets a tooltip. The widget itself must not be null.
    const auto set = [](QWidget *widget, const char *text, const char *tooltip, const char *qaid, const char *type) {
        if (text) {
            // QWidget has no common setText, so the kind of widget is found by a cast. A text
            // given for anything but a button or a label is dropped without a word.
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                button->setText(formText(text));
            else if (auto *label = qobject_cast<QLabel *>(widget))
                label->setText(formText(text));
        }
        if (tooltip)
            widget->setToolTip(formText(tooltip));
        // Stored as given and not translated, so whatever looks a widget up by this property finds
        // the same value in each language.
        if (qaid)
            widget->setProperty("qaid", QString::fromLatin1(qaid));
        // A dynamic property too. Qt evaluates style sheet selectors on such a property when it
        // polishes the widget, so a value changed later shows only after the style is applied
        // again.
        if (type)
            widget->setProperty("type", QString::fromLatin1(type));
    };
    set(homeOptionsButton, "SETTINGS", nullptr, "home-page__settings", "tllinkbutton");
    set(homeAboutButton, "ABOUT", nullptr, "home-page__about-button", "tllinkbutton");
    set(homeProjects, nullptr, nullptr, "home-page__project-list", nullptr);
    set(homeScreenButton, nullptr, nullptr, "edit-page__back-to-home", nullptr);
    set(projectButton, "Project", nullptr, "edit-page__project-menu", nullptr);
    // Type is the only argument given, as a divider has no text to translate.
    for (QFrame *divider : dividers)
        set(divider, nullptr, nullptr, nullptr, "ribbon-divider");
    set(undoButton, nullptr, "Click to undo, hold to see history", "edit-page__undo", nullptr);
    set(redoButton, nullptr, "Click to redo, hold to see history", "edit-page__redo", nullptr);
    set(selectModeButton, nullptr, "Toggle select mode", "edit-page__select-mode", nullptr);
    set(panModeButton, nullptr, "Toggle pan mode", "edit-page__pan-mode", nullptr);
    set(viewButton, "View", "Change view options", "edit-page__view-options", nullptr);
    set(zoomButton, "Fit", "Change zoom level", "edit-page__zoom-levels", nullptr);
    for (QLabel *label : {displayTimeText, renderTimeText, renderMemoryUsedText, megapixelText})
        set(label, "", nullptr, nullptr, nullptr);
    set(printButton, nullptr, "Print canvas", "edit-page__print", nullptr);
    set(exportCanvasButton, nullptr, "Export canvas", "edit-page__export", nullptr);
    set(addToExportListButton, nullptr, "Add to export list", "edit-page__add-custom-export", nullptr);
    set(tabToggleButton, "", "Toggles between the batch and edit tabs.", nullptr, "tltabber-button");
    set(imageButton, nullptr, "Add image layer", "edit-page__add-image-layer", nullptr);
    set(textButton, nullptr, "Add text layer", "edit-page__add-text-layer", nullptr);
    set(solidButton, nullptr, "Add solid layer", "edit-page__add-solid-layer", nullptr);
    set(adjustmentButton, nullptr, "Add adjustment layer", "edit-page__add-adjustment-layer", nullptr);
    set(layerSearch, nullptr, nullptr, "edit-page__layer-search", nullptr);
    set(layerListView, nullptr, nullptr, "edit-page__layer-list", nullptr);
    set(canvasButton, "Canvas settings", nullptr, "edit-page__canvas-settings__open", nullptr);
    set(exportCountLabel, "Nothing selected for batch export.", nullptr, nullptr, nullptr);
    set(exportStartButton, "Export", nullptr, nullptr, nullptr);
    set(exportProgressLabel, "Exporting image 4 of 5", nullptr, nullptr, nullptr);
    set(exportStopButton, "STOP", nullptr, nullptr, nullptr);
}
