/*
 * Runs the program as a child process with a home of its own and drives it through its automation
 * server on a local port, with named requests and JSON replies. Widgets are looked up by qaid or
 * by a path of names joined with "::", and the object id that comes back is what clicks, typing
 * and property reads take. start() has to succeed before requests are made, and quit() ends the
 * run. A reply does not prove that the effect is there, so many methods poll for the state they
 * need. The program's output is gathered along the way and searched when the session ends.
 */
#include "tests/journeys/ProgramSession.h"

#include "tests/support/DesktopWindows.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QtTest/QTest>

namespace {

// How long a click waits for what it brings (a menu on screen, a dropdown showing its choice) before it
// is taken for lost and made again, as a user would; the step as a whole may take journeyStepTimeoutMs.
constexpr int programSessionClickRetryMs = 5000;

// Listening on port 0 lets the system pick a free port, which is then read back. The probe closes
// on return, so the program can listen on that number itself.
quint16 programSessionFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

ProgramSession::ProgramSession(const QString &home)
    : m_home(home)
{
}

// Removes whatever an earlier run left under this name and makes the folder anew, so two sessions
// must not use one name at the same time. An empty string means that the folder could not be made.
QString ProgramSession::freshHome(const QString &name)
{
    const QString home = TestSupport::testRoot() + QLatin1Char('/') + name;
    QDir(home).removeRecursively();
    return QDir().mkpath(home) ? home : QString();
}

// A program still running here, as after a test that stopped half-way, is killed and given 5
// seconds to end. Calls that reach nothing then fail the test function in which the session is
// destroyed; outside a test function they are not reported, as there is no test to fail.
ProgramSession::~ProgramSession()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Has to come before the search, which sees only what has already been moved into m_output.
    keepOutput();
    const QStringList unreached = unreachedCalls();
    if (!unreached.isEmpty() && QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("The program made calls or connections by name that reach nothing:\n")
                                + unreached.join(QLatin1Char('\n'))),
                     __FILE__, __LINE__);
}

