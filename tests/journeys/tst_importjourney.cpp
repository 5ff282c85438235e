// Importing several pictures at once: the program asks what to make of them, and a user who answers
// with Return gets the answer its blue button offers.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

class ImportJourney : public QObject
{
    Q_OBJECT

private slots:
    void severalPicturesAnsweredWithReturn();
};

void ImportJourney::severalPicturesAnsweredWithReturn()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("import-answered-with-return"));
    QVERIFY(!home.isEmpty());
    QJsonArray pictures;
    for (int i = 0; i < 3; ++i) {
        const QString path = home + QStringLiteral("/picture-%1.png").arg(i);
        QVERIFY(journeyQuarteredPicture(QSize(160 + 40 * i, 120)).save(path));
        pictures.append(path);
    }

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    program.callFunction(QStringLiteral("import_multiple_image"), {{QStringLiteral("images"), pictures}});
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Multiple image import")));

    // Return where the keyboard is in the question, as a user presses it.
    const QString focus = program.focusedPath();
    QVERIFY2(focus.contains(QStringLiteral("::MultiImageImportDialog::")), qPrintable(focus));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Return")));
    // The import adds its layers in one step.
    const auto layers = [&program] { return program.documentJson().value(QStringLiteral("layers")).toArray(); };
    BRELVO_TRY_VERIFY(!layers().isEmpty());
    QCOMPARE(layers().size(), 1);
    const QJsonObject layer = layers().first().toObject();
    const QJsonArray items = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("items")).toArray();
    QVERIFY2(items.size() == 3, QJsonDocument(layer).toJson(QJsonDocument::Compact).constData());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, ImportJourney)
#include "tst_importjourney.moc"
