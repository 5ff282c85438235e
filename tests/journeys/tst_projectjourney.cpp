// A user's way through a project: an image opened into a new project, saved, closed, reopened
// and saved again, with what the window shows checked at each step.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/masks/GradientMask.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>


namespace {

QImage quarteredImage()
{
    return journeyQuarteredPicture(QSize(160, 120));
}

void compareQuarters(const QImage &actual, const QImage &expected)
{
    QVERIFY2(!actual.isNull(), "the project file has no thumbnail");
    QCOMPARE(actual.width() * expected.height(), actual.height() * expected.width());
    for (const QPointF centre : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QColor got = actual.pixelColor(int(centre.x() * actual.width()), int(centre.y() * actual.height()));
        const QColor want = expected.pixelColor(int(centre.x() * expected.width()), int(centre.y() * expected.height()));
        for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
            QVERIFY2(std::abs((got.*channel)() - (want.*channel)()) <= 3,
                     qPrintable(QStringLiteral("colour %1 where %2 was expected").arg(got.name(), want.name())));
        }
    }
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The canvas shows the gradient mask's editor and none of the layer boxes.
bool gradientEditorShown(ProgramSession &program)
{
    bool editorShown = false;
    for (const ProgramSession::CanvasItem &item : program.canvasItems()) {
        if (item.depth != 0 || !item.visible)
            continue;
        if (item.className == QLatin1String("Hud::LayerEditor"))
            return false;
        editorShown = editorShown || item.className == QLatin1String("Hud::MaskEditorGradient");
    }
    return editorShown;
}

// The document's top layer and its first mask are both selected (the document lists the layers
// from the bottom up).
bool layerAndMaskSelected(ProgramSession &program)
{
    const QJsonObject layer = program.documentJson().value(QStringLiteral("layers")).toArray().last().toObject();
    const QJsonObject mask = layer.value(QStringLiteral("masks")).toArray().first().toObject();
    return layer.value(QStringLiteral("selected")).toBool() && mask.value(QStringLiteral("selected")).toBool();
}

// Double-clicks the row of the item view with the object id, as a user does to edit it.
bool doubleClickRow(ProgramSession &program, const QString &viewOid, int row)
{
    const QJsonObject reply = program.client().request(QStringLiteral("model_item_action"),
                                                       {{QStringLiteral("oid"), viewOid},
                                                        {QStringLiteral("row"), row},
                                                        {QStringLiteral("column"), 0},
                                                        {QStringLiteral("itemaction"), QStringLiteral("doubleclick")},
                                                        {QStringLiteral("mousebutton"), 1}});
    return !reply.contains(QStringLiteral("errName")) && program.client().lastError().isEmpty();
}

// Saves a project of solid layers with these names, the first at the bottom.
bool saveSolidLayers(const QString &path, const QStringList &names)
{
    Project::Project project(QSize(320, 240));
    for (const QString &name : names) {
        auto *layer = new Project::SolidLayer(&project);
        layer->setName(name);
        project.addLayer(layer, 0);
    }
    return Project::ProjectFile::save(project, path, {});
}

} // namespace

class ProjectJourney : public QObject
{
    Q_OBJECT

private slots:
    void imageOpenedSavedClosedAndReopened();
    void templateProjectReopenedFromTheHomePage();
    void maskLeftOpenIsOpenAgainAfterReopening();
    void unsavedChangesAreKeptUnlessTheUserLetsThemGo();
    void closeKeyGoesHomeAskingAboutChanges();
    void reopenedProjectIsAsItWasSaved();
    void sortMenuMarksTheOrderChosen();
    void damagedProjectLeavesTheHomePageAndTheFile();
    void adobeRgbPictureShowsItsOwnColours();
    void projectSavedAfterAnExportKeepsItsThumbnail();
    void layerRenameEndedByAnotherRowKeepsAnAcceptableName_data();
    void layerRenameEndedByAnotherRowKeepsAnAcceptableName();
    void layerSearchStartsEmptyInTheNextProject();
};

