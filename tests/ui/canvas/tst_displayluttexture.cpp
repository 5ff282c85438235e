// The display lookup table on a driver that cannot hold it. Mesa is told to offer no float textures,
// as some older graphics drivers do: the table's 3D texture of half floats then cannot be allocated,
// which the driver reports only through its errors and an empty texture level.
#include "app/LoggerThread.h"
#include "render/Compositor.h"
#include "tests/support/TestSupport.h"
#include "ui/canvas/DisplayLutTexture.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtTest>

namespace {

// The warnings about the table that the program's log holds so far.
int displayLutWarningsLogged()
{
    App::LoggerThread &log = App::LoggerThread::instance();
    log.flush();
    return log.readAll().count(QStringLiteral("The display lookup table texture could not be made"));
}

} // namespace

class TestDisplayLutTexture : public QObject
{
    Q_OBJECT

    QOpenGLContext m_context;
    QOffscreenSurface m_surface;

private slots:
    void initTestCase()
    {
        QVERIFY(m_context.create());
        m_surface.setFormat(m_context.format());
        m_surface.create();
        QVERIFY(m_context.makeCurrent(&m_surface));
        QVERIFY2(!m_context.hasExtension("GL_ARB_texture_float") && m_context.format().majorVersion() < 3,
                 "the driver still offers float textures, so the table's texture would not fail");
    }

    // Every paint asks for the table; a failure is computed, tried and reported once per key, and
    // leaves no driver error behind for the view's next drawing step.
    void failedTableIsRememberedForItsKey()
    {
        const int before = displayLutWarningsLogged();
        DisplayLutTexture table;
        for (int paint = 0; paint < 3; ++paint)
            table.update(0, 0, QPoint(960, 540));
        QVERIFY(!table.texture());
        QCOMPARE(table.buildCount(), 1);
        QCOMPARE(displayLutWarningsLogged() - before, 1);
        const QStringList pending = glErrorString();
        QVERIFY2(pending.isEmpty(), qPrintable(pending.join(QStringLiteral(", "))));

        // Another monitor is another key: tried once again.
        for (int paint = 0; paint < 3; ++paint)
            table.update(0, 0, QPoint(2560, 512));
        QCOMPARE(table.buildCount(), 2);
        // A view that starts over (its context made anew) tries again too.
        table.destroy();
        table.update(0, 0, QPoint(2560, 512));
        QCOMPARE(table.buildCount(), 3);
        QCOMPARE(displayLutWarningsLogged() - before, 3);
    }

    void cleanupTestCase()
    {
        m_context.doneCurrent();
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    // Read by Mesa when the first context is made.
    qputenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_float");
    QGuiApplication app(argc, argv);
    TestDisplayLutTexture test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_displayluttexture.moc"
