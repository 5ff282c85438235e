/*
 * Checks that ColorExplorer converts a picked screen colour through the monitor profile set on an
 * X11 display. The profile is read from disk and published on the root window before the first
 * test, and the property is deleted after the last. In between, each row shows a colour, picks it,
 * and compares the result with a conversion of the same value made directly with Little CMS. The
 * bytes kept in m_profile serve both sides, so the property and the reference cannot differ.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/ColorExplorer.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QSignalSpy>
#include <QX11Info>
#include <QtTest/QtTest>

#include <lcms2.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

// Sets a real Adobe RGB profile as the monitor profile of the display (the root window's
// "_ICC_PROFILE") and removes it at the end, so it runs alone.
class TestEyeDropperProfile : public QObject
{
    Q_OBJECT

private:
    static constexpr const char *profilePath = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

    // Setting and deleting the property both go through this lookup. A failed request gives
    // XCB_ATOM_NONE.
    static xcb_atom_t profileAtom()
    {
        xcb_connection_t *connection = QX11Info::connection();
        const QByteArray name("_ICC_PROFILE");
        // The zero is only_if_exists: the server creates the atom if no client has used the name
        // yet.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        // xcb allocates replies with malloc and leaves them to the caller; free accepts the null
        // of a failed request too.
        std::free(reply);
        return atom;
    }

    QByteArray m_profile;

private slots:
    void initTestCase()
    {
        // The xcb calls below need a real X connection. When a check in initTestCase fails, QtTest
        // skips the test functions.
        QVERIFY(QX11Info::isPlatformX11());
        QFile file(QString::fromLatin1(profilePath));
        QVERIFY2(file.open(QIODevice::ReadOnly), profilePath);
        m_profile = file.readAll();
        xcb_connection_t *connection = QX11Info::connection();
        // With format 8 the length counts single bytes, so it is the size of the profile as read.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(QX11Info::appRootWindow()),
                            profileAtom(), XCB_ATOM_CARDINAL, 8, static_cast<uint32_t>(m_profile.size()),
                            m_profile.constData());
        xcb_flush(connection);
        // The reply is of no interest; waiting for it is. The server handles a connection's
        // requests in order, so once it arrives the property is in place.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // QtTest calls this after failed tests as well, so the profile does not stay on the display.
    // The round trip at the end makes sure the server has handled the deletion before the program
    // exits.
    void cleanupTestCase()
    {
        xcb_connection_t *connection = QX11Info::connection();
        xcb_delete_property(connection, static_cast<xcb_window_t>(QX11Info::appRootWindow()), profileAtom());
        xcb_flush(connection);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void picksThroughMonitorProfile_data()
    {
        QTest::addColumn<QColor>("screenColor");
        QTest::newRow("orange") << QColor(200, 100, 50);
        // Full Adobe RGB green lies outside sRGB, so this row covers a colour that the conversion
        // has to bring into range.
        QTest::newRow("green") << QColor(0, 255, 0);
        QTest::newRow("grey") << QColor(128, 128, 128);
    }

    // The screen value is taken as Adobe RGB and converted to sRGB exactly as Little CMS does it
    // from the same profile bytes (perceptual, no project open).
    void picksThroughMonitorProfile()
    {
        QFETCH(QColor, screenColor);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, screenColor);
        window.setPalette(palette);
        window.setGeometry(200, 200, 300, 300);
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        QCursor::setPos(350, 350);
        // The wait is for the unconverted colour: the profile changes how a pick is read, not how
        // this window is painted.
        QVERIFY(TestLimits::waitFor([&screenColor] {
            return QCursor::pos() == QPoint(350, 350) && TestSupport::screenShows(QPoint(350, 350), screenColor);
        }));

        ColorExplorer explorer;
        QSignalSpy changed(&explorer, &ColorExplorer::colorChanged);
        // The explorer takes the colour under the cursor as it starts.
        explorer.start();
        QTest::mouseRelease(&explorer, Qt::LeftButton, Qt::NoModifier, explorer.mapFromGlobal(QCursor::pos()));
        QCOMPARE(changed.count(), 1);
        const QColor picked = changed.at(0).at(0).value<QColor>();

        // The reference uses the 16-bit format on both sides, so the comparison is finer than the
        // 8 bits of a screen value.
        cmsHPROFILE adobe = cmsOpenProfileFromMem(m_profile.constData(), static_cast<cmsUInt32Number>(m_profile.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(adobe, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        QVERIFY(transform);
        // 257 spreads 8 bits over the full 16-bit range: 255 * 257 = 65535, and 200 becomes 51400.
        std::array<quint16, 3> pixel{static_cast<quint16>(screenColor.red() * 257), static_cast<quint16>(screenColor.green() * 257),
                                     static_cast<quint16>(screenColor.blue() * 257)};
        // Input and output are the same array, so pixel holds the expected sRGB value from here
        // on.
        cmsDoTransform(transform, pixel.data(), pixel.data(), 1);
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(adobe);

        const QRgba64 value = picked.rgba64();
        // One step of 65535 is allowed in each channel for rounding; anything more means another
        // profile, intent or precision was used.
        QVERIFY2(qAbs(int(value.red()) - pixel[0]) <= 1 && qAbs(int(value.green()) - pixel[1]) <= 1
                     && qAbs(int(value.blue()) - pixel[2]) <= 1,
                 qPrintable(QStringLiteral("picked %1 %2 %3, Little CMS %4 %5 %6")
                                .arg(value.red()).arg(value.green()).arg(value.blue())
                                .arg(pixel[0]).arg(pixel[1]).arg(pixel[2])));
        // The pick must be fully opaque; the reference transform carries no alpha to compare with.
        QCOMPARE(value.alpha(), quint16(65535));
        // A real conversion happened (Adobe RGB orange is more saturated than sRGB orange).
        if (screenColor == QColor(200, 100, 50))
            QVERIFY(picked.rgb() != screenColor.rgb());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestEyeDropperProfile)
#include "tst_eyedropperprofile.moc"