void ProjectJourney::imageOpenedSavedClosedAndReopened()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/round-trip");
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QDir().mkpath(home);
    QVERIFY(quarteredImage().save(imagePath));
    const QString firstSave = home + QStringLiteral("/quarters.brelvo");
    const QString secondSave = home + QStringLiteral("/reopened.brelvo");

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);

    // The automation client hands the program an image: a new project the image's size opens.
    program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), imagePath}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                    QStringLiteral("Save as")));
    QVERIFY(program.answerFileDialog(firstSave));
    BRELVO_TRY_VERIFY(QFile::exists(firstSave));
    // A save while a render is still on its way writes the thumbnail once that render arrives.
    BRELVO_TRY_VERIFY(!Project::Project::readThumbnail(firstSave).isNull());
    compareQuarters(Project::Project::readThumbnail(firstSave), quarteredImage());

    // Back to the home page: the project was saved, so nothing is asked.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);

    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), firstSave}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                    QStringLiteral("Save as")));
    QVERIFY(program.answerFileDialog(secondSave));
    BRELVO_TRY_VERIFY(QFile::exists(secondSave));
    BRELVO_TRY_VERIFY(!Project::Project::readThumbnail(secondSave).isNull());
    // The reopened project renders the same picture the first one did.
    compareQuarters(Project::Project::readThumbnail(secondSave), quarteredImage());

    // The automation client exports the canvas; a project without a format asks for one first.
    const QString exported = home + QStringLiteral("/quarters-export.jpg");
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), exported}});
    QVERIFY(program.click(QStringLiteral("export-settings__apply")));
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());
    const QImage exportedImage(exported);
    QCOMPARE(exportedImage.size(), quarteredImage().size());
    compareQuarters(exportedImage, quarteredImage());

    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void ProjectJourney::templateProjectReopenedFromTheHomePage()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/template");
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QDir().mkpath(home);
    QVERIFY(quarteredImage().save(imagePath));
    const QString saved = home + QStringLiteral("/postcard.brelvo");
    const QString canvas = ProgramSession::canvasPath;

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("5 x 7 inch")));

    // An image file joins the template's canvas as a layer; the canvas keeps the template's size.
    QVERIFY(program.importImageKeepingCanvas(imagePath));
    QVERIFY(program.waitForRenderIdle());
    // The image is on the canvas once the canvas has drawn the render: its red quarter shows somewhere,
    // and the canvas shows the same twice in a row.
    const auto redShown = [](const QImage &image) {
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor colour = image.pixelColor(x, y);
                if (std::abs(colour.red() - 200) <= 6 && std::abs(colour.green() - 40) <= 6 && std::abs(colour.blue() - 40) <= 6)
                    return true;
            }
        }
        return false;
    };
    QImage before;
    QImage previous;
    const bool shown = TestLimits::waitFor([&] {
        previous = before;
        before = program.grab(canvas);
        return !before.isNull() && before == previous && redShown(before);
    });
    if (!shown)
        before.save(home + QStringLiteral("/canvas.png"));
    QVERIFY2(shown, "the canvas does not show the image (the grab is canvas.png in the test folder)");

    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                    QStringLiteral("Save")));
    QVERIFY(program.answerFileDialog(saved));
    BRELVO_TRY_VERIFY(QFile::exists(saved));
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);

    // The saved project is a card on the home page; opening it shows the same canvas.
    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QString difference;
    QVERIFY2(TestLimits::waitFor([&] { return TestSupport::compareImages(program.grab(canvas), before, 2, &difference); }),
             qPrintable(difference));
    QVERIFY(program.quit());
}

void ProjectJourney::maskLeftOpenIsOpenAgainAfterReopening()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/mask-left-open");
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QDir().mkpath(home);
    QVERIFY(quarteredImage().save(imagePath));
    // Saved while the user edited the gradient mask of the one selected layer, a solid layer below it.
    const QString saved = home + QStringLiteral("/gradient.brelvo");
    {
        Project::Project project(QSize(320, 240));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(imagePath), &project);
        layer->addMask(new Project::Masks::GradientMask(), 0);
        project.addLayer(layer, 0);
        project.addLayer(new Project::SolidLayer(&project), 1);
        project.selectLayers({0});
        layer->masks().first()->setSelected(true);
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY2(TestLimits::waitFor([&] { return gradientEditorShown(program); }),
             "the canvas does not show the gradient editor after the open");
    QVERIFY(layerAndMaskSelected(program));

    // Home and back through the project's card.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY2(TestLimits::waitFor([&] { return gradientEditorShown(program); }),
             "the canvas does not show the gradient editor after opening the card");
    QVERIFY(layerAndMaskSelected(program));
    QVERIFY(program.quit());
}