// Sets up the environment completely before the process starts, as a child gets its copy at that
// moment and later changes do not reach it. True means that the automation server has accepted a
// connection, not merely that the process runs.
bool ProgramSession::start(const QStringList &arguments)
{
    QDir().mkpath(m_home + QStringLiteral("/shots"));
    m_port = programSessionFreePort();
    QProcessEnvironment environment = TestSupport::ownHomeEnvironment(m_home);
    environment.insert(QStringLiteral("TLTEST_ACTIVATION"), QStringLiteral("activate"));
    environment.insert(QStringLiteral("TLTEST_PORT"), QString::number(m_port));
    environment.insert(QStringLiteral("TLTEST_OUTPUT_DIR"), m_home + QStringLiteral("/shots"));
    // Values taken over from the tests' own environment would otherwise decide the host and the Qt
    // platform plugin for the program as well.
    environment.remove(QStringLiteral("TLTEST_HOST"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // PoCL, which runs OpenCL on the processor, takes its memory limit from the environment.
    if (m_smallDevice)
        environment.insert(QStringLiteral("POCL_MEMORY_LIMIT"), QStringLiteral("4"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(m_channelMode);
    m_process.start(TestSupport::programDir() + QStringLiteral("/BrelvoPro"), arguments);
    if (!m_process.waitForStarted(journeyStepTimeoutMs))
        return false;
    // The server listens once the window has been built and shown.
    bool connected = false;
    (void)TestLimits::waitFor([&] {
        // The wait also ends when the process has died, so a crash at the start is not waited out
        // in full. Only the connected flag tells the two endings apart, which is why the wait's
        // own result is dropped.
        return m_process.state() == QProcess::NotRunning
               || (connected = m_client.connectToServer(QStringLiteral("127.0.0.1"), m_port, 500));
    }, "the program's automation server");
    return connected;
}

bool ProgramSession::logEverything()
{
    // The program's settings, where its settings store keeps them under the home.
    const QString folder = m_home + QStringLiteral("/config/tallux");
    // Appending keeps settings that are already in the file. Opening a file does not create its
    // folder, so mkpath() has to run first in the chain below.
    QFile settings(folder + QStringLiteral("/BrelvoPro.conf"));
    return QDir().mkpath(folder) && settings.open(QIODevice::Append) && settings.write("[logging]\nenabled=true\n") > 0;
}

// The reply to the request is not looked at; what counts is that the process ends in time and by
// itself. A crash gives false, but an exit code other than zero does not.
bool ProgramSession::quit()
{
    request(QStringLiteral("quit"));
    m_client.disconnectFromServer();
    return m_process.waitForFinished(TestLimits::waitMs()) && m_process.exitStatus() == QProcess::NormalExit;
}

// Lets go of the holds this session can ask for, whether or not they are in force, and gives
// rendering time to settle, so that quitting does not meet work that is held back. Quitting is
// tried even if the renders did not come to rest in time.
bool ProgramSession::releaseAllAndQuit()
{
    releaseOutputRender();
    releaseOutputs();
    releaseProjectRender();
    releasePictureLoad();
    releasePicturePreview();
    waitForRenderIdle();
    return quit();
}

// Returns everything gathered since the session began, not just what is new since the last call.
QString ProgramSession::log()
{
    keepOutput();
    return QString::fromLocal8Bit(m_output);
}

void ProgramSession::keepOutput()
{
    // Reading takes the bytes out of the process's buffer, so they have to be added to what was
    // kept before, or they would be lost to later searches.
    m_output += m_process.readAll();
}

// Looks only at output already kept, so keepOutput() or log() has to run first for the latest
// lines to count.
QStringList ProgramSession::unreachedCalls() const
{
    QStringList lines;
    for (const QByteArray &line : m_output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (TestSupport::tellsOfUnreachedCall(text))
            lines.append(text);
    }
    return lines;
}

QJsonObject ProgramSession::request(const QString &action, QJsonObject parameters)
{
    return m_client.request(action, parameters);
}

// Asks again until an id comes back or the time is up. Nothing is logged when none came: the empty
// id tells the caller, who may expect the widget to be absent.
QString ProgramSession::find(const QString &qaid, int timeoutMs)
{
    QString oid;
    (void)QTest::qWaitFor([&] {
        oid = request(QStringLiteral("widget_by_qaid"), {{QStringLiteral("qaid"), qaid}}).value(QStringLiteral("oid")).toString();
        return !oid.isEmpty();
    }, timeoutMs);
    return oid;
}

bool ProgramSession::click(const QString &qaid)
{
    const QString oid = find(qaid);
    if (oid.isEmpty()) {
        qWarning() << "no widget" << qaid << m_client.lastError();
        return false;
    }
    return clickObject(oid);
}

// Both an errName in the reply and an error noted by the client count as a failed click. True says
// only that the click was taken, not that it brought what it was meant to, so callers wait for the
// effect themselves.
bool ProgramSession::clickObject(const QString &oid)
{
    const QJsonObject reply = request(QStringLiteral("widget_click"), {{QStringLiteral("oid"), oid}, {QStringLiteral("mouseButton"), 1}});
    if (reply.contains(QStringLiteral("errName")) || !m_client.lastError().isEmpty()) {
        qWarning() << "click on" << oid << "failed:" << reply << m_client.lastError();
        return false;
    }
    return true;
}

QJsonObject ProgramSession::properties(const QString &qaid)
{
    const QString oid = find(qaid);
    return oid.isEmpty() ? QJsonObject() : request(QStringLiteral("object_properties"), {{QStringLiteral("oid"), oid}});
}

// A missing widget and a missing property both end as an invalid QVariant, so a comparison with
// false or 0 cannot tell them from a real value.
QVariant ProgramSession::property(const QString &qaid, const QString &name)
{
    return properties(qaid).value(name).toVariant();
}

bool ProgramSession::chooseMenuEntry(const QString &buttonQaid, const QString &menuQaid, const QString &entry)
{
    // Some menus are made on their first opening, so the menu is looked for after the first click.
    const QString button = find(buttonQaid);
    if (button.isEmpty() || !clickObject(button))
        return false;
    const QString menu = find(menuQaid);
    // Passing true tells openMenu() that the button has been clicked already. It then waits for
    // that click's menu first, where a second click could close it again.
    return !menu.isEmpty() && openMenu(button, menu, true) && chooseFromMenu(menu, entry);
}

// Serves menus that are not known by a qaid: after the click, the first visible QMenu in the
// program's whole widget tree is taken. No other menu may be open at the call, or that one could
// be chosen from instead.
bool ProgramSession::chooseFromMenuOf(const QString &buttonOid, const QString &entry)
{
    const auto shownMenu = [](const QString &, const QJsonObject &description) {
        return description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("QMenu"))
               && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
    };
    if (!clickObject(buttonOid))
        return false;
    // Assigned inside the wait below, so it holds the id found by the try that succeeded.
    QString menu;
    if (!TestLimits::waitFor([&] { return !(menu = findChildPath(QString(), shownMenu)).isEmpty(); })) {
        qWarning() << "the click on" << buttonOid << "brought no menu";
        return false;
    }
    return chooseFromMenu(menu, entry);
}

// An item is an object with the entry's text as its key and the action's id as its value, so the
// state of an entry takes a request of its own. The menu is not opened for this, but it has to
// exist already.
QStringList ProgramSession::checkedMenuEntries(const QString &menuQaid)
{
    const QString menu = find(menuQaid);
    QStringList checked;
    const QJsonArray items = request(QStringLiteral("menu_items"), {{QStringLiteral("oid"), menu}}).value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject pair = item.toObject();
        for (auto entry = pair.begin(); entry != pair.end(); ++entry) {
            if (request(QStringLiteral("action_checked"), {{QStringLiteral("oid"), menu}, {QStringLiteral("actionId"), entry.value()}})
                    .value(QStringLiteral("checked")).toBool())
                checked.append(entry.key());
        }
    }
    return checked;
}

// Counts the repeated clicks and logs them, so that a run which passed only on a second try can be
// told from a smooth one.
void ProgramSession::noteClickRetry(const QString &what)
{
    ++m_clickRetries;
    qWarning().noquote() << what << "within" << programSessionClickRetryMs << "ms: clicking again";
}

bool ProgramSession::chooseDropdownOption(const QString &dropdownOid, const QString &option)
{
    // The dropdown box's own parts: the button that opens its menu, and the menu.
    const QString button = findIn(dropdownOid, QStringLiteral("selected-item"));
    const QString menu = findIn(dropdownOid, QStringLiteral("items-menu"));
    if (button.isEmpty() || menu.isEmpty())
        return false;
    // A window of another program on the display can close the menu before the click on its entry
    // lands, which then chooses nothing, and the box takes the choice only once the menu's own event
    // loop has returned. Where the button shows its entries' texts, the choice counts once the
    // button shows it; one that did not take is made again, as a user would.
    const auto shownText = [&] { return objectProperties(button).value(QStringLiteral("text")).toString(); };
    // Read before the first choice. If the button says "PNG" and "PNG" is among the entries, its
    // text can confirm a choice. A button with a fixed caption cannot, and then the choice counts
    // as soon as chooseFromMenu() reports success.
    const bool showsEntries = menuEntryTexts(menu).contains(shownText());
    const QDeadlineTimer step(journeyStepTimeoutMs);
    // At least one try is made. Only a choice that did not show on the button is repeated; a menu
    // that does not open or lacks the entry ends the method at once. The deadline is looked at
    // between tries, so a try under way is finished first.
    do {
        if (!openMenu(button, menu) || !chooseFromMenu(menu, option))
            return false;
        if (!showsEntries || QTest::qWaitFor([&] { return shownText() == option; }, programSessionClickRetryMs))
            return true;
        noteClickRetry(QStringLiteral("the dropdown %1 did not take %2").arg(dropdownOid, option));
    } while (!step.hasExpired());
    qWarning() << "the dropdown" << dropdownOid << "did not take" << option << "; it shows" << shownText();
    return false;
}

// An item's key is the entry's text, so the keys alone give the texts, in the menu's order.
QStringList ProgramSession::menuEntryTexts(const QString &menuOid)
{
    QStringList texts;
    const QJsonArray items = request(QStringLiteral("menu_items"), {{QStringLiteral("oid"), menuOid}})
                                 .value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items)
        texts += item.toObject().keys();
    return texts;
}

bool ProgramSession::menuShown(const QString &menuOid, int timeoutMs)
{
    const auto visible = [&] { return objectProperties(menuOid).value(QStringLiteral("visible")).toBool(); };
    // The look before the wait lets a timeout of 0 serve as a plain question, as openMenu() uses
    // it before it clicks.
    return visible() || QTest::qWaitFor(visible, timeoutMs);
}

// With clicked set, the first pass only waits, up to 5000 ms. If no menu came, the flag is
// cleared, and the next pass looks once more and clicks only if the menu is still hidden. Without
// the flag the first pass already looks and clicks.
bool ProgramSession::openMenu(const QString &buttonOid, const QString &menuOid, bool clicked)
{
    // A click that lands while the window rearranges itself or another popup closes can go amiss; a user
    // clicks again. A menu that shows only after the wait for it is not clicked closed.
    const QDeadlineTimer step(journeyStepTimeoutMs);
    for (;;) {
        if (!clicked && !menuShown(menuOid, 0) && !clickObject(buttonOid))
            return false;
        if (menuShown(menuOid, programSessionClickRetryMs))
            return true;
        // Tested only after a wait has run out, so the last click still gets its full 5000 ms.
        if (step.hasExpired())
            break;
        noteClickRetry(QStringLiteral("the click on %1 brought no menu").arg(buttonOid));
        clicked = false;
    }
    qWarning() << "the menu of" << buttonOid << "did not open" << objectProperties(buttonOid);
    return false;
}

// Finds the entry by its exact text and triggers its action by id, so neither its place in the
// menu nor the pointer matters. Success also needs the menu to be gone from the screen; a missing
// entry is logged with the items there were.
bool ProgramSession::chooseFromMenu(const QString &menuOid, const QString &entry)
{
    const QJsonArray items = request(QStringLiteral("menu_items"), {{QStringLiteral("oid"), menuOid}})
                                 .value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject pair = item.toObject();
        if (pair.contains(entry)) {
            if (request(QStringLiteral("action_click"),
                        {{QStringLiteral("oid"), menuOid}, {QStringLiteral("actionId"), pair.value(entry).toString()}})
                    .contains(QStringLiteral("errName")))
                return false;
            // A menu still open takes the next click for itself, to close.
            return TestLimits::waitFor([&] { return !objectProperties(menuOid).value(QStringLiteral("visible")).toBool(); });
        }
    }
    qWarning() << "no menu entry" << entry << "in" << items;
    return false;
}

