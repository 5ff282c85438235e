// The preview on a second monitor: on a desktop of two X screens a user opens a picture, chooses
// "Second monitor" and looks at the second monitor, which must show the picture fitted into the
// preview window. The program runs on an X server of the test's own with those two screens.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QRect>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Black and the colours next to it, which the preview shows around the picture: no colour of the picture.
bool isBlack(QRgb pixel)
{
    return qMax(qMax(qRed(pixel), qGreen(pixel)), qBlue(pixel)) <= 16;
}

// The smallest rectangle holding every pixel of the area that is not black; empty when all are.
QRect shownBounds(const QImage &screen, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isBlack(screen.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The colour of the picture shown scaled into bounds, at the centre of the screen pixel (x, y).
QRgb pictureColorAt(const QImage &picture, const QRect &bounds, int x, int y)
{
    const int u = int((x - bounds.left() + 0.5) * picture.width() / bounds.width());
    const int v = int((y - bounds.top() + 0.5) * picture.height() / bounds.height());
    return picture.pixel(qBound(0, u, picture.width() - 1), qBound(0, v, picture.height() - 1));
}

// Whether the screen shows the picture inside the window as its preview does: scaled to nearly fill
// the window, centred, not stretched, each colour area in its place within four levels, and
// nowhere black. Within two pixels of an edge of the picture or of one of its areas the colours
// blend, so there only black is wrong. Says what differs when it does not.
bool showsPicture(const QImage &screen, const QRect &window, const QImage &picture, QString *failure)
{
    const QRect bounds = shownBounds(screen, window & screen.rect());
    if (bounds.isEmpty()) {
        *failure = QStringLiteral("the preview window shows only black");
        return false;
    }
    const auto rectText = [](const QRect &rect) {
        return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
    };
    const QPoint offCentre = bounds.center() - window.center();
    const int stretch = bounds.width() * picture.height() - bounds.height() * picture.width();
    if (std::abs(offCentre.x()) > 1 || std::abs(offCentre.y()) > 1
        || std::abs(stretch) > 2 * qMax(picture.width(), picture.height())
        || (bounds.width() < window.width() * 9 / 10 && bounds.height() < window.height() * 9 / 10)) {
        *failure = QStringLiteral("the picture of %1x%2 is shown at %3 in the window of %4")
                       .arg(picture.width()).arg(picture.height()).arg(rectText(bounds), rectText(window));
        return false;
    }
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const QRgb shown = screen.pixel(x, y);
            const QRgb expected = pictureColorAt(picture, bounds, x, y);
            bool nearEdge = x - bounds.left() < 2 || bounds.right() - x < 2 || y - bounds.top() < 2 || bounds.bottom() - y < 2;
            for (const QPoint offset : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
                nearEdge = nearEdge || pictureColorAt(picture, bounds, x + offset.x(), y + offset.y()) != expected;
            const int difference = qMax(qMax(std::abs(qRed(shown) - qRed(expected)), std::abs(qGreen(shown) - qGreen(expected))),
                                        std::abs(qBlue(shown) - qBlue(expected)));
            if (isBlack(shown) || (!nearEdge && difference > 4)) {
                *failure = QStringLiteral("the picture shown at %1 has #%2 at %3,%4 where #%5 belongs")
                               .arg(rectText(bounds))
                               .arg(shown & 0xffffff, 6, 16, QLatin1Char('0'))
                               .arg(x).arg(y)
                               .arg(expected & 0xffffff, 6, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    return true;
}

// Shows the preview with Ctrl+M and waits until the second screen shows the picture in it; the
// reason, with the screen saved in the test folder, when it does not.
QString previewFailure(ProgramSession &program, const QImage &picture)
{
    const QRect window = program.showPreview();
    if (window.isEmpty())
        return QStringLiteral("the preview window does not show");
    QImage screen;
    QString failure;
    if (TestLimits::waitFor([&] {
            screen = XvfbServer::screenImage(1);
            return !screen.isNull() && showsPicture(screen, window, picture, &failure);
        }))
        return QString();
    screen.save(TestSupport::testRoot() + QStringLiteral("/second-screen.png"));
    return failure;
}

} // namespace

class PreviewJourney : public QObject
{
    Q_OBJECT

private slots:
    void secondMonitorShowsThePicture();
    void secondMonitorShowsThePictureAfterAnExport();
};

void PreviewJourney::secondMonitorShowsThePicture()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    const QImage picture = journeyQuarteredPicture(QSize(400, 300));
    const QString pictureFile = TestSupport::testRoot() + QStringLiteral("/quarters.png");
    QVERIFY(picture.save(pictureFile));

    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/home"));
    QVERIFY2(program.start({pictureFile}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());

    // The first showing places the window on the second monitor; the second comes back to where
    // the first was closed.
    for (const char *showing : {"first showing", "showing again"}) {
        const QString failure = previewFailure(program, picture);
        if (!failure.isEmpty())
            QFAIL(qPrintable(showing + (": " + failure)));

        QVERIFY2(program.pressKeys(QStringLiteral("Ctrl+M")), showing);
        QVERIFY2(TestLimits::waitFor([] {
                     const QImage shown = XvfbServer::screenImage(1);
                     return !shown.isNull() && shownBounds(shown, shown.rect()).isEmpty();
                 }),
                 qPrintable(showing + QStringLiteral(": the preview stays on the second screen once closed")));
    }
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

// An export renders the picture once more, at the export's size, for the file: the preview shown
// after it still shows the canvas's picture.
void PreviewJourney::secondMonitorShowsThePictureAfterAnExport()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/after-export");
    QDir().mkpath(home);
    const QString photoFile = home + QStringLiteral("/photo.jpg");
    QVERIFY(journeyQuarteredPicture(QSize(400, 300)).save(photoFile, "JPEG", 100));
    // What the photo holds once decoded, which is what the canvas shows.
    const QImage photo(photoFile);
    QVERIFY(!photo.isNull());

    ProgramSession program(home);
    QVERIFY(program.start());
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), photoFile}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG")));
    const QString exported = home + QStringLiteral("/photo-export.png");
    QVERIFY(program.startExport(exported));
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());

    const QString failure = previewFailure(program, photo);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_ON_TWO_SCREENS(PreviewJourney)
#include "tst_previewjourney.moc"