void ProjectJourney::unsavedChangesAreKeptUnlessTheUserLetsThemGo()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/unsaved");
    const QString imagePath = home + QStringLiteral("/quarters.png");
    QDir().mkpath(home);
    QVERIFY(quarteredImage().save(imagePath));

    ProgramSession program(home);
    QVERIFY(program.start());
    program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), imagePath}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));

    // Cancel keeps the project.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(program.answerMessageBox(QStringLiteral("Cancel")));
    QVERIFY(program.handleQueuedEvents());
    QCOMPARE(program.currentPage(), 1);

    // Yes on a project never saved asks for a file; cancelling that keeps the project too.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(program.answerMessageBox(QStringLiteral("Yes")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("QFileDialog"));
    QVERIFY(program.answerMessageBox(QStringLiteral("Cancel")));
    QVERIFY(program.handleQueuedEvents());
    QCOMPARE(program.currentPage(), 1);

    // No lets the edits go.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.quit());
}

void ProjectJourney::closeKeyGoesHomeAskingAboutChanges()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/close-key");
    QDir().mkpath(home);
    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.activateWindow());

    // An unchanged project closes at once.
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+W")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    // Nothing was asked: no question once the program has handled what the close set off, at one look.
    QVERIFY(program.handleQueuedEvents());
    QVERIFY(program.modalClassName(0).isEmpty());

    // A changed one asks first; Cancel keeps it, No lets the change go.
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+W")));
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("You have unsaved changes in your project")));
    QVERIFY(program.answerMessageBox(QStringLiteral("Cancel")));
    QVERIFY(program.handleQueuedEvents());
    QCOMPARE(program.currentPage(), 1);
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+W")));
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("You have unsaved changes in your project")));
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    // The program said nothing of an ambiguous key.
    const QString output = program.log();
    QVERIFY2(!output.contains(QStringLiteral("Ambiguous shortcut")), qPrintable(output));
    QVERIFY(program.quit());
}

// A project saved without the histogram in its layer tool has its picture moved away. It is opened, the
// picture relinked where it went, and Yes to home's question saves it. A new project shows the histogram
// again; the project reopened after it is as its file holds it: home asks nothing, and the tool shows
// what the file says. Neither does the new project count as changed.
void ProjectJourney::reopenedProjectIsAsItWasSaved()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/reopened");
    QDir(home).removeRecursively();
    QVERIFY(QDir().mkpath(home + QStringLiteral("/pictures")) && QDir().mkpath(home + QStringLiteral("/moved")));
    const QString picture = home + QStringLiteral("/pictures/quarters.png");
    const QString moved = home + QStringLiteral("/moved/quarters.png");
    QVERIFY(quarteredImage().save(picture));
    const QString saved = home + QStringLiteral("/reopened.brelvo");
    {
        Project::Project project(QSize(320, 240));
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project), 0);
        project.setLayerToolHistogram(false);
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    QVERIFY(QFile::rename(picture, moved));
    // The text of the layer tool's mode button: the tool it shows.
    const auto toolShown = [](ProgramSession &program) {
        const QString button = program.findChildPath(QString(), [](const QString &path, const QJsonObject &) {
            return path.endsWith(QStringLiteral("::layerTool::header::btn_mode"));
        });
        return program.objectProperties(button).value(QStringLiteral("text")).toString();
    };

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("RelinkImageDialog"));
    const QString missing = program.findChildPath(QString(), [](const QString &path, const QJsonObject &) {
        return path.endsWith(QStringLiteral("::relinkItemList"));
    });
    QVERIFY(!missing.isEmpty());
    QVERIFY(!program.client()
                 .request(QStringLiteral("model_item_action"),
                          {{QStringLiteral("oid"), missing}, {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0},
                           {QStringLiteral("itemaction"), QStringLiteral("doubleclick")}, {QStringLiteral("mousebutton"), 1}})
                 .contains(QStringLiteral("errName")));
    QVERIFY(program.answerFileDialog(moved));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
    QVERIFY(program.waitForRenderIdle());
    // The relink is the user's change: home asks about it, and Yes saves it.
    QVERIFY(program.goHome().contains(QStringLiteral("You have unsaved changes in your project")));
    QVERIFY(program.answerMessageBox(QStringLiteral("Yes")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QCOMPARE(journeySavedDocument(saved).value(QStringLiteral("assets")).toObject().constBegin().value().toObject()
                 .value(QStringLiteral("filename")).toString(),
             QStringLiteral("moved/quarters.png"));

    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    BRELVO_TRY_COMPARE(toolShown(program), QStringLiteral("Histogram"));
    QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("the new project asked: ") + asked.join(QStringLiteral(" / "))));

    QVERIFY(program.openProjectCard(0));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.handleQueuedEvents());
    QVERIFY2(program.modalClassName(0).isEmpty(), "the relinked picture was missed again");
    QCOMPARE(toolShown(program), QStringLiteral("None"));
    asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("the reopened project asked: ") + asked.join(QStringLiteral(" / "))));
    QVERIFY(program.quit());
}

