/*
 * Checks that the viewer converts a linear sRGB colour into the profile of the monitor it is shown
 * on. initTestCase() reads the profile into m_profile and publishes it on the X root window before
 * a viewer exists; each data row then shows a single texel, reads a pixel of the framebuffer back
 * and compares it with Little CMS's result for the same bytes. cleanupTestCase() takes the
 * property away again.
 */
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/Project.h"
#include "render/RenderResultTexturePool.h"
#include "ui/canvas/Viewer.h"

#include <QApplication>
#include <QFile>
#include <QX11Info>
#include <QtTest>

#include <lcms2.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace ViewerTestSupport;

// Sets a real Adobe RGB profile as the monitor profile of the display (the root window's
// "_ICC_PROFILE") and removes it at the end, so it runs alone.
class TestViewerProfile : public QObject
{
    Q_OBJECT

private:
    static constexpr const char *profilePath = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

    // The 0 asks the server to create the atom if nobody has used the name yet. The reply is
    // allocated by xcb and freed here; without one, for instance on a broken connection, the
    // result is XCB_ATOM_NONE.
    static xcb_atom_t profileAtom()
    {
        xcb_connection_t *connection = QX11Info::connection();
        const QByteArray name("_ICC_PROFILE");
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The server handles a connection's requests in order, so once the reply to this otherwise
    // unneeded query is back, the property change sent before it has taken effect.
    static void syncDisplay()
    {
        xcb_connection_t *connection = QX11Info::connection();
        xcb_flush(connection);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    QByteArray m_profile;

private slots:
    void initTestCase()
    {
        QVERIFY(QX11Info::isPlatformX11());
        QFile file(QString::fromLatin1(profilePath));
        QVERIFY2(file.open(QIODevice::ReadOnly), profilePath);
        m_profile = file.readAll();
        xcb_change_property(QX11Info::connection(), XCB_PROP_MODE_REPLACE,
                            static_cast<xcb_window_t>(QX11Info::appRootWindow()), profileAtom(), XCB_ATOM_CARDINAL, 8,
                            static_cast<uint32_t>(m_profile.size()), m_profile.constData());
        syncDisplay();
    }

    void cleanupTestCase()
    {
        xcb_delete_property(QX11Info::connection(), static_cast<xcb_window_t>(QX11Info::appRootWindow()), profileAtom());
        syncDisplay();
    }

    void displaysThroughTheMonitorProfile_data()
    {
        QTest::addColumn<QVector<double>>("linear");
        QTest::newRow("grey") << QVector<double>{0.5, 0.5, 0.5};
        QTest::newRow("orange") << QVector<double>{0.8, 0.3, 0.05};
        QTest::newRow("green") << QVector<double>{0.0, 1.0, 0.0};
        QTest::newRow("dark blue") << QVector<double>{0.02, 0.04, 0.3};
    }

    // The linear sRGB working colour shown on an Adobe RGB monitor equals Little CMS's conversion of
    // it into the same profile bytes (perceptual), to one 8-bit step.
    void displaysThroughTheMonitorProfile()
    {
        QFETCH(QVector<double>, linear);
        cmsHPROFILE working = ReferenceProfiles::linearSrgb();
        cmsHPROFILE monitor = cmsOpenProfileFromMem(m_profile.constData(), cmsUInt32Number(m_profile.size()));
        cmsHTRANSFORM transform = cmsCreateTransform(working, TYPE_RGB_DBL, monitor, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
        QVERIFY(transform);
        double expected[3] = {};
        cmsDoTransform(transform, linear.constData(), expected, 1);
        cmsDeleteTransform(transform);
        cmsCloseProfile(monitor);
        cmsCloseProfile(working);

        Project::Project project(QSize(1, 1));
        Viewer viewer;
        viewer.resize(224, 224);
        viewer.setProject(&project);
        viewer.show();
        QVERIFY(TestLimits::waitForWindowExposed(&viewer));
        // At zoom 32 the one canvas pixel becomes a 32 x 32 square, in the middle of the 224 pixel
        // view from 96 to 128, so the pixel read at (110, 110) lies well inside it.
        project.setZoomLevelFixed(32.0f, false);
        {
            // The pool needs the viewer's context, which exists only once the widget has been
            // shown, and the inner block ends the pool before the viewer.
            RenderResultTexturePool pool(viewer.context());
            viewer.newRenderAvailable(
                makeResult(viewer, pool, 1, 1, {float(linear[0]), float(linear[1]), float(linear[2]), 1.0f}));
            const QRgb shown = viewer.grabFramebuffer().pixel(110, 110);
            const int channels[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            for (int c = 0; c < 3; ++c) {
                // A channel outside 0..1 is clamped, as an 8-bit pixel cannot hold it; 0.5 becomes
                // 127.5 and rounds to 128.
                const int reference = int(std::lround(qBound(0.0, expected[c], 1.0) * 255.0));
                QVERIFY2(std::abs(channels[c] - reference) <= 1,
                         qPrintable(QStringLiteral("channel %1 shows %2, Little CMS gives %3")
                                        .arg(c).arg(channels[c]).arg(reference)));
            }
            // The pool deletes its textures when the block ends, which needs the context current.
            viewer.makeCurrent();
            viewer.reset();
        }
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    prepareOpenGL();
    QApplication app(argc, argv);
    TestViewerProfile test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_viewerprofile.moc"
