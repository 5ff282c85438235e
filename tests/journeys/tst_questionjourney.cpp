// A user who repeats a command while the program asks a question about the first one: the window
// behind the question takes no input, and what reaches the program anyway is turned away, so the
// first command ends once, as answered.
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineF>

#include <algorithm>

namespace {

// A project of the given number of solid layers, saved as the given version of the program would.
void writeProject(const QString &path, int layers, const QString &version)
{
    const QString ownVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    Project::Project project(QSize(400, 300));
    for (int i = 0; i < layers; ++i)
        project.addLayer(new Project::SolidLayer(&project), 0);
    QVERIFY(project.save(path, QVariantMap()));
    QCoreApplication::setApplicationVersion(ownVersion);
}

int layerCount(ProgramSession &program)
{
    return program.documentJson().value(QStringLiteral("layers")).toArray().size();
}

// The automation server turns input away from a window that a modal dialog blocks, naming the dialog.
bool blockedByMessage(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("errName")).toString() == QLatin1String("BlockedByModalDialog")
           && reply.value(QStringLiteral("errDesc")).toString().contains(QStringLiteral("MessageDialog"));
}

QByteArray text(const QJsonObject &reply)
{
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

const QString unsavedChangesQuestion = QStringLiteral("You have unsaved changes in your project");

// Starts the program, opens the saved project of one layer at path, adds a layer and goes home, where the
// program asks about the change.
void goHomeFromAChangedProject(ProgramSession &program, const QString &path)
{
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(layerCount(program), 2);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.goHome().contains(unsavedChangesQuestion));
}

// A point in the selected layer's box on the canvas, halfway from its centre to a corner, clear of the
// handles: where a user takes hold of the box to move it.
bool selectedBoxGrip(ProgramSession &program, QPoint *grip)
{
    QPoint centre;
    QList<QPoint> handles;
    if (!program.selectedBox(&centre, &handles))
        return false;
    const auto distance = [centre](const QPoint &point) { return QLineF(point, centre).length(); };
    const QPoint corner = *std::max_element(handles.cbegin(), handles.cend(),
                                            [&distance](const QPoint &a, const QPoint &b) { return distance(a) < distance(b); });
    if (corner == centre)
        return false;
    *grip = centre + (corner - centre) / 2;
    return true;
}