// One click on the home page's SORT opens its menu, which marks the order the cards are in: the one
// chosen, and the same when the program starts again.
void ProjectJourney::sortMenuMarksTheOrderChosen()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/sort-menu");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    const QString sortButton = QStringLiteral("home-page__project-list__sort");
    const QString sortMenu = QStringLiteral("home-page__project-list__sort-menu");

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QCOMPARE(program.checkedMenuEntries(sortMenu), QStringList{QStringLiteral("Opened recently")});
    QVERIFY(program.chooseMenuEntry(sortButton, sortMenu, QStringLiteral("Project name A-Z")));
    QCOMPARE(program.clickRetries(), 0);
    BRELVO_TRY_COMPARE(program.property(sortButton, QStringLiteral("text")).toString(),
                       QStringLiteral("SORT: Project name A-Z"));
    QCOMPARE(program.checkedMenuEntries(sortMenu), QStringList{QStringLiteral("Project name A-Z")});
    QVERIFY(program.quit());

    ProgramSession again(home);
    QVERIFY(again.start());
    BRELVO_TRY_COMPARE(again.currentPage(), 0);
    QCOMPARE(again.checkedMenuEntries(sortMenu), QStringList{QStringLiteral("Project name A-Z")});
    QVERIFY(again.quit());
}

void ProjectJourney::damagedProjectLeavesTheHomePageAndTheFile()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/damaged");
    QDir().mkpath(home);
    const QString damaged = home + QStringLiteral("/damaged.brelvo");
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 this is not a whole project file");
    }
    const QByteArray before = fileDigest(damaged);

    ProgramSession program(home);
    QVERIFY(program.start());
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), damaged}});
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("MessageDialog"));
    QVERIFY(program.modalTexts().contains(QStringLiteral("Project not loaded")));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QCOMPARE(fileDigest(damaged), before);
    QVERIFY(program.quit());
}

void ProjectJourney::layerRenameEndedByAnotherRowKeepsAnAcceptableName_data()
{
    // The top layer is named `before`; the user types `typed` over the whole name when it is white
    // space alone (an empty `typed` empties the editor), else after the name. The editor refuses a character the names may not hold as it is typed,
    // unless the name already holds one (a file can bring such a name), so the second row starts there.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("emptied") << "Backdrop" << "" << "Backdrop";
    QTest::newRow("spaces only") << "Backdrop" << "   " << "Backdrop";
    // What Return makes of the text: the refused characters taken out.
    QTest::newRow("a refused character") << "Back#drop" << "!" << "Backdrop";
}