// Unlike find(), it logs a widget that did not turn up. With a timeout of 0 it makes a single try.
QString ProgramSession::findPath(const QString &path, int timeoutMs)
{
    QString oid;
    const bool found = QTest::qWaitFor([&] {
        oid = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), path}}).value(QStringLiteral("oid")).toString();
        return !oid.isEmpty();
    }, timeoutMs);
    if (!found)
        qWarning() << "no widget at" << path;
    return oid;
}

// Searches only below the given object. Parts such as "items-menu" carry the same qaid in one
// dropdown as in the next, so a search of the whole program could return another dropdown's part.
QString ProgramSession::findIn(const QString &rootOid, const QString &qaid, int timeoutMs)
{
    QString oid;
    const bool found = QTest::qWaitFor([&] {
        oid = request(QStringLiteral("widget_by_qaid"), {{QStringLiteral("qaid"), qaid}, {QStringLiteral("oid"), rootOid}})
                  .value(QStringLiteral("oid")).toString();
        return !oid.isEmpty();
    }, timeoutMs);
    if (!found)
        qWarning() << "no widget" << qaid << "inside" << rootOid;
    return oid;
}

QJsonObject ProgramSession::objectProperties(const QString &oid)
{
    return request(QStringLiteral("object_properties"), {{QStringLiteral("oid"), oid}});
}

// True means that the program took the request without an error. The values are not read back, so
// a widget that adjusts what it is given goes unnoticed here.
bool ProgramSession::setObjectProperties(const QString &oid, const QJsonObject &properties)
{
    const QJsonObject reply = request(QStringLiteral("object_set_properties"),
                                      {{QStringLiteral("oid"), oid}, {QStringLiteral("properties"), properties}});
    return !reply.contains(QStringLiteral("errName")) && m_client.lastError().isEmpty();
}

bool ProgramSession::typeText(const QString &oid, const QString &text, bool clear)
{
    // Keys reach a field only while it takes typing: a number field at rest is read-only until a click
    // or Tab puts it into editing.
    if (!TestLimits::waitFor([&] { return !objectProperties(oid).value(QStringLiteral("readOnly")).toBool(); })) {
        qWarning() << "nothing typed: the field" << oid << "stays read-only";
        return false;
    }
    const QJsonObject reply = request(QStringLiteral("widget_keyclick"),
                                      {{QStringLiteral("oid"), oid}, {QStringLiteral("text"), text}, {QStringLiteral("clear"), clear}});
    return !reply.contains(QStringLiteral("errName")) && m_client.lastError().isEmpty();
}

// Takes the top level only; the children of a tree's items are left out, while clickModelItem()
// does go down to them.
QStringList ProgramSession::viewTexts(const QString &viewOid)
{
    QStringList texts;
    const QJsonArray items = request(QStringLiteral("model_items"), {{QStringLiteral("oid"), viewOid}})
                                 .value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items)
        texts.append(item.toObject().value(QStringLiteral("value")).toString());
    return texts;
}

// One reply can come before the dialog is up, so the question is repeated until a modal widget is
// named. Callers that poll by themselves pass a short timeout.
QString ProgramSession::findModal(int timeoutMs)
{
    QString oid;
    const bool found = QTest::qWaitFor([&] {
        const QJsonObject reply = request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}});
        oid = reply.value(QStringLiteral("oid")).toString();
        return !oid.isEmpty();
    }, timeoutMs);
    return found ? oid : QString();
}

QString ProgramSession::modalClassName(int timeoutMs)
{
    QString name;
    const bool found = QTest::qWaitFor([&] {
        const QJsonObject reply = request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}});
        // Without a modal widget the array is empty, and first() then gives an undefined value.
        // That becomes an empty name, so the wait goes on.
        name = reply.value(QStringLiteral("classes")).toArray().first().toString();
        return !name.isEmpty();
    }, timeoutMs);
    return found ? name : QString();
}

