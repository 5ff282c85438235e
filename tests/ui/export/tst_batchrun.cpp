// A batch set up through the panels as a user would, run by the real engine and exporter, its files
// read back with exiftool, and its end reported by the completion dialog.
#include "app/Settings.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/MultiLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/Exporter.h"
#include "render/RenderEngine.h"
#include "render/export/Batcher.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchControls.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/MetadataControls.h"
#include "ui/export/OutputControls.h"
#include "ui/export/OutputItem.h"
#include "ui/export/OutputList.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DropdownBoxInlineHelp.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace Project::Export;

class TestBatchRun : public QObject
{
    Q_OBJECT

    QString m_out;
    QString m_assets;
    QString m_font;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<QWidget> m_window;
    OutputControls *m_outputs = nullptr;
    MetadataControls *m_metadata = nullptr;
    BatchControls *m_batch = nullptr;

    // Types a folder into an output row's folder field, as a user would.
    static void typeFolder(OutputItem *row, const QString &folder)
    {
        auto *edit = row->directoryInput()->findChild<QLineEdit *>();
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, folder);
    }

    // Runs the project's batch to its end with the real engine and exporter; an error fails the test.
    void runWholeBatch(bool contentVariations)
    {
        RenderEngine engine(m_project.get());
        Exporter exporter;
        Batcher batcher(m_project.get(), &engine, &exporter);
        QSignalSpy completed(&batcher, &Batcher::processingCompleted);
        batcher.process(contentVariations);
        QVERIFY(TestLimits::waitFor([&completed]() { return completed.count() > 0; }));
        QVERIFY2(batcher.errors().isEmpty(), qPrintable(batcher.errors().join(QLatin1Char('\n'))));
    }

    OutputItem *addOutput()
    {
        QTest::mouseClick(m_outputs->addButton(), Qt::LeftButton);
        return qobject_cast<OutputItem *>(m_outputs->list()->widgetAt(m_outputs->list()->count() - 1));
    }

    QJsonArray exiftool(const QStringList &files)
    {
        QProcess process;
        process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-G1"),
                                                              QStringLiteral("-ICC_Profile:ProfileDescription"),
                                                              QStringLiteral("-IPTC:By-line"), QStringLiteral("-IPTC:Writer-Editor"),
                                                              QStringLiteral("-IPTC:CopyrightNotice"),
                                                              QStringLiteral("-EXIF:Copyright")} + files);
        if (!process.waitForFinished(TestLimits::waitMs()))
            return QJsonArray();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    }