void ProjectJourney::layerRenameEndedByAnotherRowKeepsAnAcceptableName()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    const QString home =
        TestSupport::testRoot() + QStringLiteral("/rename/") + QString::fromLatin1(QTest::currentDataTag());
    QDir().mkpath(home);
    const QString opened = home + QStringLiteral("/layers.brelvo");
    const QString saved = home + QStringLiteral("/renamed.brelvo");
    QVERIFY(saveSolidLayers(opened, {QStringLiteral("Ground"), before}));

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), opened}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    const QString list = program.find(QStringLiteral("edit-page__layer-list"));
    BRELVO_TRY_COMPARE(program.viewTexts(list), QStringList({before, QStringLiteral("Ground")}));
    QVERIFY(program.activateWindow());

    QVERIFY(doubleClickRow(program, list, 0));
    BRELVO_TRY_COMPARE(program.objectProperties(program.focusedWidget()).value(QStringLiteral("text")).toString(), before);
    const QString editor = program.focusedWidget();
    const bool replacing = typed.trimmed().isEmpty();
    if (replacing) {
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
        QVERIFY(program.pressKeysInFocus(QStringLiteral("Backspace")));
    } else {
        QVERIFY(program.pressKeysInFocus(QStringLiteral("End")));
    }
    if (!typed.isEmpty())
        QVERIFY(program.typeText(editor, typed));
    BRELVO_TRY_COMPARE(program.objectProperties(editor).value(QStringLiteral("text")).toString(),
                       replacing ? typed : before + typed);

    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 1));
    BRELVO_TRY_VERIFY(program.focusedWidget() != editor);
    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"),
                                    QStringLiteral("edit-page__project-menu__menu"), QStringLiteral("Save as")));
    QVERIFY(program.answerFileDialog(saved));
    BRELVO_TRY_VERIFY(QFile::exists(saved));

    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    const QString reopenedList = program.find(QStringLiteral("edit-page__layer-list"));
    BRELVO_TRY_COMPARE(program.viewTexts(reopenedList), QStringList({after, QStringLiteral("Ground")}));
    QVERIFY(program.quit());
}

// A search typed into the layer list belongs to its project: the project opened after it shows
// all of its layers under an empty search field.
void ProjectJourney::layerSearchStartsEmptyInTheNextProject()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/layer-search");
    QDir().mkpath(home);
    const QString saved = home + QStringLiteral("/two-layers.brelvo");
    QVERIFY(saveSolidLayers(saved, {QStringLiteral("Ground"), QStringLiteral("Sky")}));

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    const QString list = program.find(QStringLiteral("edit-page__layer-list"));
    BRELVO_TRY_COMPARE(program.viewTexts(list).size(), 1);
    const QString search = program.findIn(program.find(QStringLiteral("edit-page__layer-search")), QStringLiteral("text-input"));
    QVERIFY(!search.isEmpty());
    QVERIFY(program.typeText(search, QStringLiteral("zzz")));
    BRELVO_TRY_COMPARE(program.objectProperties(search).value(QStringLiteral("text")).toString(), QStringLiteral("zzz"));
    BRELVO_TRY_COMPARE(program.viewTexts(list), QStringList());

    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(program.objectProperties(search).value(QStringLiteral("text")).toString(), QString());
    BRELVO_TRY_COMPARE(program.viewTexts(list), QStringList({QStringLiteral("Sky"), QStringLiteral("Ground")}));
    QVERIFY(program.quit());
}