// Takes one snapshot of the widget tree, with properties, and walks it depth first, testing a
// widget before its children. It returns the object id of the first match, not its path, and an
// empty string if there is none. An empty oid searches the whole program. It does not wait, so
// callers that expect a widget to appear have to repeat the call.
QString ProgramSession::findChildPath(const QString &oid, const std::function<bool(const QString &, const QJsonObject &)> &match)
{
    // Held in a std::function because a lambda has no name by which to call itself; capturing by
    // reference is fine here, as the search ends before this method returns.
    const std::function<QString(const QJsonObject &)> search = [&](const QJsonObject &level) {
        for (auto entry = level.begin(); entry != level.end(); ++entry) {
            const QJsonObject node = entry.value().toObject();
            if (match(node.value(QStringLiteral("path")).toString(), node))
                return node.value(QStringLiteral("oid")).toString();
            const QString found = search(node.value(QStringLiteral("children")).toObject());
            if (!found.isEmpty())
                return found;
        }
        return QString();
    };
    QJsonObject parameters{{QStringLiteral("with_properties"), true}};
    if (!oid.isEmpty())
        parameters.insert(QStringLiteral("oid"), oid);
    return search(request(QStringLiteral("widget_list"), parameters));
}

// Relies on the object names inside Qt's own file dialog, so a native dialog of the desktop would
// not be recognised. Both results are set anew by a try that finds a dialog, and may be left empty
// when the method returns false.
bool ProgramSession::waitForFileDialog(QString *nameField, QString *acceptButton)
{
    // A loaded machine (the sanitizer build beside other tests) can take many seconds to show the
    // dialog and lay out its children: wait for both as for any other step.
    return TestLimits::waitFor([&] {
        // A short wait of 100 ms, so that the outer wait decides how long the whole step may take.
        const QString dialog = findModal(100);
        if (dialog.isEmpty())
            return false;
        *nameField = findChildPath(dialog, [](const QString &key, const QJsonObject &) {
            return key.endsWith(QStringLiteral("::fileNameEdit"));
        });
        *acceptButton = findChildPath(dialog, [](const QString &key, const QJsonObject &description) {
            // Looking for a part of the text admits a mnemonic, as in "&Save", and covers dialogs
            // for saving as well as for opening. Cancel in the same button box matches neither
            // word.
            const QString text = description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("text")).toString();
            return key.contains(QStringLiteral("::buttonBox::"))
                   && (text.contains(QStringLiteral("Save")) || text.contains(QStringLiteral("Open")));
        });
        return !nameField->isEmpty() && !acceptButton->isEmpty();
    });
}

// Puts the path into the field as a property and clicks the button, so it depends neither on
// keyboard focus nor on a keyboard layout. typeIntoFileDialog() is the way through the keys.
bool ProgramSession::answerFileDialog(const QString &path)
{
    QString edit;
    QString accept;
    if (!waitForFileDialog(&edit, &accept))
        return false;
    request(QStringLiteral("object_set_properties"),
            {{QStringLiteral("oid"), edit}, {QStringLiteral("properties"), QJsonObject{{QStringLiteral("text"), path}}}});
    return !request(QStringLiteral("widget_click"), {{QStringLiteral("oid"), accept}, {QStringLiteral("mouseButton"), 1}}).contains(QStringLiteral("errName"));
}

// Goes through real key events, so the dialog sees the name arrive as from a user. The steps form
// one chain: Ctrl+A selects the proposed name so that typing replaces it, and Return accepts only
// if the typing went well.
bool ProgramSession::typeIntoFileDialog(const QString &name)
{
    QString edit;
    QString accept;
    // Captures the field's id by reference, as it is still empty here and is filled by the wait
    // that comes first in the chain.
    const auto press = [&](const QString &keys) {
        return !request(QStringLiteral("shortcut"), {{QStringLiteral("oid"), edit}, {QStringLiteral("keysequence"), keys}})
                    .contains(QStringLiteral("errName"));
    };
    return waitForFileDialog(&edit, &accept) && press(QStringLiteral("Ctrl+A")) && typeText(edit, name)
           && press(QStringLiteral("Return"));
}

QStringList ProgramSession::modalTexts()
{
    QStringList texts;
    const QString dialog = findModal(journeyStepTimeoutMs);
    if (!dialog.isEmpty()) {
        // The matcher gives false for each widget on purpose: the search then never stops early,
        // and all labels of the dialog are collected. Classes derived from QLabel count too, since
        // the whole class list is searched.
        findChildPath(dialog, [&](const QString &, const QJsonObject &description) {
            const QString text = description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("text")).toString();
            if (description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("QLabel")) && !text.isEmpty())
                texts.append(text);
            return false;
        });
    }
    return texts;
}

// Waits for the dialog, but looks for the button only once. Nothing here waits for the dialog to
// close again.
bool ProgramSession::answerMessageBox(const QString &buttonText)
{
    const QString dialog = findModal(journeyStepTimeoutMs);
    if (dialog.isEmpty())
        return false;
    const QString button = findChildPath(dialog, [&](const QString &, const QJsonObject &description) {
        const QString text = description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("text")).toString();
        // The mnemonic sign is taken out before comparing, so "&No" answers to "No". The copy is
        // needed because remove() changes the string it is called on.
        return QString(text).remove(QLatin1Char('&')) == buttonText;
    });
    return !button.isEmpty()
           && !request(QStringLiteral("widget_click"), {{QStringLiteral("oid"), button}, {QStringLiteral("mouseButton"), 1}}).contains(QStringLiteral("errName"));
}

// The function's name travels among the arguments under the key "function", so an argument with
// that key would be overwritten.
QJsonObject ProgramSession::callFunction(const QString &name, QJsonObject arguments)
{
    arguments.insert(QStringLiteral("function"), name);
    return request(QStringLiteral("custom_function"), arguments);
}

bool ProgramSession::waitForRenderIdle(int timeoutMs)
{
    // A render starts a moment after the change that asks for it: idle must hold for a while.
    int idleChecks = 0;
    return QTest::qWaitFor([&] {
        const bool busy = callFunction(QStringLiteral("render_in_progress")).value(QStringLiteral("inProgress")).toBool();
        // A single busy answer starts the count again: after idle, idle, busy, five more idle
        // answers in a row are needed.
        idleChecks = busy ? 0 : idleChecks + 1;
        return idleChecks >= 5;
    }, timeoutMs);
}

// A negative limit is left out of the request, which leaves the choice to the program. The limit
// returned is the one the program reports, so callers can measure against what really applies; 0
// means that no such value came back.
int ProgramSession::holdOutputs(int count, int limitMs)
{
    QJsonObject arguments{{QStringLiteral("count"), count}};
    if (limitMs >= 0)
        arguments.insert(QStringLiteral("limitMs"), limitMs);
    return callFunction(QStringLiteral("hold_outputs"), arguments).value(QStringLiteral("limitMs")).toInt();
}

