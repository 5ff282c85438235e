// The display lookup table on a driver that cannot hold it. Mesa is told to offer no float textures,
// as some older graphics drivers do: the table's 3D texture of half floats then cannot be allocated,
// which the driver reports only through its errors and an empty texture level.
#include "render/Compositor.h"
#include "tests/support/TestSupport.h"
#include "ui/canvas/DisplayLutTexture.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtTest>

namespace {

QStringList displayLutMessages;

void collectDisplayLutMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("display lookup table")))
        displayLutMessages.append(message);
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
        displayLutMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectDisplayLutMessage);
        DisplayLutTexture table;
        for (int paint = 0; paint < 3; ++paint)
            table.update(0, 0, QPoint(960, 540));
        const QStringList firstKey = displayLutMessages;
        const QStringList pending = glErrorString();

        // Another monitor is another key: tried once again.
        for (int paint = 0; paint < 3; ++paint)
            table.update(0, 0, QPoint(2560, 512));
        const int afterSecondKey = table.buildCount();
        // A view that starts over (its context made anew) tries again too.
        table.destroy();
        table.update(0, 0, QPoint(2560, 512));
        qInstallMessageHandler(previous);

        QVERIFY(!table.texture());
        QCOMPARE(firstKey.size(), 1);
        QVERIFY2(firstKey.first().contains(QLatin1String("could not be made")), qPrintable(firstKey.first()));
        QVERIFY2(pending.isEmpty(), qPrintable(pending.join(QStringLiteral(", "))));
        QCOMPARE(afterSecondKey, 2);
        QCOMPARE(table.buildCount(), 3);
        QCOMPARE(displayLutMessages.size(), 3);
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
    return QTest::qExec(&test, argc, argv);
}

#include "tst_displayluttexture.moc"
