// Export settings and the export tab on a picture without content variations, as a user meets them:
// a quality typed into the export settings is the one the next export writes, an added output names
// its files like the first, and the batch count follows every change of the custom export list.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace {

// The first value of the file's first quantisation table, in file order. The encoder scales the base
// table's 16 by the quality: 3 at quality 90, 10 at quality 70.
int firstQuantisationValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const int marker = bytes.indexOf(QByteArray("\xFF\xDB", 2));
    // Marker, length (2 bytes), precision and table number (1 byte), then the 64 values.
    return marker < 0 || marker + 5 >= bytes.size() ? -1 : int(quint8(bytes.at(marker + 5)));
}

} // namespace

class ExportTabJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedQualityIsTheOneExported();
    void addedOutputAndExportListCount();

private:
    QString exportCount()
    {
        return m_program->objectProperties(m_program->findPath(ProgramSession::exportTabPath
                                                               + QStringLiteral("::exportControls::exportCountLabel")))
            .value(QStringLiteral("text")).toString();
    }
    QString batchPanelChild(const QString &name)
    {
        const QString panel = m_program->findPath(ProgramSession::exportTabPath
                                                  + QStringLiteral("::exportScroller::qt_scrollarea_viewport::exportScrollArea::batchWidget"));
        return m_program->findChildPath(panel, [name](const QString &path, const QJsonObject &) {
            return path.endsWith(QStringLiteral("::") + name);
        });
    }

    QString m_home;
    std::unique_ptr<ProgramSession> m_program;
};

void ExportTabJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("export-tab"));
    QVERIFY(!m_home.isEmpty());
    const QString picture = m_home + QStringLiteral("/quarters.png");
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(picture));
    m_program = std::make_unique<ProgramSession>(m_home);
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    m_program->callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), picture}});
    BRELVO_TRY_COMPARE(m_program->currentPage(), 1);
    QVERIFY(m_program->waitForRenderIdle());
}

void ExportTabJourney::cleanupTestCase()
{
    if (m_program && m_program->process().state() == QProcess::Running)
        QVERIFY(m_program->releaseAllAndQuit());
}

void ExportTabJourney::typedQualityIsTheOneExported()
{
    ProgramSession &program = *m_program;
    // Ctrl+Shift+E, the quality selected whole and typed over, Tab, Apply.
    QVERIFY(program.activateWindow());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+E")));
    const QString field = program.findIn(program.find(QStringLiteral("export-settings__quality")), QStringLiteral("spinner"));
    // A click into the number, as a user makes it, puts it into editing.
    QVERIFY(program.activateObject(field));
    QVERIFY(program.clickObject(program.findIn(field, QStringLiteral("lineedit"))));
    BRELVO_TRY_VERIFY(!program.objectProperties(field).value(QStringLiteral("readOnly")).toBool());
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("90")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
    QVERIFY(program.click(QStringLiteral("export-settings__apply")));
    BRELVO_TRY_VERIFY(program.modalClassName(100).isEmpty());

    // Opened again, the dialog shows the typed quality.
    QVERIFY(program.activateWindow());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Shift+E")));
    const QString reopened = program.findIn(program.find(QStringLiteral("export-settings__quality")), QStringLiteral("spinner"));
    QCOMPARE(program.objectProperties(reopened).value(QStringLiteral("value")).toInt(), 90);
    QVERIFY(program.click(QStringLiteral("export-settings__cancel")));
    BRELVO_TRY_VERIFY(program.modalClassName(100).isEmpty());

    // Ctrl+E writes the JPEG at that quality.
    const QString path = m_home + QStringLiteral("/typed.jpg");
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.typeIntoFileDialog(path));
    BRELVO_TRY_VERIFY(QFile::exists(path));
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(firstQuantisationValue(path), 3);
}

void ExportTabJourney::addedOutputAndExportListCount()
{
    ProgramSession &program = *m_program;
    // Two looks recorded for the custom export list from the edit tab.
    for (int look = 0; look < 2; ++look) {
        QVERIFY(program.click(QStringLiteral("edit-page__add-custom-export")));
        BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("CustomExportItemCreateDialog"));
        const QString ok = program.findChildPath(QString(), [](const QString &path, const QJsonObject &) {
            return path.endsWith(QStringLiteral("CustomExportItemCreateDialog::footer::btn_ok"));
        });
        QVERIFY(program.clickObject(ok));
        BRELVO_TRY_VERIFY(program.modalClassName(100).isEmpty());
    }

    // One picture of one item: the first output numbers its files, and so does the one "+" adds,
    // which takes a name of its own.
    QVERIFY(program.clickTabToggle());
    const QString firstName = program.findPath(ProgramSession::outputFieldPath(0, QStringLiteral("inputFilename")));
    BRELVO_TRY_VERIFY(!program.objectProperties(firstName).value(QStringLiteral("enabled")).toBool());
    QVERIFY(program.clickObject(program.findPath(ProgramSession::outputPanelPath + QStringLiteral("::header::addButton"))));
    const QString addedName = program.findPath(ProgramSession::outputFieldPath(1, QStringLiteral("inputFilename")));
    BRELVO_TRY_VERIFY(!program.objectProperties(addedName).value(QStringLiteral("enabled")).toBool());
    QCOMPARE(program.objectProperties(program.findIn(addedName, QStringLiteral("selected-item"))).value(QStringLiteral("text")).toString(),
             QStringLiteral("Export number only"));
    const QString addedTitle = program.findPath(ProgramSession::outputPanelPath
                                                + QStringLiteral("::contents::contentsInner::OutputItem-1::header::outputName"));
    QCOMPARE(program.objectProperties(addedTitle).value(QStringLiteral("text")).toString(), QStringLiteral("Default 2"));
    BRELVO_TRY_COMPARE(exportCount(), QStringLiteral("2 images will be exported (1 item to 2 output formats)"));

    // The custom export list: its count, and the count once an entry is removed.
    QVERIFY(program.clickObject(batchPanelChild(QStringLiteral("customExportListButton"))));
    BRELVO_TRY_COMPARE(exportCount(), QStringLiteral("4 images will be exported (2 items to 2 output formats)"));
    QVERIFY(program.clickObject(batchPanelChild(QStringLiteral("btn_delete"))));
    BRELVO_TRY_COMPARE(exportCount(), QStringLiteral("2 images will be exported (1 item to 2 output formats)"));
}

BRELVO_TEST_MAIN_WITH(QApplication, ExportTabJourney)
#include "tst_exporttabjourney.moc"
