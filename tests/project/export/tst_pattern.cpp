/*
 * Checks how file-name patterns become names: the expansion of tokens, the step from an expanded
 * name to a path inside the export folder, and the preview of an output's first file. initTestCase
 * writes four small pictures and builds a project of five layers; expansion reads that project for
 * each row and changes only a copy of the job's entries. firstFileNames builds its own project but
 * loads the same pictures, so it too depends on initTestCase having run. targetPath needs neither,
 * only the folders and links it makes itself. QtTest feeds the rows of a *_data slot one by one to
 * the slot it is named after.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/FilenamePattern.h"
#include "project/export/FilenamePreview.h"
#include "project/export/FormatPNG.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtTest/QTest>

#include <memory>

using namespace Project::Export;

class FilenamePatternTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void expansion_data();
    void expansion();
    void targetPath_data();
    void targetPath();
    void firstFileNames_data();
    void firstFileNames();

private:
    std::unique_ptr<Project::Project> m_project;
    // The layer at index 1 of m_project, kept so that expansion can pick one of its items for each
    // row. Not to be used once cleanupTestCase has reset the project.
    Project::ImageLayer *m_shirt = nullptr;
    // A template job: expansion copies it and fills in Shirt's entry, whose item id is left null
    // here.
    QList<BatchItemEntry> m_entries;
};

void FilenamePatternTest::initTestCase()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/assets");
    QVERIFY(QDir().mkpath(folder));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // QImage::save takes the format from the extension. The second dot in photo.final.jpg matters:
    // the content-name row expects "photo", the part before the first dot.
    for (const char *name : {"beach.jpg", "photo.final.jpg", "pier.png", "logo.png"})
        QVERIFY(picture.save(folder + QLatin1Char('/') + QLatin1String(name)));

    m_project.reset(new Project::Project);
    auto assets = m_project->assetManager().lock();
    // Index 0: a text layer of 12 items; 1: an image layer of 3; 2: a solid layer; 3: an image
    // layer of one item; 4: a solid layer whose name tries to leave the folder.
    auto *title = new Project::TextLayer(QStringLiteral("one"), m_project.get());
    title->setName(QStringLiteral("Title"));
    // The constructor's text is item 0, so the loop adds items 1 to 11 and item i carries the text
    // i. Twelve items give the content numbers three digits, as in "003".
    for (int i = 1; i < 12; ++i)
        title->appendItem(new Project::TextLayerItem(QString::number(i), title));
    title->setCurrentIndex(3);
    m_shirt = new Project::ImageLayer(assets->assetForFile(folder + QStringLiteral("/beach.jpg")));
    m_shirt->setName(QStringLiteral("Shirt"));
    m_shirt->addItem(assets->assetForFile(folder + QStringLiteral("/photo.final.jpg")));
    m_shirt->addItem(assets->assetForFile(folder + QStringLiteral("/pier.png")));
    m_shirt->setCurrentIndex(0);
    auto *backdrop = new Project::SolidLayer;
    backdrop->setName(QStringLiteral("Backdrop"));
    auto *logo = new Project::ImageLayer(assets->assetForFile(folder + QStringLiteral("/logo.png")));
    logo->setName(QStringLiteral("Logo"));
    auto *evil = new Project::SolidLayer;
    evil->setName(QStringLiteral("../../etc/passwd:*?"));
    const QList<Project::Layer *> layers{title, m_shirt, backdrop, logo, evil};
    for (int i = 0; i < layers.size(); ++i)
        m_project->addLayer(layers.at(i), i);
    // Tokens such as {layer1.name} count from 0 in this order, so the rows hold only if the
    // project keeps the list as written.
    QCOMPARE(m_project->layers(), layers);

    // A job's entries run from the project's last layer to its first.
    m_entries = {{evil, QUuid()}, {logo, logo->item(0)->id()}, {backdrop, QUuid()}, {m_shirt, QUuid()},
                 {title, title->item(3)->id()}};
}

void FilenamePatternTest::cleanupTestCase()
{
    m_project.reset();
    // Objects released with deleteLater() go when their DeferredDelete event is delivered; sending
    // those events by hand destroys them here, without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// sequence is the job's position from 0, totalJobs the length of the run and shirtItem the Shirt
// item the job shows. Title shows item 3 in every row and stands behind Shirt in joined names, as
// it does in the entries.
void FilenamePatternTest::expansion_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("totalJobs");
    QTest::addColumn<int>("shirtItem");
    QTest::addColumn<QString>("expected");

    const QString year = QString::number(QDate::currentDate().year());
    const QString month = QString::number(QDate::currentDate().month());

    // Numbers start at 1 and have one digit more than the run's length: position 4 is "005" of 12
    // jobs, "05" of 9 and "0005" of 100.
    QTest::newRow("sequence of 12 jobs") << "{sequence}" << 4 << 12 << 0 << "005";
    QTest::newRow("sequence of 9 jobs") << "{sequence}" << 4 << 9 << 0 << "05";
    QTest::newRow("sequence of 100 jobs") << "{sequence}" << 4 << 100 << 0 << "0005";
    // Content numbers, unlike the sequence, start at 0, and their width follows the layer's item
    // count: Title's item 3 of 12 is "003", Shirt's item 0 of 3 is "00".
    QTest::newRow("content name: file base name, text number") << "{sequence}-{content.name}" << 2 << 6 << 1 << "03-photo-003";
    QTest::newRow("first item is number 0") << "{content.number}" << 0 << 1 << 0 << "00-003";
    // Only layers with more than one item take part, joined by "-": Logo with its single item and
    // the two solid layers are left out.
    QTest::newRow("layer names of multi-item layers") << "{layer.name}" << 0 << 1 << 2 << "Shirt-Title";
    QTest::newRow("layer and content name") << "{layer.name+content.name}" << 0 << 1 << 2 << "Shirtpier-Title003";
    QTest::newRow("layer and content number") << "{layer.name+content.number}" << 0 << 1 << 2 << "Shirt02-Title003";
    // layer1 is Shirt, as the index counts from 0. A "-" before the property works like the ".".
    QTest::newRow("layer by index") << "{layer1.name}_{layer2-name}" << 0 << 1 << 0 << "Shirt_Backdrop";
    QTest::newRow("file of a layer by index") << "{layer1.filename}" << 0 << 1 << 0 << "beach.jpg";
    // A known token with nothing to give, such as the file of a solid layer or an index past the
    // last layer, expands to nothing; the "x" shows that the rest of the pattern stays.
    QTest::newRow("file of a solid layer") << "x{layer2.filename}" << 0 << 1 << 0 << "x";
    QTest::newRow("layer index out of range") << "x{layer9.name}" << 0 << 1 << 0 << "x";
    // An unknown token loses its braces and keeps its text. Tokens are case-sensitive, so
    // {Sequence} counts as unknown.
    QTest::newRow("unknown token") << "proof-{client}" << 0 << 1 << 0 << "proof-client";
    QTest::newRow("capital letter") << "{Sequence}" << 0 << 1 << 0 << "Sequence";
    // An opening brace without a partner drops the text after it, while a lone closing brace is
    // plain text. With "{{" the first brace vanishes and the second starts the token.
    QTest::newRow("open token dropped") << "a{b" << 0 << 1 << 0 << "a";
    QTest::newRow("closing brace outside") << "x}y" << 0 << 1 << 0 << "x}y";
    QTest::newRow("double opening brace") << "{{sequence}" << 0 << 1 << 0 << "01";
    QTest::newRow("date") << "{year}-{month}" << 0 << 1 << 0 << year + QLatin1Char('-') + month;
    // What a token yields has separators, reserved and control characters replaced one for one by
    // "_", so "passwd:*?" ends as "passwd___". Literal text of the pattern is exempt: the "/" in
    // "sub/{sequence}" stays and can name a sub-folder.
    QTest::newRow("layer name with a path and reserved characters") << "{layer4.name}" << 0 << 1 << 0 << ".._.._etc_passwd___";
    QTest::newRow("unknown token with separators") << "{a/b\\c}" << 0 << 1 << 0 << "a_b_c";
    // A plain char literal streamed into the row would end at a NUL, so this one goes in through
    // arg().
    QTest::newRow("control characters") << QStringLiteral("{a\tb%1c}").arg(QChar(0)) << 0 << 1 << 0 << "a_b_c";
    QTest::newRow("literal text is left alone") << "sub/{sequence}" << 0 << 1 << 0 << "sub/01";
}

void FilenamePatternTest::expansion()
{
    QFETCH(QString, pattern);
    QFETCH(int, sequence);
    QFETCH(int, totalJobs);
    QFETCH(int, shirtItem);
    QFETCH(QString, expected);

    QList<BatchItemEntry> entries = m_entries;
    // Index 3 is Shirt's entry in m_entries; if the order of that list changes, this index must
    // follow.
    entries[3].itemId = m_shirt->item(shirtItem)->id();
    const FilenamePattern expansion(m_project->layers(), entries, sequence, totalJobs);
    QCOMPARE(expansion.expand(pattern), expected);
}

// In expected, "/out" stands for the real export folder, and an empty value means the name is
// refused. "%1" in error marks where that folder appears in the message.
void FilenamePatternTest::targetPath_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << "005" << "/out/005.png" << "";
    QTest::newRow("existing sub-folder") << "sub/005" << "/out/sub/005.png" << "";
    // Leading dots go from the last part of the name, also behind a sub-folder. A name of dots
    // alone has nothing left and is refused, and the message quotes it as it came: "..." and
    // ".png" make "....png".
    QTest::newRow("leading dots removed") << "..hidden" << "/out/hidden.png" << "";
    QTest::newRow("parent folder") << "../005" << ""
                                    << "Could not export \"../005.png\", the name leads outside the folder \"%1\".";
    QTest::newRow("parent through a sub-folder") << "a/../../005" << ""
                                                 << "Could not export \"a/../../005.png\", the name leads outside the folder \"%1\".";
    QTest::newRow("empty") << "" << "" << "Could not export \".png\", the file-name pattern gives an empty name.";
    QTest::newRow("only dots") << "..." << "" << "Could not export \"....png\", the file-name pattern gives an empty name.";
    QTest::newRow("hidden name in a sub-folder") << "sub/.x" << "/out/sub/x.png" << "";
    QTest::newRow("sub-folder without a name") << "sub/" << "" << "Could not export \"sub/.png\", the file-name pattern gives an empty name.";
    // Sub-folders that are links: judged by where they lead, not by their text.
    QTest::newRow("linked sub-folder leading elsewhere") << "away/005" << ""
                                                         << "Could not export \"away/005.png\", the name leads outside the folder \"%1\".";
    QTest::newRow("new folder under a link leading elsewhere") << "away/new/005" << ""
                                                               << "Could not export \"away/new/005.png\", the name leads outside the folder \"%1\".";
    // The path returned keeps the link's own name and not that of the folder it leads to.
    QTest::newRow("linked sub-folder inside") << "inside/005" << "/out/inside/005.png" << "";
}

void FilenamePatternTest::targetPath()
{
    QFETCH(QString, baseName);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    const QString folder = TestSupport::testRoot() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(TestSupport::testRoot() + QStringLiteral("/elsewhere")));
    // This slot runs once per row, so from the second row on the links exist and these calls fail
    // without harm; their results are not read.
    QFile::link(TestSupport::testRoot() + QStringLiteral("/elsewhere"), folder + QStringLiteral("/away"));
    QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/inside"));
    QString message;
    const QString path = FilenamePattern::targetPath(folder, baseName, QStringLiteral("png"), &message);
    // mid(4) cuts "/out": "/out/sub/005.png" leaves "/sub/005.png", which goes behind the real
    // folder.
    QCOMPARE(path, expected.isEmpty() ? QString() : QDir::cleanPath(folder) + expected.mid(4));
    // arg() prints a warning when the text has no placeholder, so only rows with "%1" go through
    // it. For an accepted name an untouched, null message equals the empty error.
    QCOMPARE(message, error.contains(QLatin1String("%1")) ? error.arg(QDir::cleanPath(folder)) : error);
}

// The name an output's first file gets in the run the project would start now: the second output's
// first file is the run's second, numbered to the run's length and named by the output's format.
void FilenamePatternTest::firstFileNames_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("contentVariations");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Without a layer of several items no content tells the files apart: they are numbered.
    QTest::newRow("one item, content names") << 1 << true << "{sequence}-{content.name}" << "02.png";
    // One item goes to each output before the next item's turn, so the run's second file still
    // shows item 0, beach.jpg.
    QTest::newRow("three items, content names") << 3 << true << "{sequence}-{content.name}" << "02-beach.png";
    QTest::newRow("three items, layer numbers") << 3 << true << "{sequence}-{layer.name+content.number}" << "02-Shirt00.png";
    QTest::newRow("three items, numbers only") << 3 << true << "{sequence}" << "02.png";
    // The recorded look decides here, not the first item: pier.png was added last and is the item
    // shown.
    QTest::newRow("export list of one look") << 3 << false << "{sequence}-{content.name}" << "02-pier.png";
}

void FilenamePatternTest::firstFileNames()
{
    QFETCH(int, items);
    QFETCH(bool, contentVariations);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/assets");
    Project::Project project;
    auto assets = project.assetManager().lock();
    auto *shirt = new Project::ImageLayer(assets->assetForFile(folder + QStringLiteral("/beach.jpg")));
    shirt->setName(QStringLiteral("Shirt"));
    if (items == 3) {
        shirt->addItem(assets->assetForFile(folder + QStringLiteral("/photo.final.jpg")));
        shirt->addItem(assets->assetForFile(folder + QStringLiteral("/pier.png")));
    }
    project.addLayer(shirt, 0);
    // The list's look: the item shown when it was recorded.
    project.addBatchItem(new BatchItem(project.layers(), QStringLiteral("Look"), &project));
    auto *png = new BatchOutput(10, 10);
    png->setFormat(new FormatPNG);
    png->setFilenamePattern(pattern);
    project.addBatchOutput(png);
    // A new project already has one output, which makes the PNG output the second; the "02" in the
    // rows rests on that.
    QCOMPARE(project.batchOutputs().size(), 2);
    const FilenamePreview preview(project, contentVariations);
    QCOMPARE(preview.firstFileName(*png, pattern), expected);
    // The first output's file opens the run, so it is number 1 in each row and takes that output's
    // jpg extension.
    QCOMPARE(preview.firstFileName(*project.batchOutputs().first(), QStringLiteral("{sequence}")), QStringLiteral("01.jpg"));
}

// The Q_OBJECT class is declared in a .cpp, so moc's result has to be included here, after the
// class.
BRELVO_TEST_MAIN_WITH(QGuiApplication, FilenamePatternTest)
#include "tst_pattern.moc"
