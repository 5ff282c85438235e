// A user who repeats a command while the program asks a question about the first one: the window
// behind the question takes no input, and what reaches the program anyway is turned away, so the
// first command ends once, as answered.
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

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

} // namespace

class QuestionJourney : public QObject
{
    Q_OBJECT

private slots:
    void projectCardOpenedAgainWhileItsMessageIsUp();
    void redoPressedAgainWhileItsQuestionIsUp();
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
    QTRY_COMPARE_WITH_TIMEOUT(program.currentPage(), 0, journeyStepTimeoutMs);
    // Opened once, the project is a card on the home page.
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), home + QStringLiteral("/earlier.brelvo")}});
    QTRY_VERIFY_WITH_TIMEOUT(program.modalTexts().contains(QStringLiteral("Project created in older version")),
                             journeyStepTimeoutMs);
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(program.currentPage(), 1, journeyStepTimeoutMs);
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QTRY_COMPARE_WITH_TIMEOUT(program.currentPage(), 0, journeyStepTimeoutMs);
    QVERIFY(program.openProjectCard(0));
    QTRY_VERIFY_WITH_TIMEOUT(program.modalTexts().contains(QStringLiteral("Project created in older version")),
                             journeyStepTimeoutMs);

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
    QTRY_COMPARE_WITH_TIMEOUT(program.currentPage(), 1, journeyStepTimeoutMs);
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(layerCount(program), 1);
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void QuestionJourney::redoPressedAgainWhileItsQuestionIsUp()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/redo-twice");
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QDir().mkpath(home);
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(imagePath));

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("5 x 7 inch")));

    // The image on the template's canvas asks whether the canvas should take the image's size.
    QVERIFY(program.importImageKeepingCanvas(imagePath));
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(program), 1, journeyStepTimeoutMs);
    QVERIFY(program.click(QStringLiteral("edit-page__undo")));
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(program), 0, journeyStepTimeoutMs);

    // Redoing the layer asks again; Redo pressed once more while the question is up.
    QVERIFY(program.click(QStringLiteral("edit-page__redo")));
    QTRY_VERIFY_WITH_TIMEOUT(program.modalTexts().contains(QStringLiteral("Canvas size mismatch")), journeyStepTimeoutMs);
    const QJsonObject again = program.client().request(
        QStringLiteral("widget_click"),
        {{QStringLiteral("oid"), program.find(QStringLiteral("edit-page__redo"))}, {QStringLiteral("mouseButton"), 1}});
    QVERIFY2(blockedByMessage(again), text(again));
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));

    // One question, one layer.
    QTest::qWait(500);
    QCOMPARE(program.client().request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}})
                 .value(QStringLiteral("errName")).toString(),
             QStringLiteral("NoActiveWindow"));
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(layerCount(program), 1);
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, QuestionJourney)
#include "tst_questionjourney.moc"
