#pragma once

#include "tests/support/AutomationClient.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TiedProcess.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QtGui/qwindowdefs.h>

#include <functional>

// How long a journey waits for the program to reach the next state: as long as the test may still run,
// read at each wait. The program renders and builds its kernels on the CPU and runs the automation's
// requests on the thread pool that writes the exported files: on a small, busy machine, or under the
// sanitizers beside other work, one reply has taken half a minute and a render that built its effects'
// kernels several minutes. A passing run never waits this long.
struct JourneyStepTimeout
{
    operator int() const { return TestLimits::waitMs(); }
};
constexpr JourneyStepTimeout journeyStepTimeoutMs{};

// One run of the real program with its automation server switched on, and the steps a user takes
// in it: clicking controls found by their automation id, choosing menu entries, answering file
// dialogs and reading what the window shows. Every run gets its own settings and data folders
// under the given home, so runs of one test can share them (a second start sees the first's
// projects) while tests never meet.
class ProgramSession
{
public:
    explicit ProgramSession(const QString &home);
    // The folder of that name under the test's root, emptied of an earlier run's files: the home of a
    // journey's runs of the program. Empty when it cannot be made.
    static QString freshHome(const QString &name);
    ~ProgramSession();

    bool start(const QStringList &arguments = {});
    // Switches the program's logging on in its settings, so that log() holds every line it writes; call
    // before start.
    bool logEverything();
    // Runs the program on a small graphics device: one of 4 GiB whose largest allocation is 1 GiB and whose
    // largest image is 8192 pixels a side, as the OpenCL driver makes itself when its memory is limited
    // through its environment; call before start.
    void standInSmallDevice() { m_smallDevice = true; }
    // Keeps the program's standard output apart from its error output (merged unless asked),
    // for runs whose output on the console is what the user sees; call before start.
    void keepStandardOutputApart() { m_channelMode = QProcess::SeparateChannels; }
    // Ends the program through its own quit command and waits for the process: it lays its windows down,
    // waits for its threads and, built with the sanitizers, checks its memory for leaks, which beside other
    // work has taken close to two minutes.
    bool quit();
    // Lets every render and result an automation hold keeps back go on (a failed step may have left
    // them held), waits until the program renders nothing more, and quits.
    bool releaseAllAndQuit();
    QProcess &process() { return m_process; }
    // Everything the program has written so far (its standard output alone when kept apart).
    QString log();