private slots:
    void initTestCase()
    {
        RenderEngine::registerMetaTypes();
        const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QVERIFY(font >= 0);
        m_font = QFontDatabase::applicationFontFamilies(font).value(0);
        m_assets = TestSupport::testRoot() + QStringLiteral("/assets");
        QVERIFY(QDir().mkpath(m_assets));
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < colours.size(); ++i) {
            QImage picture(96, 64, QImage::Format_RGB32);
            picture.fill(colours.at(i));
            QVERIFY(picture.save(m_assets + QStringLiteral("/photo%1.png").arg(i)));
        }
    }

    void init()
    {
        App::Settings::instance().clearOverrides();
        m_out = TestSupport::testRoot() + QStringLiteral("/out");
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        m_project.reset(new Project::Project(QSize(96, 64)));
        const QList<BatchOutput *> defaults = m_project->batchOutputs();
        m_project->removeBatchOutputs(defaults);
        qDeleteAll(defaults);
        auto assets = m_project->assetManager().lock();
        auto *photos = new Project::ImageLayer(assets->assetForFile(m_assets + QStringLiteral("/photo0.png")));
        photos->addItem(assets->assetForFile(m_assets + QStringLiteral("/photo1.png")));
        photos->addItem(assets->assetForFile(m_assets + QStringLiteral("/photo2.png")));
        photos->setName(QStringLiteral("Photos"));
        auto *captions = new Project::TextLayer(QStringLiteral("One"), QFont(m_font, 12), m_project.get());
        captions->appendItem(new Project::TextLayerItem(QStringLiteral("Two"), captions));
        captions->setName(QStringLiteral("Captions"));
        m_project->addLayer(photos, 0);
        m_project->addLayer(captions, 0);

        m_window.reset(new QWidget);
        auto *layout = new QVBoxLayout(m_window.get());
        m_batch = new BatchControls(m_window.get());
        m_outputs = new OutputControls(m_window.get());
        m_metadata = new MetadataControls(m_window.get());
        layout->addWidget(m_batch);
        layout->addWidget(m_outputs);
        layout->addWidget(m_metadata);
        m_window->resize(480, 1000);
        m_batch->setProject(m_project.get());
        m_outputs->setProject(m_project.get());
        m_metadata->setProject(m_project.get());
        TestSupport::showActive(m_window.get());
        // What the main window does when the batch tab is shown.
        m_batch->updateContentVariations();
        m_metadata->updateFromProject();
    }

    void cleanup()
    {
        m_window.reset();
        m_project.reset();
        App::Settings::instance().clearOverrides();
    }

    void twelveFilesWithProfilesAndMetadata()
    {
        // Outputs: JPEG and PNG with Adobe RGB, both into one folder with the layer-number pattern.
        OutputItem *jpeg = addOutput();
        typeFolder(jpeg, m_out);
        TestSupport::chooseFromDropdown(jpeg->filenameInput(), QStringLiteral("Layer name with Content number, Export number"));
        OutputItem *png = addOutput();
        TestSupport::chooseFromDropdown(png->formatInput(), QStringLiteral("PNG"));
        TestSupport::chooseFromDropdown(png->colorProfileInput(), QStringLiteral("Adobe RGB (1998)"));
        typeFolder(png, m_out);
        TestSupport::chooseFromDropdown(png->filenameInput(), QStringLiteral("Layer name with Content number, Export number"));
        QCOMPARE(m_project->batchOutputs().size(), 2);

        // Metadata typed in the panel, which marks the project modified.
        m_project->setModified(false);
        QTest::keyClicks(m_metadata->creatorInput(), QStringLiteral("Ana Lima"));
        QTest::keyClicks(m_metadata->copyrightInput(), QStringLiteral("(c) Studio Norte"));
        QVERIFY(m_project->modified());

        QCOMPARE(m_batch->variationsList()->count(), 2);
        QCOMPARE(m_batch->contentExportMode(), BatchControls::ContentVariations);

        RenderEngine engine(m_project.get());
        Exporter exporter;
        Batcher batcher(m_project.get(), &engine, &exporter);
        QSignalSpy completed(&batcher, &Batcher::processingCompleted);
        batcher.process(m_batch->contentExportMode() == BatchControls::ContentVariations);
        QVERIFY(TestLimits::waitFor([&completed]() { return completed.count() > 0; }));
        QVERIFY2(batcher.errors().isEmpty(), qPrintable(batcher.errors().join(QLatin1Char('\n'))));

        const QStringList files = QDir(m_out).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 12);
        // Every combination of the three photos and two captions, once per format.
        const QRegularExpression name(QStringLiteral("^\\d+-(Photos\\d+-Captions\\d+|Captions\\d+-Photos\\d+)\\.(jpg|png)$"));
        QSet<QString> combinations;
        for (const QString &file : files) {
            const QRegularExpressionMatch match = name.match(file);
            QVERIFY2(match.hasMatch(), qPrintable(file));
            combinations.insert(match.captured(0).section(QLatin1Char('-'), 1));
        }
        QCOMPARE(combinations.size(), 12);

        QStringList paths;
        for (const QString &file : files)
            paths.append(m_out + QLatin1Char('/') + file);
        const QJsonArray tags = exiftool(paths);
        QCOMPARE(tags.size(), 12);
        for (const QJsonValue &value : tags) {
            const QJsonObject object = value.toObject();
            const QString file = object.value(QStringLiteral("SourceFile")).toString();
            QCOMPARE(object.value(QStringLiteral("IPTC:Writer-Editor")).toString(), QStringLiteral("Ana Lima"));
            QCOMPARE(object.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("(c) Studio Norte"));
            QCOMPARE(object.value(QStringLiteral("IFD0:Copyright")).toString(), QStringLiteral("(c) Studio Norte"));
            const QString profile = object.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
            if (file.endsWith(QLatin1String(".png")))
                QVERIFY2(profile.contains(QLatin1String("Adobe RGB")), qPrintable(file + QLatin1Char(' ') + profile));
            else
                QVERIFY2(profile.isEmpty(), qPrintable(file + QLatin1Char(' ') + profile)); // JPEG files carry no profile
        }

        BatchCompletedDialog dialog(&batcher, 1500);
        QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("12 of 12 items successfully exported to"));
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Batch Processing Finished (1.500 seconds)"));
        // One folder, listed once.
        QCOMPARE(dialog.exportLocations()->findChildren<QPushButton *>().size(), 1);
        QCOMPARE(dialog.exportLocations()->findChild<QLineEdit *>()->text(), m_out);
    }

    // Before a run, each Filename choice shows the name its output's first file gets: the run then
    // writes that name, with the output's extension and the run's numbering, in either mode.
    void previewsNameTheFilesTheRunWrites_data()
    {
        QTest::addColumn<bool>("contentVariations");
        QTest::newRow("content variations") << true;
        QTest::newRow("custom export list") << false;
    }

    void previewsNameTheFilesTheRunWrites()
    {
        QFETCH(bool, contentVariations);
        if (!contentVariations) {
            // One look of the project: the second photo with the first caption.
            qobject_cast<Project::MultiLayer *>(m_project->layers().at(1))->setCurrentIndex(1);
            m_project->addBatchItem(new BatchItem(m_project->layers(), QStringLiteral("Look"), m_project.get()));
            QTest::mouseClick(m_batch->customExportListButton(), Qt::LeftButton);
        }
        QCOMPARE(m_batch->contentExportMode() == BatchControls::ContentVariations, contentVariations);
        // What the main window tells the outputs when the batch panel's mode changes.
        m_outputs->setContentVariations(contentVariations);

        const QString contentNames = QStringLiteral("{sequence}-{content.name}");
        const QString layerNumbers = QStringLiteral("{sequence}-{layer.name+content.number}");
        OutputItem *tiff = addOutput();
        TestSupport::chooseFromDropdown(tiff->formatInput(), QStringLiteral("TIFF"));
        TestSupport::chooseFromDropdown(tiff->filenameInput(), QStringLiteral("Content name/number, Export number"));
        typeFolder(tiff, m_out + QStringLiteral("/tiff"));
        OutputItem *png = addOutput();
        TestSupport::chooseFromDropdown(png->formatInput(), QStringLiteral("PNG"));
        TestSupport::chooseFromDropdown(png->filenameInput(), QStringLiteral("Layer name with Content number, Export number"));
        typeFolder(png, m_out + QStringLiteral("/png"));
        // Adding an output made the rows anew.
        tiff = qobject_cast<OutputItem *>(m_outputs->list()->widgetAt(0));
        const QString tiffPreview = tiff->filenameInput()->helpText(contentNames);
        const QString pngPreview = png->filenameInput()->helpText(layerNumbers);
        // The other presets name the same file but for their own tokens.
        QCOMPARE(png->filenameInput()->helpText(QStringLiteral("{sequence}")).section(QLatin1Char('.'), 0, 0),
                 pngPreview.section(QLatin1Char('-'), 0, 0));

        runWholeBatch(contentVariations);
        if (QTest::currentTestFailed())
            return;
        // Numbered names sort in the order of the run: the first of each folder is the output's first.
        QCOMPARE(QDir(m_out + QStringLiteral("/tiff")).entryList(QDir::Files, QDir::Name).value(0), tiffPreview);
        QCOMPARE(QDir(m_out + QStringLiteral("/png")).entryList(QDir::Files, QDir::Name).value(0), pngPreview);
    }

    // An output of its own size with relayout lays the layers out anew on that canvas: a picture
    // fitted to the canvas fits the output's, and a text keeps its size in pixels.
    void relaidOutputLaysLayersOutOnItsCanvas()
    {
        m_project.reset(new Project::Project(QSize(120, 180)));
        m_batch->setProject(m_project.get());
        m_outputs->setProject(m_project.get());
        const QList<BatchOutput *> defaults = m_project->batchOutputs();
        m_project->removeBatchOutputs(defaults);
        qDeleteAll(defaults);
        // A green square with a black middle, fitted to the canvas, and a red word over it.
        QImage square(120, 120, QImage::Format_RGB32);
        square.fill(Qt::green);
        for (int y = 40; y < 80; ++y) {
            for (int x = 40; x < 80; ++x)
                square.setPixel(x, y, qRgb(0, 0, 0));
        }
        const QString squareFile = m_assets + QStringLiteral("/square.png");
        QVERIFY(square.save(squareFile));
        auto *picture = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(squareFile));
        picture->setFillMode(Project::ImageLayer::Fit);
        auto *word = new Project::TextLayer(QStringLiteral("HH"), QFont(m_font, 16), m_project.get());
        word->setColor(Qt::red);
        m_project->addLayer(picture, 0);
        m_project->addLayer(word, 0);

        OutputItem *png = addOutput();
        TestSupport::chooseFromDropdown(png->formatInput(), QStringLiteral("PNG"));
        TestSupport::chooseFromDropdown(png->sizeModeInput(), QStringLiteral("Custom size with relayout"));
        for (SpinBox *box : {png->widthInput(), png->heightInput()}) {
            QVERIFY(TestSupport::focusToReplace(box->spinBox()));
            QTest::keyClicks(box->spinBox(), box == png->widthInput() ? QStringLiteral("60") : QStringLiteral("40"));
            QTest::keyClick(box->spinBox(), Qt::Key_Return);
        }
        QCOMPARE(QSize(m_project->batchOutputs().first()->width(), m_project->batchOutputs().first()->height()), QSize(60, 40));
        typeFolder(png, m_out);

        runWholeBatch(true);
        if (QTest::currentTestFailed())
            return;
        const QStringList files = QDir(m_out).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage file = QImage(m_out + QLatin1Char('/') + files.first()).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(file.size(), QSize(60, 40));
        // Fitted to 60 x 40, the square is 40 x 40 from x = 10: clear beside it, green inside its edge.
        QCOMPARE(qAlpha(file.pixel(4, 20)), 0);
        const QColor edge = file.pixelColor(12, 20);
        QVERIFY2(edge.green() > 200 && edge.red() < 60, qPrintable(edge.name()));
        // The word keeps its pixel size: its rows reach as far as the font's letters are tall.
        int top = file.height();
        int bottom = -1;
        for (int y = 0; y < file.height(); ++y) {
            for (int x = 0; x < file.width(); ++x) {
                const QColor colour = file.pixelColor(x, y);
                // The strokes are thin: their pixels are red for the most part, not wholly.
                if (colour.red() > 100 && colour.red() > colour.green() + 60) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
        }
        QVERIFY2(bottom - top + 1 >= 10, qPrintable(QStringLiteral("the word spans rows %1 to %2").arg(top).arg(bottom)));
    }

    void stoppedBatchLeavesOnlyWholeFiles()
    {
        // Thirty jobs, so that a stop after the first leaves work undone however far the render thread
        // has run ahead of the exports.
        auto *captions = qobject_cast<Project::TextLayer *>(m_project->layers().first());
        QVERIFY(captions);
        for (int i = 0; i < 8; ++i)
            captions->appendItem(new Project::TextLayerItem(QStringLiteral("Caption %1").arg(i), captions));
        constexpr int jobCount = 30;
        m_project->setCanvasSize(QSize(1600, 1200), false);
        OutputItem *png = addOutput();
        TestSupport::chooseFromDropdown(png->formatInput(), QStringLiteral("PNG"));
        typeFolder(png, m_out);
        RenderEngine engine(m_project.get());
        Exporter exporter;
        Batcher batcher(m_project.get(), &engine, &exporter);
        QSignalSpy cancelled(&batcher, &Batcher::processingCancelled);
        QSignalSpy completed(&batcher, &Batcher::processingCompleted);
        bool asked = false;
        // The user tries to leave the batch tab after the first file and chooses to stop.
        connect(&batcher, &Batcher::jobProcessed, this, [&]() {
            if (asked)
                return;
            asked = true;
            auto *interrupt = new BatchInterruptDialog(m_window.get());
            connect(interrupt, &QDialog::accepted, &batcher, &Batcher::cancel);
            interrupt->show();
            QTest::mouseClick(interrupt->stopButton(), Qt::LeftButton);
            interrupt->deleteLater();
        });
        batcher.process(true);
        QVERIFY(TestLimits::waitFor([&]() { return cancelled.count() + completed.count() > 0; }));
        QCOMPARE(cancelled.count(), 1);
        // Wait for the tasks still writing, then look at what is on disk.
        QThreadPool::globalInstance()->waitForDone();
        const QStringList files = QDir(m_out).entryList(QDir::Files);
        QVERIFY(files.size() < jobCount);
        QCOMPARE(files.size(), batcher.exportedCount());
        for (const QString &file : files) {
            QVERIFY2(file.endsWith(QLatin1String(".png")), qPrintable(file)); // no temporary left behind
            const QImage image(m_out + QLatin1Char('/') + file);
            QCOMPARE(image.size(), QSize(1600, 1200));
        }
    }

    void batchWhoseEveryJobFailsSaysSo()
    {
        OutputItem *row = addOutput();
        typeFolder(row, m_out);
        // A pattern that names one file for every job, where a folder of that name stands: the
        // first job cannot replace the folder and the others collide with it.
        m_project->batchOutputs().first()->setFilenamePattern(QStringLiteral("fixed"));
        QVERIFY(QDir().mkpath(m_out + QStringLiteral("/fixed.jpg")));
        RenderEngine engine(m_project.get());
        Exporter exporter;
        Batcher batcher(m_project.get(), &engine, &exporter);
        QSignalSpy completed(&batcher, &Batcher::processingCompleted);
        batcher.process(true);
        QVERIFY(TestLimits::waitFor([&completed]() { return completed.count() > 0; }));
        BatchCompletedDialog dialog(&batcher, 61000);
        QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("0 of 6 items successfully exported to"));
        QCOMPARE(dialog.errorsText()->toPlainText().split(QLatin1Char('\n')).size(), 6);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestBatchRun)
#include "tst_batchrun.moc"