// Asks for at least the given count, so more outputs held than expected pass as well.
bool ProgramSession::waitForHeldOutputs(int count)
{
    return TestLimits::waitFor([&] { return callFunction(QStringLiteral("held_outputs")).value(QStringLiteral("held")).toInt() >= count; });
}

// A negative count sends no count at all, as against 0, which is sent as a number.
void ProgramSession::releaseOutputs(int count)
{
    callFunction(QStringLiteral("release_outputs"), count < 0 ? QJsonObject() : QJsonObject{{QStringLiteral("count"), count}});
}

int ProgramSession::holdOutputRender(int limitMs)
{
    // Started before the request, so the time measured is never shorter than the hold itself,
    // however long the reply takes.
    m_renderHoldAsked.start();
    m_renderHoldLimitMs = callFunction(QStringLiteral("hold_output_render"), {{QStringLiteral("limitMs"), limitMs}})
                              .value(QStringLiteral("limitMs")).toInt();
    return m_renderHoldLimitMs;
}

// Tells a real fault from a run that was too slow to judge. While the render is held, the answer
// is empty. With a limit of 20000 ms, a hold found lost after 25000 ms is put down to the slow
// run, whereas one lost after 3000 ms returns the fault as it was passed in.
QString ProgramSession::renderHoldLost(const QString &fault)
{
    if (outputRenderHeld())
        return QString();
    // The timer is valid only after holdOutputRender(); without that call there is no limit to
    // blame.
    if (m_renderHoldAsked.isValid() && m_renderHoldAsked.elapsed() >= m_renderHoldLimitMs) {
        return QStringLiteral("the steps since the render was held took %1 ms, past the %2 ms it is held at most: "
                              "too slow a run to tell whether %3")
            .arg(m_renderHoldAsked.elapsed()).arg(m_renderHoldLimitMs).arg(fault);
    }
    return fault;
}

bool ProgramSession::waitForHeldOutputRender()
{
    return TestLimits::waitFor([this] { return outputRenderHeld(); });
}

bool ProgramSession::outputRenderHeld()
{
    return callFunction(QStringLiteral("held_output_render")).value(QStringLiteral("held")).toBool();
}

void ProgramSession::releaseOutputRender()
{
    callFunction(QStringLiteral("release_output_render"));
}

// Starts no timer, unlike holdOutputRender(), so renderHoldLost() cannot be used to judge this
// hold.
int ProgramSession::holdProjectRender(int limitMs)
{
    return callFunction(QStringLiteral("hold_project_render"), {{QStringLiteral("limitMs"), limitMs}})
        .value(QStringLiteral("limitMs")).toInt();
}

// The hold is only a request until a render arrives at it. Steps that rely on work being stopped
// have to wait here first.
bool ProgramSession::waitForHeldProjectRender()
{
    return TestLimits::waitFor(
        [this] { return callFunction(QStringLiteral("held_project_render")).value(QStringLiteral("held")).toBool(); });
}

void ProgramSession::releaseProjectRender()
{
    callFunction(QStringLiteral("release_project_render"));
}

// Like the other holds, it gives back the limit in the program's reply, which need not be the one
// asked for.
int ProgramSession::holdPictureLoad(int limitMs)
{
    return callFunction(QStringLiteral("hold_picture_load"), {{QStringLiteral("limitMs"), limitMs}})
        .value(QStringLiteral("limitMs")).toInt();
}

bool ProgramSession::waitForHeldPictureLoad()
{
    return TestLimits::waitFor(
        [this] { return callFunction(QStringLiteral("held_picture_load")).value(QStringLiteral("held")).toBool(); });
}

void ProgramSession::releasePictureLoad()
{
    callFunction(QStringLiteral("release_picture_load"));
}

// A hold separate from that of the picture load, with its own release, so a test may stop one and
// let the other run.
int ProgramSession::holdPicturePreview(int limitMs)
{
    return callFunction(QStringLiteral("hold_picture_preview"), {{QStringLiteral("limitMs"), limitMs}})
        .value(QStringLiteral("limitMs")).toInt();
}

void ProgramSession::releasePicturePreview()
{
    callFunction(QStringLiteral("release_picture_preview"));
}

QImage ProgramSession::grab(const QString &path)
{
    // The window above the others, as the screen shot takes what the screen shows.
    if (!activateWindow())
        return QImage();
    const QRect area = rectInWindow(path);
    const QString shot = m_home + QStringLiteral("/shots/image.png");
    // The shot has the same name each time. With the old file gone, a screenshot that failed
    // leaves a null image, where the last picture would otherwise pass for a new one.
    QFile::remove(shot);
    request(QStringLiteral("desktop_screenshot"));
    const QImage image(shot);
    return image.isNull() ? image : image.copy(area);
}

// Child widgets give their place relative to their parent, so the places have to be added up. For
// "MainWindow::pages::edit", with pages at 0,30 and edit at 10,5, the result lies at 10,35 with
// the size of edit.
QRect ProgramSession::rectInWindow(const QString &path)
{
    // The sum of the positions along the path below the window.
    const QStringList segments = path.split(QStringLiteral("::"));
    QPoint place;
    QSize size;
    // Begins with two segments: the window's own place on the desktop must not be added, as the
    // picture starts at the window's corner.
    for (int depth = 2; depth <= segments.size(); ++depth) {
        const QString oid = findPath(segments.mid(0, depth).join(QStringLiteral("::")), 0);
        if (oid.isEmpty())
            return QRect();
        const QJsonObject properties = objectProperties(oid);
        place += QPoint(properties.value(QStringLiteral("x")).toInt(), properties.value(QStringLiteral("y")).toInt());
        size = QSize(properties.value(QStringLiteral("width")).toInt(), properties.value(QStringLiteral("height")).toInt());
    }
    return QRect(place, size);
}

// Does not bring the main window to the front as grab() does, so a dialog that is in front stays
// there.
QImage ProgramSession::grabActiveWindow()
{
    const QString shot = m_home + QStringLiteral("/shots/image.png");
    QFile::remove(shot);
    request(QStringLiteral("desktop_screenshot"));
    return QImage(shot);
}