    // The object id of the widget carrying the automation id, waiting until it exists.
    QString find(const QString &qaid, int timeoutMs = journeyStepTimeoutMs);
    bool click(const QString &qaid);
    QJsonObject properties(const QString &qaid);
    QVariant property(const QString &qaid, const QString &name);
    // Opens the menu of a menu button and chooses the entry with that text.
    bool chooseMenuEntry(const QString &buttonQaid, const QString &menuQaid, const QString &entry);
    // Clicks the button with the object id, whose menu is made as it opens and carries no automation id
    // (a list row's menu button), and chooses the entry with that text in the menu that shows.
    bool chooseFromMenuOf(const QString &buttonOid, const QString &entry);
    // The texts of the entries of the menu carrying the automation id that show a mark.
    QStringList checkedMenuEntries(const QString &menuQaid);
    // Clicks that brought nothing within a few seconds (no menu, or a dropdown that did not take the
    // choice) and were made again, as a user would, each logged: a test about that click fails on any.
    int clickRetries() const { return m_clickRetries; }
    // Waits for the file dialog, types the path into it and accepts it.
    bool answerFileDialog(const QString &path);
    // Waits for the file dialog and answers it as a user does with the keyboard: selects the text of
    // its name field, types the name over it and presses Return.
    bool typeIntoFileDialog(const QString &name);
    // Answers the modal message box by clicking the button with that text.
    bool answerMessageBox(const QString &buttonText);
    QString modalClassName(int timeoutMs = journeyStepTimeoutMs);
    // The texts of the labels of the modal dialog on screen.
    QStringList modalTexts();
    QJsonObject callFunction(const QString &name, QJsonObject arguments = QJsonObject());
    // Waits until no screen render, export or batch runs.
    bool waitForRenderIdle(int timeoutMs = journeyStepTimeoutMs);
    // Keeps back the results of the next count export, print and batch renders when they arrive, so
    // that an export or a batch is still under way at the next steps however fast the machine is, each
    // for limitMs at most (the program's longest without one), and returns the limit the program applies
    // (0 without an answer); waitForHeldOutputs waits until that many have arrived; releaseOutputs lets the
    // first count of them go on in the order they arrived, or, without a count, all of them, holding
    // nothing more.
    int holdOutputs(int count, int limitMs = -1);
    bool waitForHeldOutputs(int count);
    void releaseOutputs(int count = -1);
    // Keeps the render thread inside the next export, print or batch render, holding what a render holds,
    // until releaseOutputRender or until limitMs have passed, so that a step overlaps a render still under
    // way, and returns the limit the program applies (0 without an answer); waitForHeldOutputRender waits
    // until a render is kept there, outputRenderHeld tells whether one still is.
    int holdOutputRender(int limitMs);
    bool waitForHeldOutputRender();
    bool outputRenderHeld();
    // Empty while the render of holdOutputRender is still kept; otherwise the fault given, or, once the
    // steps since the hold took longer than the limit the program applied, that the run was too slow to
    // tell.
    QString renderHoldLost(const QString &fault);
    void releaseOutputRender();
    // Keeps the render thread inside the first screen render of the project the program sets next, in which
    // its pictures load, until releaseProjectRender or until limitMs have passed, so that a step overlaps
    // the loading of a project's pictures; returns the limit the program applies (0 without an answer).
    int holdProjectRender(int limitMs);
    bool waitForHeldProjectRender();
    void releaseProjectRender();
    // Keeps the thread that loads the next picture's pixels inside the load, once the window has been told
    // of it (the box of a large picture shows), until releasePictureLoad or until limitMs have passed, so
    // that a step overlaps that load; returns the limit the program applies (0 without an answer).
    int holdPictureLoad(int limitMs);
    bool waitForHeldPictureLoad();
    void releasePictureLoad();
    // Keeps the thread that reads the next picture's thumbnail (a row's preview) inside that read, whichever
    // thread it is, until releasePicturePreview or until limitMs have passed, so that a step overlaps that
    // read; returns the limit the program applies (0 without an answer). The program's "held_picture_preview"
    // tells whether a read is kept now.
    int holdPicturePreview(int limitMs);
    void releasePicturePreview();
    int currentPage();
    // A round trip to the program's GUI thread, which answers only after handling the events queued
    // before, among them what the steps sent so far set off: the positive end of a check that nothing
    // more happens in answer to a step, in place of a pause. False when the program did not answer.
    bool handleQueuedEvents();
    // The pixels of the widget at the object path, as the screen shows them.
    QImage grab(const QString &path);
    // Where the widget at the object path is in the program's window, in the program's pixels, from the
    // places along its path; empty when it is not found.
    QRect rectInWindow(const QString &path);
    // The pixels of the program's active window as the screen shows them: the modal dialog while one is up.
    QImage grabActiveWindow();
    // Opens the card in the home page's project list at the row.
    bool openProjectCard(int row);
    // From the home page the program starts on, opens the project file through the program's open function
    // and waits for the edit page.
    bool openProjectFile(const QString &path);
    // Clicks the edit page's home button and waits until the home page shows or a question comes up
    // instead; the texts of the question, which stays up, or empty when the home page came without one.
    QStringList goHome();
    // From the home page, a new project from the template with that name, waiting for the edit page.
    bool newProjectFromTemplate(const QString &templateName);
    // Imports the image file onto the canvas of another size and answers the question about the
    // canvas's size with No: the canvas keeps its size.
    bool importImageKeepingCanvas(const QString &path);
    // Sets the export format and, unless empty, the colour profile in the export settings dialog, for a
    // PNG whether it includes transparency, applies them and waits until the dialog has closed.
    bool chooseExportSettings(const QString &format, const QString &profile = QString(), bool transparency = true);
    // Exports the canvas with the export button, answering the file dialog with the path.
    bool startExport(const QString &path);
    // Ctrl+E in the window, as a user presses it; true when it brought up the file dialog.
    bool exportKeyOpensFileDialog();
    // Ctrl+E in the window; true when, once the program has handled the keys, no dialog is up.
    bool exportKeyBringsNoDialog();
    // Clicks the button that turns the edit page from its edit tab to its export tab and back.
    bool clickTabToggle();
    // The export tab's output rows (0 the first): chooses the option of the row's dropdown field, sets
    // the number of its number field ("inputSizeWidth") and types the folder of its local destination.
    bool chooseOutputOption(int output, const QString &field, const QString &option);
    bool setOutputNumber(int output, const QString &field, int value);
    bool setOutputFolder(int output, const QString &folder);
    // Shows the preview window with Ctrl+M in the program's window and waits until it is on screen: its
    // rectangle on its screen (with no window manager it has no frame, so its picture begins there), or
    // an empty one when it does not show.
    QRect showPreview();
    // Clicks the export tab's start button.
    bool startBatch();
    // Waits for the summary of the batch that ran and closes it.
    bool closeBatchSummary();
    // From the edit tab: runs the batch from the export tab, closes its summary and goes back.
    bool runBatch();

