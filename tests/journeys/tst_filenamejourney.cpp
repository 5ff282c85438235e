// File names typed without an extension into the program's save dialogs: an export's file gets its
// format's extension and a project's file ".brelvo", and the question whether to replace a file
// asks about that final name.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <memory>
#include <utility>

class FileNameJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void exportNameGetsTheFormatsExtension_data();
    void exportNameGetsTheFormatsExtension();
    void replacingAsksAboutTheFinalName();
    void projectNameGetsTheProjectExtension();

private:
    // Presses Ctrl+E in the window and types the name into the file dialog that opens.
    bool exportAs(const QString &name)
    {
        return m_program->exportKeyOpensFileDialog() && m_program->typeIntoFileDialog(name);
    }
    // The file type chosen in the open file dialog.
    QString fileTypeShown()
    {
        const QString types = m_program->findChildPath(QString(), [](const QString &path, const QJsonObject &) {
            return path.endsWith(QStringLiteral("::fileTypeCombo"));
        });
        return m_program->objectProperties(types).value(QStringLiteral("currentText")).toString();
    }
    // The format of the picture in the file as its content tells, and the picture's size; an
    // invalid size when the file holds no picture.
    static QSize pictureIn(const QString &path, FREE_IMAGE_FORMAT *format)
    {
        const QByteArray name = QFile::encodeName(path);
        *format = FreeImage_GetFileType(name.constData(), 0);
        FIBITMAP *bitmap = FreeImage_Load(*format, name.constData());
        if (!bitmap)
            return QSize();
        const QSize size(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap)));
        FreeImage_Unload(bitmap);
        return size;
    }

    // Where a new project's dialogs open: the user's documents folder.
    QString m_documents;
    std::unique_ptr<ProgramSession> m_program;
};

void FileNameJourney::initTestCase()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/file-names");
    QDir(home).removeRecursively();
    m_documents = home + QStringLiteral("/Documents");
    QVERIFY(QDir().mkpath(m_documents));
    const QString picture = home + QStringLiteral("/quarters.png");
    QVERIFY(journeyQuarteredPicture(QSize(160, 120)).save(picture));

    m_program = std::make_unique<ProgramSession>(home);
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    m_program->callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), picture}});
    BRELVO_TRY_COMPARE(m_program->currentPage(), 1);
    QVERIFY(m_program->waitForRenderIdle());
}

void FileNameJourney::cleanup()
{
    // A case that failed with a question or a file dialog open closes them, so the next case starts
    // from the window.
    for (int open = 0; open < 3; ++open) {
        const QString modal = m_program->modalClassName(100);
        if (modal.isEmpty())
            return;
        const QString answer = modal == QLatin1String("QFileDialog") ? QStringLiteral("Cancel") : QStringLiteral("No");
        if (!m_program->answerMessageBox(answer)
            || !TestLimits::waitFor([&] { return m_program->modalClassName(100) != modal; }))
            return;
    }
}

void FileNameJourney::cleanupTestCase()
{
    if (m_program && m_program->process().state() == QProcess::Running)
        QVERIFY(m_program->quit());
}

void FileNameJourney::exportNameGetsTheFormatsExtension_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("content");
    const QString jpeg = QStringLiteral("JPEG image (*.jpg *.jpeg)");
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString tiff = QStringLiteral("TIFF image (*.tiff *.tif)");
    QTest::newRow("JPEG") << QStringLiteral("JPEG") << jpeg << QStringLiteral("holiday") << QStringLiteral("holiday.jpg")
                          << int(FIF_JPEG);
    QTest::newRow("PNG") << QStringLiteral("PNG") << png << QStringLiteral("holiday") << QStringLiteral("holiday.png")
                         << int(FIF_PNG);
    QTest::newRow("TIFF") << QStringLiteral("TIFF") << tiff << QStringLiteral("holiday") << QStringLiteral("holiday.tiff")
                          << int(FIF_TIFF);
    // An extension the filter does not list is part of the name.
    QTest::newRow("PNG, other extension") << QStringLiteral("PNG") << png << QStringLiteral("holiday.final")
                                          << QStringLiteral("holiday.final.png") << int(FIF_PNG);
    // The formats' other extensions are theirs too, in any case.
    QTest::newRow("JPEG as .jpeg") << QStringLiteral("JPEG") << jpeg << QStringLiteral("photo.JPEG")
                                   << QStringLiteral("photo.JPEG") << int(FIF_JPEG);
    QTest::newRow("TIFF as .tif") << QStringLiteral("TIFF") << tiff << QStringLiteral("scan.tif") << QStringLiteral("scan.tif")
                                  << int(FIF_TIFF);
}