// The project's document as compact JSON without what a replay renews by itself: a text layer's
// texture id, and, when asked, which layers are selected.
QByteArray replayedDocument(const QString &document, bool withoutSelection)
{
    QJsonObject json = QJsonDocument::fromJson(document.toUtf8()).object();
    QJsonArray layers = json.value(QStringLiteral("layers")).toArray();
    for (int i = 0; i < layers.size(); ++i) {
        QJsonObject layer = layers.at(i).toObject();
        layer.remove(QStringLiteral("textureId"));
        if (withoutSelection)
            layer.remove(QStringLiteral("selected"));
        layers.replace(i, layer);
    }
    json.insert(QStringLiteral("layers"), layers);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

class QuestionJourney : public QObject
{
    Q_OBJECT

private slots:
    void projectCardOpenedAgainWhileItsMessageIsUp();
    void redoAfterUndoingEverythingAsksNothing();
    void projectOpenedWhileTheCloseQuestionIsUp_data();
    void projectOpenedWhileTheCloseQuestionIsUp();
    void windowClosedWhileTheCloseQuestionIsUp();
    void closeQuestionAnsweredWithTheKeys_data();
    void closeQuestionAnsweredWithTheKeys();
};

void QuestionJourney::projectCardOpenedAgainWhileItsMessageIsUp()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/open-twice");
    QDir().mkpath(home);
    // Made by an earlier version: reading it raises a message while the project opens.
    writeProject(home + QStringLiteral("/earlier.brelvo"), 1, QStringLiteral("0.9.0"));
    if (QTest::currentTestFailed())
        return;
    // Another project, outside the home folder so that the home page shows no card of it.
    const QString other = TestSupport::testRoot() + QStringLiteral("/open-twice-other.brelvo");
    writeProject(other, 2, QCoreApplication::applicationVersion());
    if (QTest::currentTestFailed())
        return;

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    // Opened once, the project is a card on the home page.
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), home + QStringLiteral("/earlier.brelvo")}});
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Project created in older version")));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Project created in older version")));

    // A second double click on the card while the message is up.
    const QJsonObject again = program.client().request(
        QStringLiteral("model_item_action"),
        {{QStringLiteral("oid"), program.find(QStringLiteral("list-view"))}, {QStringLiteral("row"), 0},
         {QStringLiteral("column"), 0}, {QStringLiteral("itemaction"), QStringLiteral("doubleclick")},
         {QStringLiteral("mousebutton"), 1}});
    QVERIFY2(blockedByMessage(again), text(again));
    // An open that reaches the window meanwhile is ignored: the project being read stays.
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), other}});
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(program.process().state(), QProcess::Running);

    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(layerCount(program), 1);
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// Undo and redo replay the document; they never ask. A user imports a picture of another size than the
// canvas and answers the question about it with No, adds a text layer, moves it and adds a solid layer;
// then undoes everything with Ctrl+Z and redoes it all with Ctrl+Shift+Z: nothing is asked again, every
// step is there to redo, and the end is the very document the user had made.
void QuestionJourney::redoAfterUndoingEverythingAsksNothing()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("redo-asks-nothing"));
    QVERIFY(!home.isEmpty());
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(imagePath));

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("2 x 2.5 inch")));
    QVERIFY(program.activateWindow());
    QStringList states{program.projectDocument()};
    // The document once the step the user took has come through.
    const auto stepTaken = [&] {
        if (!TestLimits::waitFor([&] { return program.projectDocument() != states.last(); }) || !program.waitForRenderIdle())
            return false;
        states.append(program.projectDocument());
        return true;
    };

    QVERIFY(program.importImageKeepingCanvas(imagePath));
    QVERIFY(stepTaken());
    QVERIFY(program.click(QStringLiteral("edit-page__add-text-layer")));
    QVERIFY(stepTaken());
    QPoint grip;
    BRELVO_TRY_VERIFY(selectedBoxGrip(program, &grip));
    QVERIFY(program.dragOnCanvas(grip, grip + QPoint(40, 30)));
    QVERIFY(stepTaken());
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    QVERIFY(stepTaken());
    QCOMPARE(layerCount(program), 3);

    // Undoing a step leaves no layer selected where the step had selected one: the selection of the
    // documents on the way back may differ.
    for (int state = states.size() - 2; state >= 0; --state) {
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
        BRELVO_TRY_COMPARE(replayedDocument(program.projectDocument(), true), replayedDocument(states.at(state), true));
    }
    BRELVO_TRY_COMPARE(program.property(QStringLiteral("edit-page__undo"), QStringLiteral("enabled")).toBool(), false);
    for (int state = 1; state < states.size(); ++state) {
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+Z")));
        BRELVO_TRY_COMPARE(replayedDocument(program.projectDocument(), true), replayedDocument(states.at(state), true));
        QVERIFY(program.handleQueuedEvents());
        const QJsonObject modal =
            program.client().request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}});
        if (modal.value(QStringLiteral("errName")).toString() != QLatin1String("NoActiveWindow"))
            QFAIL(qPrintable(QStringLiteral("The redo asked: ") + program.modalTexts().join(QLatin1Char(' '))));
    }
    QCOMPARE(replayedDocument(program.projectDocument(), false), replayedDocument(states.last(), false));
    QCOMPARE(program.property(QStringLiteral("edit-page__redo"), QStringLiteral("enabled")).toBool(), false);
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void QuestionJourney::projectOpenedWhileTheCloseQuestionIsUp_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes") << QStringLiteral("Yes");
    QTest::newRow("No") << QStringLiteral("No");
}