    // Whether the X server gives the keys to the native window, and still does once the window manager and
    // then the program have handled all that reached them before: keys typed now go there.
    bool keysSettledIn(WId window);
    // Makes the program's window the active one, as a click into it would, and waits until it is:
    // window shortcuts reach only the active window.
    bool activateWindow();
    // Presses the key sequence ("Ctrl+C") in the program's window, as a user does.
    bool pressKeys(const QString &sequence);
    // Clicks the row of the item view carrying the automation id (a child row below itemPath).
    bool clickViewItem(const QString &viewQaid, int row, const QString &itemPath = QString());
    // Clicks the eye of the layer list's row, which shows or hides that layer.
    bool clickLayerVisibility(int row);
    // The current project's document as the project file holds it, as compact JSON text.
    QString projectDocument();
    // The object id of the widget at the object path, waiting until it exists.
    QString findPath(const QString &path, int timeoutMs = journeyStepTimeoutMs);
    // The object id of the widget carrying the automation id inside the widget with the object id.
    QString findIn(const QString &rootOid, const QString &qaid, int timeoutMs = journeyStepTimeoutMs);
    bool clickObject(const QString &oid);
    QJsonObject objectProperties(const QString &oid);
    bool setObjectProperties(const QString &oid, const QJsonObject &properties);
    // Types the text as key presses into the widget once it takes typing (it is not read-only), emptying
    // a line edit or spin box first when asked.
    bool typeText(const QString &oid, const QString &text, bool clear = false);
    // Opens the dropdown box with the object id and chooses the option with that text.
    bool chooseDropdownOption(const QString &dropdownOid, const QString &option);
    // The texts of the rows of the item view with the object id, in row order.
    QStringList viewTexts(const QString &viewOid);
    // The document parsed, for reading its parts; empty when no project is open.
    QJsonObject documentJson();
    // Makes the widget at the object path the focused widget of the active window, as a user's
    // click into it would; typed text and keys then go to it.
    bool activate(const QString &path);
    // The same for the widget with the object id, in whichever of the program's windows it is.
    bool activateObject(const QString &oid);
    // The object id of the widget that has the keyboard focus.
    QString focusedWidget();
    // The object path of the widget that has the keyboard focus.
    QString focusedPath();
    // Presses the key sequence ("Ctrl+A", "Num+Enter") in the focused widget.
    bool pressKeysInFocus(const QString &sequence);
    // Clicks the item showing that text in the item view carrying the automation id, searching its
    // whole tree.
    bool clickModelItem(const QString &qaid, const QString &text);
    // The object id of the first widget below the widget with the object id whose object path and
    // description (with its properties) match; empty when none does. Without an object id, the
    // search runs through every window of the program.
    QString findChildPath(const QString &oid, const std::function<bool(const QString &, const QJsonObject &)> &match);

    // The canvas overlay: its items as the view shows them (the class of each and the centre of its
    // box in the overlay's coordinates), and clicks and drags of the mouse at points of it.
    struct CanvasItem
    {
        QString className;
        QPoint centre;
        bool visible = false;
        int depth = 0;
    };
    QList<CanvasItem> canvasItems();
    // The selected layer's box on the canvas, the one box whose rotation handle shows: its centre and the
    // resize handles shown around it. False when no box is selected or it shows no handle.
    bool selectedBox(QPoint *centre, QList<QPoint> *handles);
    bool clickOnCanvas(const QPoint &point, bool doubleClick = false);
    bool dragOnCanvas(const QPoint &from, const QPoint &to);
    static const QString canvasOverlayPath;
    // Object paths of the edit page's parts: the canvas, the export tab, its list of outputs, and
    // the field of the output row (0 the first) at the path below that row's contents.
    static const QString canvasPath;
    static const QString exportTabPath;
    static const QString outputPanelPath;
    // The edit tab's contents panel: the items of the selected layer.
    static const QString contentPanelPath;
    static QString outputFieldPath(int output, const QString &field);

    AutomationClient &client() { return m_client; }

private:
    QJsonObject request(const QString &action, QJsonObject parameters = QJsonObject());
    QString findModal(int timeoutMs);
    // Waits for the file dialog and its name field and accept button to be laid out.
    bool waitForFileDialog(QString *nameField, QString *acceptButton);
    // Waits for the menu to be on screen, at most timeoutMs.
    bool menuShown(const QString &menuOid, int timeoutMs = journeyStepTimeoutMs);
    // Clicks the button until its menu is on screen; once clicked already, it first waits for the menu.
    bool openMenu(const QString &buttonOid, const QString &menuOid, bool clicked = false);
    // Logs a click made again because the one before brought nothing, and counts it.
    void noteClickRetry(const QString &what);
    // Chooses the entry of a menu on screen and waits until the menu has closed.
    bool chooseFromMenu(const QString &menuOid, const QString &entry);
    QStringList menuEntryTexts(const QString &menuOid);

    // Takes in what the program has written since the last look.
    void keepOutput();
    // The lines of the program's output in which Qt says that a call or a connection by name reached
    // nothing: a session whose program wrote any fails the test that ran it.
    QStringList unreachedCalls() const;

    QString m_home;
    quint16 m_port = 0;
    TiedProcess m_process;
    QByteArray m_output;
    QProcess::ProcessChannelMode m_channelMode = QProcess::MergedChannels;
    bool m_smallDevice = false;
    AutomationClient m_client;
    int m_clickRetries = 0;
    // The limit of the last render hold asked for, and the time since it was asked.
    int m_renderHoldLimitMs = 0;
    QElapsedTimer m_renderHoldAsked;
};
