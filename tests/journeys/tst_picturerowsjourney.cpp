// A picture imported and saved, whose file then changes: opened again in the same home, the layer's row
// and its row in the contents panel show what the canvas shows. A file emptied, cut or replaced by text
// shows the mark of a missing picture in both rows, not the thumbnail kept of it before; another picture
// moved over it shows that picture. A project whose picture never had its rows shown does the same.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <functional>

namespace {

const QSize pictureSize(300, 200);
const QColor pictureColour(250, 200, 0);
const QColor otherPictureColour(200, 30, 160);
// The red of the cross in the mark of a missing picture.
const QColor markCross(0xe0, 0x50, 0x50);

const QString layerListPath =
    QStringLiteral("MainWindow::pages::edit::canvasSplitter::tabContainer::tabWidget::editTab::"
                   "controlsSplitter::layerWidget::layerListView::qt_scrollarea_viewport");
// Made when asked: the contents panel's path is a static of another file.
QString contentRowPreviewPath()
{
    return ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList::ContentImageItem::preview");
}

// The pixels of the image near the colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += journeyColoursNear(image.pixelColor(x, y), colour, 40) ? 1 : 0;
    return count;
}

// Empty when the square shows the mark of a missing picture and nothing of the picture kept before; else
// what it shows.
QString markMismatch(const QImage &square)
{
    const int picture = pixelsNear(square, pictureColour);
    const int cross = pixelsNear(square.copy(QRect(square.rect().center() - QPoint(8, 8), QSize(16, 16))), markCross);
    if (picture == 0 && cross >= 8)
        return QString();
    return QStringLiteral("%1 pixels of the picture before and %2 of the mark's cross in its middle")
        .arg(picture)
        .arg(cross);
}

// Empty when the middle of the square shows the colour; else what it shows.
QString colourMismatch(const QImage &square, const QColor &colour)
{
    const QColor middle = square.pixelColor(square.rect().center());
    return journeyColoursNear(middle, colour, 16) ? QString() : QStringLiteral("%1 in its middle").arg(middle.name());
}

// Looks at the square until it shows the colour, or without one the mark of a missing picture; false when
// it never did, with what it showed at the last look the program answered.
bool waitUntilShown(const std::function<QImage()> &square, const QColor &colour, QString *seen)
{
    *seen = QStringLiteral("nothing");
    return TestLimits::waitFor([&] {
        const QImage shown = square();
        if (shown.isNull())
            return false;
        *seen = colour.isValid() ? colourMismatch(shown, colour) : markMismatch(shown);
        return seen->isEmpty();
    });
}

// Writes over the picture what the change leaves at its path.
bool changePicture(const QString &path, const QString &change)
{
    if (change == QLatin1String("moved over")) {
        const QString other = path + QStringLiteral(".other.png");
        return journeyGrainyPicture(pictureSize, otherPictureColour, 11).save(other) && QFile::remove(path) &&
               QFile::rename(other, path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (change == QLatin1String("cut"))
        bytes = bytes.left(bytes.size() / 2);
    else if (change == QLatin1String("text"))
        bytes = "Shot list for Tuesday: the harbour at dawn, the market, the ferry.\n";
    else if (change == QLatin1String("empty"))
        bytes.clear();
    else
        return false;
    return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace

class PictureRowsJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    PictureRowsJourney()
        : SharedProgramJourney(QStringLiteral("picture-rows"))
    {}

private slots:
    void rowsShowWhatTheFileNowHolds_data();
    void rowsShowWhatTheFileNowHolds();

private:
    // Leaves the edit page for the home page, where a case begins.
    bool home();
    // Imports the picture into a new project and saves it as the file; waits until both rows show it.
    void importAndSave(const QString &picture, const QString &path);
    // Opens the project file and selects its layer, so that the contents panel lists its item.
    bool open(const QString &path);
    // The layer's row's thumbnail square and the preview of its row in the contents panel.
    QImage layerRowThumbnail();
    QImage contentRowPreview();
};

bool PictureRowsJourney::home()
{
    if (m_program->currentPage() == 0)
        return true;
    const QStringList asked = m_program->goHome();
    return asked.isEmpty() && m_program->currentPage() == 0;
}

void PictureRowsJourney::importAndSave(const QString &picture, const QString &path)
{
    ProgramSession &program = *m_program;
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(picture));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    QVERIFY(program.answerFileDialog(path));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("lastSavePath")).toString(), path);
    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    QString seen;
    QVERIFY2(waitUntilShown([this] { return layerRowThumbnail(); }, pictureColour, &seen),
             qPrintable(QStringLiteral("the layer's row shows ") + seen));
    QVERIFY2(waitUntilShown([this] { return contentRowPreview(); }, pictureColour, &seen),
             qPrintable(QStringLiteral("the content row shows ") + seen));
}

bool PictureRowsJourney::open(const QString &path)
{
    ProgramSession &program = *m_program;
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    return TestLimits::waitFor([&] {
               return program.currentPage() == 1 &&
                      program.documentJson().value(QStringLiteral("lastSavePath")).toString() == path;
           }) &&
           program.waitForRenderIdle() && program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0) &&
           !program.findPath(contentRowPreviewPath()).isEmpty();
}

QImage PictureRowsJourney::layerRowThumbnail()
{
    // The first row is 40 pixels high at the top of the list; its thumbnail a square at its right end.
    const QImage list = m_program->grab(layerListPath);
    return list.isNull() ? list : list.copy(QRect(list.width() - 40 + 2, 1, 37, 37));
}

QImage PictureRowsJourney::contentRowPreview()
{
    return m_program->grab(contentRowPreviewPath());
}

void PictureRowsJourney::rowsShowWhatTheFileNowHolds_data()
{
    // What becomes of the picture's file, whether its rows were shown before, and the colour they show
    // then (none for the mark of a missing picture).
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("emptied") << QStringLiteral("empty") << true << QColor();
    QTest::newRow("PNG cut inside its pixels") << QStringLiteral("cut") << true << QColor();
    QTest::newRow("text named .png") << QStringLiteral("text") << true << QColor();
    QTest::newRow("another picture moved over it") << QStringLiteral("moved over") << true << otherPictureColour;
    QTest::newRow("cut, rows never shown") << QStringLiteral("cut") << false << QColor();
}

// The picture is imported and saved, its rows shown, and the project left for the home page; its file
// changes; the project opened again shows its rows.
void PictureRowsJourney::rowsShowWhatTheFileNowHolds()
{
    QFETCH(QString, change);
    QFETCH(bool, shownBefore);
    QFETCH(QColor, shown);
    const QString folder = m_home + QLatin1Char('/') +
                           QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(QDir().mkpath(folder));
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(journeyGrainyPicture(pictureSize, pictureColour, 7).save(picture));
    const QString path = folder + QStringLiteral("/picture.brelvo");
    QVERIFY(home());
    if (shownBefore) {
        importAndSave(picture, path);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(home());
    } else {
        Project::Project project(pictureSize);
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project), 0);
        QVERIFY(Project::ProjectFile::save(project, path, {}));
    }

    QVERIFY(changePicture(picture, change));
    QVERIFY(open(path));
    QString seen;
    QVERIFY2(waitUntilShown([this] { return layerRowThumbnail(); }, shown, &seen),
             qPrintable(QStringLiteral("the layer's row shows ") + seen));
    QVERIFY2(waitUntilShown([this] { return contentRowPreview(); }, shown, &seen),
             qPrintable(QStringLiteral("the content row shows ") + seen));
}

BRELVO_TEST_MAIN_WITH(QApplication, PictureRowsJourney)
#include "tst_picturerowsjourney.moc"