// An export renders the canvas at its own size: the project saved after it, again and again,
// still gets the picture as its thumbnail, and the program stays up.
void ProjectJourney::projectSavedAfterAnExportKeepsItsThumbnail()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/export-then-save");
    QDir().mkpath(home);
    // A picture with transparency, of another size than the canvas: the quarters with a clear band
    // across the middle.
    QImage alpha = quarteredImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 50; y < 70; ++y) {
        for (int x = 0; x < alpha.width(); ++x)
            alpha.setPixelColor(x, y, Qt::transparent);
    }
    const QString alphaPath = home + QStringLiteral("/alpha.png");
    QVERIFY(alpha.save(alphaPath));

    ProgramSession program(home);
    QVERIFY(program.start());
    QVERIFY(program.activateWindow());
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(alphaPath));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    const auto layer = [&program] {
        return program.documentJson().value(QStringLiteral("layers")).toArray().last().toObject();
    };

    QVERIFY(program.chooseMenuEntry(QStringLiteral("mask-control__add"), QStringLiteral("mask-control__add__menu"), QStringLiteral("Gradient")));
    BRELVO_TRY_COMPARE(layer().value(QStringLiteral("masks")).toArray().size(), 1);
    int effects = 0;
    for (const QString &effect : {QStringLiteral("Outer Glow"), QStringLiteral("Chroma Key")}) {
        QVERIFY(program.click(QStringLiteral("effect-control__add")));
        QVERIFY(program.clickModelItem(QStringLiteral("effect-add-menu__view"), effect));
        ++effects;
        BRELVO_TRY_COMPARE(layer().value(QStringLiteral("effects")).toArray().size(), effects);
    }
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG"), QStringLiteral("sRGB")));
    const QString exported = home + QStringLiteral("/alpha-export.png");
    QVERIFY(program.startExport(exported));
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+C")));

    QSize thumbnailSize;
    for (int save = 1; save <= 3; ++save) {
        const QString saved = home + QStringLiteral("/saved-%1.brelvo").arg(save);
        const QByteArray step = QStringLiteral("save %1 after the export").arg(save).toUtf8();
        QVERIFY2(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                         QStringLiteral("Save as")),
                 step.constData());
        QVERIFY2(program.answerFileDialog(saved), step.constData());
        BRELVO_TRY_VERIFY2(QFile::exists(saved), step.constData());
        BRELVO_TRY_VERIFY2(!Project::Project::readThumbnail(saved).isNull(), step.constData());
        const QImage thumbnail = Project::Project::readThumbnail(saved);
        // The canvas is 4 x 6 inch: a portrait thumbnail, the same at each save.
        QVERIFY2(thumbnail.height() > thumbnail.width(), step.constData());
        if (save == 1)
            thumbnailSize = thumbnail.size();
        QCOMPARE(thumbnail.size(), thumbnailSize);
    }
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, ProjectJourney)

void ProjectJourney::adobeRgbPictureShowsItsOwnColours()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/adobe-rgb");
    const QString imagePath = home + QStringLiteral("/adobe.png");
    QDir().mkpath(home);
    // Colours whose Adobe RGB values lie tens of levels from the sRGB values of the same colours, in a PNG
    // whose iCCP chunk says so, as a camera or another program writes it.
    QImage picture = journeyQuarteredPicture(QSize(160, 120));
    picture.setColorSpace(QColorSpace::AdobeRgb);
    QVERIFY(picture.save(imagePath));
    const QByteArray icc = QImage(imagePath).colorSpace().iccProfile();
    QVERIFY2(!icc.isEmpty(), "the picture was written without its profile");

    // Each quarter's colour as Little CMS takes it from the file's own profile into sRGB, the screen's space.
    const QImage expected = ReferenceProfiles::convertedToSrgb(picture, icc);
    QVERIFY(!expected.isNull());

    ProgramSession program(home);
    QVERIFY(program.start({QStringLiteral("-f"), imagePath}));
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    // Each quarter's converted colour covers at least half a quarter of the picture on the canvas, which
    // shows it at its own size or larger, once the canvas has drawn the render; what falls short, if any.
    const int quarterArea = picture.width() * picture.height() / 4;
    QImage shown;
    const auto shortfall = [&] {
        for (const QPoint centre : {QPoint(40, 30), QPoint(120, 30), QPoint(40, 90), QPoint(120, 90)}) {
            const QColor want = expected.pixelColor(centre);
            int covered = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor got = shown.pixelColor(x, y);
                    covered += std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3
                               && std::abs(got.blue() - want.blue()) <= 3;
                }
            }
            if (covered < quarterArea / 2)
                return QStringLiteral("%1 pixels of %2 on the canvas").arg(covered).arg(want.name());
        }
        return QString();
    };
    QString missing;
    if (!TestLimits::waitFor([&] { return !(shown = program.grab(ProgramSession::canvasPath)).isNull() && (missing = shortfall()).isEmpty(); })) {
        shown.save(home + QStringLiteral("/canvas.png"));
        QFAIL(qPrintable(missing + QStringLiteral(" (the grab is canvas.png in the test folder)")));
    }
    QVERIFY(program.quit());
}

#include "tst_projectjourney.moc"