// The row counts from 0 in the model's order. True means that the double click was taken; whether
// the project has opened is for currentPage() to tell.
bool ProgramSession::openProjectCard(int row)
{
    const QString list = find(QStringLiteral("list-view"));
    return !list.isEmpty()
           && !request(QStringLiteral("model_item_action"),
                       {{QStringLiteral("oid"), list}, {QStringLiteral("row"), row}, {QStringLiteral("column"), 0},
                        {QStringLiteral("itemaction"), QStringLiteral("doubleclick")}, {QStringLiteral("mousebutton"), 1}})
                   .contains(QStringLiteral("errName"));
}

// Page 0 is the home page and page 1 the edit page. Waiting for home first keeps a page 1 that was
// already showing from passing as the newly opened project.
bool ProgramSession::openProjectFile(const QString &path)
{
    if (!TestLimits::waitFor([&] { return currentPage() == 0; }))
        return false;
    callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    return TestLimits::waitFor([&] { return currentPage() == 1; });
}

// Three outcomes share one list: empty when the home page came without a question, the dialog's
// texts when one was asked, or a sentence of its own when a step failed. The dialog is left open
// for the caller to answer.
QStringList ProgramSession::goHome()
{
    if (!click(QStringLiteral("edit-page__back-to-home")))
        return {QStringLiteral("no home button to click")};
    bool asked = false;
    // The page is looked at first, so the flag is set only when the home page is not showing. The
    // timeout of 0 keeps a single look from using up the wait.
    if (!TestLimits::waitFor([&] { return currentPage() == 0 || (asked = !modalClassName(0).isEmpty()); }))
        return {QStringLiteral("neither the home page nor a question came")};
    return asked ? modalTexts() : QStringList();
}

bool ProgramSession::newProjectFromTemplate(const QString &templateName)
{
    return TestLimits::waitFor([&] { return currentPage() == 0; })
           && chooseMenuEntry(QStringLiteral("home-page__project-list__new-project"),
                              QStringLiteral("home-page__project-list__templates-menu"), templateName)
           && TestLimits::waitFor([&] { return currentPage() == 1; });
}

// Opens the dialog from the project menu, sets its fields and waits until no modal widget is left.
// An empty profile leaves the dropdown as it is, and for formats other than PNG the transparency
// argument has no effect.
bool ProgramSession::chooseExportSettings(const QString &format, const QString &profile, bool transparency)
{
    const auto transparencyAsAsked = [&] {
        if (format != QLatin1String("PNG"))
            return true;
        const QString box = find(QStringLiteral("export-settings__transparency"));
        const auto checked = [&] { return objectProperties(box).value(QStringLiteral("checked")).toBool(); };
        // A click turns the box over, so it is made only when the state differs. A box that is
        // ticked already and asked to be ticked is left alone.
        return (checked() == transparency || clickObject(box)) &&
               TestLimits::waitFor([&] { return checked() == transparency; });
    };
    return chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                           QStringLiteral("Export settings")) &&
           chooseDropdownOption(find(QStringLiteral("export-settings__format")), format) &&
           (profile.isEmpty() ||
            chooseDropdownOption(find(QStringLiteral("export-settings__color-profile")), profile)) &&
           transparencyAsAsked() && click(QStringLiteral("export-settings__apply")) &&
           TestLimits::waitFor([&] { return modalClassName(50).isEmpty(); });
}

bool ProgramSession::startExport(const QString &path)
{
    return click(QStringLiteral("edit-page__export")) && answerFileDialog(path);
}

// Returns the preview window's place and size on the desktop, read only once it is visible. A null
// rectangle stands for keys that were not taken or a window that did not come.
QRect ProgramSession::showPreview()
{
    if (!pressKeys(QStringLiteral("Ctrl+M")))
        return QRect();
    const QString preview = findPath(QStringLiteral("PreviewWindow"));
    if (preview.isEmpty() ||
        !TestLimits::waitFor([&] { return objectProperties(preview).value(QStringLiteral("visible")).toBool(); }))
        return QRect();
    const QJsonObject properties = objectProperties(preview);
    return QRect(properties.value(QStringLiteral("x")).toInt(), properties.value(QStringLiteral("y")).toInt(),
                 properties.value(QStringLiteral("width")).toInt(), properties.value(QStringLiteral("height")).toInt());
}

bool ProgramSession::exportKeyOpensFileDialog()
{
    return pressKeys(QStringLiteral("Ctrl+E")) && modalClassName() == QLatin1String("QFileDialog");
}

bool ProgramSession::exportKeyBringsNoDialog()
{
    // The keys' reply comes once they are posted; the round trip after it, once they are handled.
    return pressKeys(QStringLiteral("Ctrl+E")) && handleQueuedEvents() && modalClassName(0).isEmpty();
}

bool ProgramSession::clickTabToggle()
{
    return clickObject(findPath(QStringLiteral("MainWindow::pages::edit::ribbon::outputActions::tabToggleButton")));
}

bool ProgramSession::chooseOutputOption(int output, const QString &field, const QString &option)
{
    return chooseDropdownOption(findPath(outputFieldPath(output, field)), option);
}

// Sets the number as a property of the spin box, without clicking into it or typing, so the
// read-only state that typeText() waits out does not matter.
bool ProgramSession::setOutputNumber(int output, const QString &field, int value)
{
    return setObjectProperties(findPath(outputFieldPath(output, QStringLiteral("QWidget::%1::ScrollBlockedQSpinBox").arg(field))),
                               {{QStringLiteral("value"), value}});
}

bool ProgramSession::setOutputFolder(int output, const QString &folder)
{
    return typeText(findPath(outputFieldPath(output, QStringLiteral("inputDirectory::QLineEdit"))), folder, true);
}

bool ProgramSession::startBatch()
{
    return clickObject(findPath(exportTabPath + QStringLiteral("::exportControls::exportStartButton")));
}

bool ProgramSession::closeBatchSummary()
{
    // Waits for this class by name, as another modal dialog may show while the batch runs, and its
    // OK must not be taken for the summary's.
    return TestLimits::waitFor([this] { return modalClassName(100) == QLatin1String("BatchCompletedDialog"); })
           && answerMessageBox(QStringLiteral("OK"));
}

// The toggle is clicked before and after, so the tab ends as it began. A step that fails breaks
// the chain and leaves the tab where it is.
bool ProgramSession::runBatch()
{
    return clickTabToggle() && startBatch() && closeBatchSummary() && clickTabToggle();
}