// A saved project gets a layer and the user goes home; while the question about the change is up, a client
// asks the program to open another project, and to import pictures. Both are refused, saying why; the answer then saves, or lets
// go, the project asked about, and leaves the other file alone. Once the close has ended, opens go through.
void QuestionJourney::projectOpenedWhileTheCloseQuestionIsUp()
{
    QFETCH(QString, answer);
    const QString home = ProgramSession::freshHome(QStringLiteral("close-question-open-") + answer);
    QVERIFY(!home.isEmpty());
    const QString changed = home + QStringLiteral("/changed.brelvo");
    const QString other =
        TestSupport::testRoot() + QStringLiteral("/close-question-other-") + answer + QStringLiteral(".brelvo");
    writeProject(changed, 1, QCoreApplication::applicationVersion());
    writeProject(other, 3, QCoreApplication::applicationVersion());
    if (QTest::currentTestFailed())
        return;
    const QByteArray otherBefore = fileDigest(other);
    const QString picture = home + QStringLiteral("/quarters.png");
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(picture));

    ProgramSession program(home);
    goHomeFromAChangedProject(program, changed);
    if (QTest::currentTestFailed())
        return;

    const QJsonObject refused = program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), other}});
    QVERIFY2(refused.value(QStringLiteral("errName")).toString() == QLatin1String("CloseUnderWay"), text(refused));
    // Pictures imported into the project asked about are refused alike: the answer keeps or lets go of the
    // project as it was when asked.
    const QJsonObject imported = program.callFunction(QStringLiteral("import_multiple_image"),
                                                      {{QStringLiteral("images"), QJsonArray{picture, picture}}});
    QVERIFY2(imported.value(QStringLiteral("errName")).toString() == QLatin1String("CloseUnderWay"), text(imported));
    QVERIFY(program.modalTexts().contains(unsavedChangesQuestion));
    QVERIFY(program.answerMessageBox(answer));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.documentJson().isEmpty());
    QCOMPARE(journeySavedDocument(changed).value(QStringLiteral("layers")).toArray().size(),
             answer == QLatin1String("Yes") ? 2 : 1);
    QCOMPARE(fileDigest(other), otherBefore);

    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), other}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    BRELVO_TRY_COMPARE(layerCount(program), 3);
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// The user goes home with a change unsaved, and while the question about it is up the window is closed:
// the window's close is refused, saying why, instead of asking again over the question; No to the one
// question then lets the change go, and the program goes on.
void QuestionJourney::windowClosedWhileTheCloseQuestionIsUp()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("close-window-during-question"));
    QVERIFY(!home.isEmpty());
    ProgramSession program(home);
    QVERIFY(program.logEverything());
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(layerCount(program), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.goHome().contains(unsavedChangesQuestion));

    const auto modal = [&program] {
        return program.client()
            .request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}})
            .value(QStringLiteral("oid"))
            .toString();
    };
    const QString question = modal();
    const QJsonObject reply = program.client().request(
        QStringLiteral("widget_close"), {{QStringLiteral("oid"), program.findPath(QStringLiteral("MainWindow"))}});
    QVERIFY2(!reply.contains(QStringLiteral("errName")), text(reply));
    // The program's output since the last look comes with each look.
    QString output;
    const auto refused = [&program, &output] {
        output += program.log();
        return output.contains(QStringLiteral("Refused while the project closes: closing the window."));
    };
    const auto askedAgain = [&] {
        return modal() != question && program.modalTexts().contains(unsavedChangesQuestion);
    };
    BRELVO_TRY_VERIFY(refused() || askedAgain());
    QVERIFY2(refused(), "a second question came over the first");
    // The word to the user goes by itself, leaving the one question.
    BRELVO_TRY_COMPARE(modal(), question);
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QCOMPARE(program.process().state(), QProcess::Running);
    QVERIFY(program.documentJson().isEmpty());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void QuestionJourney::closeQuestionAnsweredWithTheKeys_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("savedLayers");
    QTest::addColumn<int>("pageAfter");
    QTest::newRow("Return on Yes") << QStringLiteral("Yes") << 2 << 0;
    QTest::newRow("Tab to No, Return") << QStringLiteral("No") << 1 << 0;
    QTest::newRow("Tab to Cancel, Return") << QStringLiteral("Cancel") << 1 << 1;
}

// A saved project gets a layer and the user goes home; the question about the change is answered with
// the keys, Tab to the answer and Return, as a user answers it: the answer with the keyboard is the one
// given, whichever is drawn as the main one. No lets the change go and leaves the file as it was; Cancel
// stays on the project with its change, the file untouched.
void QuestionJourney::closeQuestionAnsweredWithTheKeys()
{
    QFETCH(QString, answer);
    QFETCH(int, savedLayers);
    QFETCH(int, pageAfter);
    const QString home = ProgramSession::freshHome(QStringLiteral("close-question-keys-") + answer);
    QVERIFY(!home.isEmpty());
    const QString changed = home + QStringLiteral("/changed.brelvo");
    writeProject(changed, 1, QCoreApplication::applicationVersion());
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = fileDigest(changed);

    ProgramSession program(home);
    goHomeFromAChangedProject(program, changed);
    if (QTest::currentTestFailed())
        return;

    const auto focusedText = [&program] {
        return program.objectProperties(program.focusedWidget()).value(QStringLiteral("text")).toString().remove(QLatin1Char('&'));
    };
    // The question opens with the keyboard on its main answer; Tab goes on through the others.
    QCOMPARE(focusedText(), QStringLiteral("Yes"));
    for (int tabs = 0; tabs < 3 && focusedText() != answer; ++tabs)
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
    QCOMPARE(focusedText(), answer);
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Return")));

    BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
    BRELVO_TRY_COMPARE(program.currentPage(), pageAfter);
    QCOMPARE(journeySavedDocument(changed).value(QStringLiteral("layers")).toArray().size(), savedLayers);
    if (answer != QLatin1String("Yes"))
        QCOMPARE(fileDigest(changed), before);
    if (answer == QLatin1String("Cancel"))
        QCOMPARE(layerCount(program), 2);
    else
        QVERIFY(program.documentJson().isEmpty());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, QuestionJourney)
#include "tst_questionjourney.moc"