void FileNameJourney::exportNameGetsTheFormatsExtension()
{
    QFETCH(QString, format);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(int, content);
    const QString target = m_documents + QLatin1Char('/') + written;

    QVERIFY(m_program->chooseExportSettings(format));
    QVERIFY(m_program->exportKeyOpensFileDialog());
    // The file type names the format, as the project's names the program.
    QCOMPARE(fileTypeShown(), filter);
    QVERIFY(m_program->typeIntoFileDialog(typed));
    // Idle once the export's file is written.
    QVERIFY(m_program->waitForRenderIdle());
    const QStringList files = QDir(m_documents).entryList(QDir::Files);
    QVERIFY2(files.contains(written) && (typed == written || !files.contains(typed)),
             qPrintable(QStringLiteral("the documents folder holds: ") + files.join(QStringLiteral(", "))));

    FREE_IMAGE_FORMAT read = FIF_UNKNOWN;
    QCOMPARE(pictureIn(target, &read), QSize(160, 120));
    QCOMPARE(int(read), content);
}

void FileNameJourney::replacingAsksAboutTheFinalName()
{
    // A file of the final name and none of the typed one: the dialog has no file of the typed name to
    // ask about, so the program asks about the final one.
    const QString target = m_documents + QStringLiteral("/kept.png");
    const QString bare = m_documents + QStringLiteral("/kept");
    const QByteArray before("not a picture yet");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(m_program->chooseExportSettings(QStringLiteral("PNG")));

    // No: the file stays as it was, and the file dialog is still there to choose another name.
    QVERIFY(exportAs(QStringLiteral("kept")));
    BRELVO_TRY_VERIFY(QFile::exists(bare) || m_program->modalClassName(100) == QLatin1String("MessageDialog"));
    QVERIFY2(!QFile::exists(bare), "the typed name was written without a question");
    QVERIFY2(m_program->modalTexts().contains(QStringLiteral("\"kept.png\" already exists. Do you want to replace it?")),
             qPrintable(m_program->modalTexts().join(QStringLiteral(" | "))));
    QVERIFY(m_program->answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(m_program->modalClassName(), QStringLiteral("QFileDialog"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Yes, to the same name typed again: the canvas replaces the file.
    QVERIFY(m_program->typeIntoFileDialog(QStringLiteral("kept")));
    BRELVO_TRY_COMPARE(m_program->modalClassName(), QStringLiteral("MessageDialog"));
    QVERIFY(m_program->answerMessageBox(QStringLiteral("Yes")));
    BRELVO_TRY_VERIFY(QImage(target).size() == QSize(160, 120));
    QVERIFY(m_program->waitForRenderIdle());
    QVERIFY(!QFile::exists(bare));
}

void FileNameJourney::projectNameGetsTheProjectExtension()
{
    // The first save of the new project asks for its file, as Save as does afterwards.
    for (const auto &save : {std::make_pair(QStringLiteral("Ctrl+S"), QStringLiteral("album")),
                             std::make_pair(QStringLiteral("Ctrl+Alt+S"), QStringLiteral("album copy"))}) {
        const QString saved = m_documents + QLatin1Char('/') + save.second + QStringLiteral(".brelvo");
        const QString bare = m_documents + QLatin1Char('/') + save.second;
        QVERIFY(m_program->pressKeys(save.first));
        QVERIFY(m_program->typeIntoFileDialog(save.second));
        BRELVO_TRY_VERIFY(QFile::exists(saved) || QFile::exists(bare));
        QVERIFY2(QFile::exists(saved) && !QFile::exists(bare), qPrintable(save.first + QStringLiteral(" saved the typed name alone")));
    }

    // The home page has their cards, and a card opens its project.
    QVERIFY(m_program->click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    const QString cards = m_program->find(QStringLiteral("list-view"));
    const auto cardNames = [&] {
        QStringList names = m_program->viewTexts(cards);
        names.sort();
        return names;
    };
    BRELVO_TRY_COMPARE(cardNames(), (QStringList{QStringLiteral("album"), QStringLiteral("album copy")}));
    QVERIFY(m_program->openProjectCard(0));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 1);
    QCOMPARE(m_program->documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
}

QTEST_MAIN(FileNameJourney)
#include "tst_filenamejourney.moc"