// The image has to differ from the canvas in size: without the question about the mismatch there
// is nothing to answer and the result is false. Answering "No" is what keeps the canvas.
bool ProgramSession::importImageKeepingCanvas(const QString &path)
{
    callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), path}});
    return TestLimits::waitFor([&] { return modalTexts().contains(QStringLiteral("Canvas size mismatch")); })
           && answerMessageBox(QStringLiteral("No"));
}

// The lookup itself is of no interest. Its reply shows that the program's event loop has gone
// round once more, so events posted before it have had their turn.
bool ProgramSession::handleQueuedEvents()
{
    return request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), QStringLiteral("MainWindow")}})
        .contains(QStringLiteral("oid"));
}

// Makes a single look and does not wait, which lets callers poll it. The answer is -1 when the
// page stack cannot be found or gives no index, so it is never mistaken for the home page's 0.
int ProgramSession::currentPage()
{
    const QJsonObject reply = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), QStringLiteral("MainWindow::pages")}});
    const QString oid = reply.value(QStringLiteral("oid")).toString();
    if (oid.isEmpty())
        return -1;
    return request(QStringLiteral("object_properties"), {{QStringLiteral("oid"), oid}})
        .value(QStringLiteral("currentIndex")).toInt(-1);
}

// The window manager may take a while to act, or not comply, so the request alone is not enough:
// the window itself has to report that it is active.
bool ProgramSession::activateWindow()
{
    const QString window = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), QStringLiteral("MainWindow")}})
                               .value(QStringLiteral("oid")).toString();
    if (window.isEmpty())
        return false;
    request(QStringLiteral("widget_activate_focus"), {{QStringLiteral("oid"), window}});
    return TestLimits::waitFor([&] {
        return request(QStringLiteral("object_properties"), {{QStringLiteral("oid"), window}})
            .value(QStringLiteral("isActiveWindow")).toBool();
    });
}

const QString ProgramSession::canvasOverlayPath =
    QStringLiteral("MainWindow::pages::edit::canvasSplitter::viewerContainer::viewer::Hud:_:View");
const QString ProgramSession::canvasPath = QStringLiteral("MainWindow::pages::edit::canvasSplitter::viewerContainer::viewer");
const QString ProgramSession::exportTabPath = QStringLiteral("MainWindow::pages::edit::canvasSplitter::tabContainer::tabWidget::exportTab");
// Built from exportTabPath, which must stay defined above it: objects in one source file are
// initialised in the order of their definitions.
const QString ProgramSession::outputPanelPath =
    exportTabPath + QStringLiteral("::exportScroller::qt_scrollarea_viewport::exportScrollArea::outputWidget");
const QString ProgramSession::contentPanelPath =
    QStringLiteral("MainWindow::pages::edit::canvasSplitter::tabContainer::tabWidget::editTab::controlsSplitter::"
                   "toolWidget::toolsScroller::qt_scrollarea_viewport::toolsScrollArea::contentWidget");

QString ProgramSession::outputFieldPath(int output, const QString &field)
{
    // The first output has no number in its name, so 0 gives "OutputItem", 1 gives "OutputItem-1"
    // and 2 gives "OutputItem-2".
    return outputPanelPath + QStringLiteral("::contents::contentsInner::OutputItem")
           + (output ? QStringLiteral("-%1").arg(output) : QString()) + QStringLiteral("::outputContent::") + field;
}

// The project as the running program holds it, without saving. Text that is not valid JSON gives
// an empty object.
QJsonObject ProgramSession::documentJson()
{
    return QJsonDocument::fromJson(projectDocument().toUtf8()).object();
}

// A path that is not found gives an empty id, which activateObject() turns down before it sends
// anything.
bool ProgramSession::activate(const QString &path)
{
    return activateObject(request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), path}}).value(QStringLiteral("oid")).toString());
}

bool ProgramSession::activateObject(const QString &oid)
{
    if (oid.isEmpty() || request(QStringLiteral("widget_activate_focus"), {{QStringLiteral("oid"), oid}}).contains(QStringLiteral("errName")))
        return false;
    // Focus can arrive later than the reply. Returning before it has would let the keys that
    // follow go to the widget that had it before.
    return TestLimits::waitFor([&] {
        return request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("focus")}})
                   .value(QStringLiteral("oid")).toString() == oid;
    });
}

QString ProgramSession::focusedWidget()
{
    return request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("focus")}})
        .value(QStringLiteral("oid")).toString();
}

// Gives the path where focusedWidget() gives the id. Paths can be compared with the constants
// above, while ids serve further requests.
QString ProgramSession::focusedPath()
{
    return request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("focus")}})
        .value(QStringLiteral("path")).toString();
}

// The focus is tested at both ends of the chain: a window that has it at first may lose it during
// the round trips. It does not wait for the focus to come, so a caller that expects it soon has to
// ask again.
bool ProgramSession::keysSettledIn(WId window)
{
    // KWin takes a turn of its own after it took a click to give the keys to the window clicked: two round
    // trips through the window manager.
    return DesktopWindows::keyboardFocus() == window && DesktopWindows::syncWithWindowManager(TestLimits::waitMs())
           && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && handleQueuedEvents()
           && DesktopWindows::keyboardFocus() == window;
}

// Activates the main window first and names no target widget, so it is meant for the window's
// shortcuts. For keys into a dialog or a particular field, pressKeysInFocus() leaves the active
// window alone.
bool ProgramSession::pressKeys(const QString &sequence)
{
    if (!activateWindow())
        return false;
    const QJsonObject reply = request(QStringLiteral("shortcut"), {{QStringLiteral("keysequence"), sequence}});
    return !reply.contains(QStringLiteral("errName")) && m_client.lastError().isEmpty();
}

// Row and item path together name an item, in the form in which model_items reports them;
// clickModelItem() passes them on from there.
bool ProgramSession::clickViewItem(const QString &viewQaid, int row, const QString &itemPath)
{
    const QString view = find(viewQaid);
    return !view.isEmpty()
           && !request(QStringLiteral("model_item_action"),
                       {{QStringLiteral("oid"), view}, {QStringLiteral("itempath"), itemPath}, {QStringLiteral("row"), row},
                        {QStringLiteral("column"), 0}, {QStringLiteral("itemaction"), QStringLiteral("click")},
                        {QStringLiteral("mousebutton"), 1}})
                   .contains(QStringLiteral("errName"));
}

bool ProgramSession::clickLayerVisibility(int row)
{
    // The eye is drawn 10 pixels in from the row's left edge, 10 pixels wide.
    const QString view = find(QStringLiteral("edit-page__layer-list"));
    // The offset of 15 from the left edge is the middle of the eye: 10 pixels in plus half of its
    // 10.
    return !view.isEmpty()
           && !request(QStringLiteral("model_item_action"),
                       {{QStringLiteral("oid"), view}, {QStringLiteral("row"), row}, {QStringLiteral("column"), 0},
                        {QStringLiteral("itemaction"), QStringLiteral("click")}, {QStringLiteral("mousebutton"), 1},
                        {QStringLiteral("origin"), QStringLiteral("Left")}, {QStringLiteral("offset_x"), 15}})
                   .contains(QStringLiteral("errName"));
}

QString ProgramSession::projectDocument()
{
    return callFunction(QStringLiteral("project_document")).value(QStringLiteral("document")).toString();
}

// Sends the keys to whichever widget has the focus at this moment and fails if there is none.
bool ProgramSession::pressKeysInFocus(const QString &sequence)
{
    const QString focus = focusedWidget();
    return !focus.isEmpty()
           && !request(QStringLiteral("shortcut"), {{QStringLiteral("oid"), focus}, {QStringLiteral("keysequence"), sequence}})
                   .contains(QStringLiteral("errName"));
}

// Looks for the text at all levels of the model, depth first, and clicks the first item that has
// it. The text has to match exactly; of several equal ones, the later ones cannot be reached this
// way.
bool ProgramSession::clickModelItem(const QString &qaid, const QString &text)
{
    const QString view = find(qaid);
    if (view.isEmpty())
        return false;
    QJsonObject target;
    const std::function<void(const QJsonArray &)> search = [&](const QJsonArray &items) {
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            // The test for an empty target keeps the first match, since the walk goes on through
            // the remaining items.
            if (target.isEmpty() && item.value(QStringLiteral("value")).toString() == text)
                target = item;
            search(item.value(QStringLiteral("items")).toArray());
        }
    };
    search(request(QStringLiteral("model_items"), {{QStringLiteral("oid"), view}}).value(QStringLiteral("items")).toArray());
    return !target.isEmpty()
           && clickViewItem(qaid, target.value(QStringLiteral("row")).toInt(), target.value(QStringLiteral("itempath")).toString());
}

// Flattens the tree of graphics items into one list in which an item is followed directly by its
// descendants, with the depth to tell them apart: a box at 0, its handles at 1, then the next box
// at 0. selectedBox() relies on this order.
QList<ProgramSession::CanvasItem> ProgramSession::canvasItems()
{
    const QString view = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), canvasOverlayPath}})
                             .value(QStringLiteral("oid")).toString();
    QList<CanvasItem> found;
    const std::function<void(const QJsonArray &, int)> collect = [&](const QJsonArray &items, int depth) {
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            // The place comes as text, so "120,45" becomes the point 120,45 in the view.
            const QStringList position = item.value(QStringLiteral("viewpos")).toString().split(QLatin1Char(','));
            found.append({item.value(QStringLiteral("classes")).toArray().first().toString(),
                          QPoint(position.value(0).toInt(), position.value(1).toInt()),
                          item.value(QStringLiteral("visible")).toBool(), depth});
            collect(item.value(QStringLiteral("items")).toArray(), depth + 1);
        }
    };
    if (!view.isEmpty())
        collect(request(QStringLiteral("graphicsitems"), {{QStringLiteral("oid"), view}}).value(QStringLiteral("items")).toArray(), 0);
    return found;
}

// Finds the first layer box that is selected and has visible handles. Selection is not reported as
// such; it is read from the rotation handle, which counts as shown only for a selected box. On
// false, both results keep the values they had.
bool ProgramSession::selectedBox(QPoint *centre, QList<QPoint> *handles)
{
    const QList<CanvasItem> items = canvasItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).depth != 0 || items.at(i).className != QLatin1String("Hud::LayerEditor"))
            continue;
        QList<QPoint> shown;
        bool selected = false;
        // The entries after a box belong to it until the next one at depth 0, so the loop stops
        // there and does not collect another layer's handles.
        for (int j = i + 1; j < items.size() && items.at(j).depth > 0; ++j) {
            const CanvasItem &child = items.at(j);
            if (child.className == QLatin1String("Hud::LayerEditorRotationHandle"))
                selected = child.visible;
            else if (child.visible && child.className == QLatin1String("QGraphicsObject"))
                shown.append(child.centre);
        }
        if (selected && !shown.isEmpty()) {
            *centre = items.at(i).centre;
            *handles = shown;
            return true;
        }
    }
    return false;
}

// The point is in pixels of the view, as canvasItems() and selectedBox() give it, not in pixels of
// the project's canvas. The click goes to the viewport inside the overlay, the child widget in
// which a graphics view receives its mouse events.
bool ProgramSession::clickOnCanvas(const QPoint &point, bool doubleClick)
{
    const QString viewport = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), canvasOverlayPath + QStringLiteral("::QWidget")}})
                                 .value(QStringLiteral("oid")).toString();
    return !viewport.isEmpty()
           && !request(QStringLiteral("widget_click"),
                       {{QStringLiteral("oid"), viewport}, {QStringLiteral("mouseButton"), 1},
                        {QStringLiteral("pos"), QStringLiteral("%1,%2").arg(point.x()).arg(point.y())},
                        {QStringLiteral("mouseAction"), doubleClick ? QStringLiteral("doubleclick") : QStringLiteral("click")}})
                   .contains(QStringLiteral("errName"));
}

// Source and destination are the same viewport, so the drag stays within the view, and both points
// are measured from its top left corner. True means that the request was taken, not that anything
// moved.
bool ProgramSession::dragOnCanvas(const QPoint &from, const QPoint &to)
{
    const QString viewport = request(QStringLiteral("widget_by_path"), {{QStringLiteral("path"), canvasOverlayPath + QStringLiteral("::QWidget")}})
                                 .value(QStringLiteral("oid")).toString();
    return !viewport.isEmpty()
           && !request(QStringLiteral("drag_n_drop"),
                       {{QStringLiteral("srcoid"), viewport}, {QStringLiteral("destoid"), viewport},
                        {QStringLiteral("srcpos"), QStringLiteral("%1,%2").arg(from.x()).arg(from.y())},
                        {QStringLiteral("destpos"), QStringLiteral("%1,%2").arg(to.x()).arg(to.y())}})
                   .contains(QStringLiteral("errName"));
}
