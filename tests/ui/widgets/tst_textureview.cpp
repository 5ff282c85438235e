/*
 * Checks that an OpenGL view draws a published texture, encoded for display, over a checkerboard,
 * and takes only textures meant for its own effect and property. Textures of one colour are
 * uploaded in the view's context, handed over by a direct call or a signal, and the grabbed
 * picture is compared pixel by pixel. The "effect-id" and "effect-property" properties set on the
 * view decide which publications it accepts. A QOpenGLTexture has to be released with its context
 * current, so the tests make it current before dropping their pointers.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "plugins/framework/include/PluginUITextures.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "ui/widgets/OpenGLView.h"

#include <QApplication>
#include <QImage>
#include <QOpenGLTexture>
#include <QSurfaceFormat>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

// Static initialisation runs this before main(), since context sharing must be set before the
// application object exists and the default format before the first context is made.
static const bool textureViewTestFormat = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

// Stands in for a plug-in's texture publisher, which the program only knows by its signal's text.
class PluginUITexturesProbe : public QObject
{
    Q_OBJECT

signals:
    // A connection made by text compares the written argument types, so they must be spelled here
    // as in the SIGNAL() and SLOT() strings.
    void textureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);
};

class TestTextureView : public QObject
{
    Q_OBJECT

    std::shared_ptr<QOpenGLTexture> solidTexture(OpenGLView &view, float r, float g, float b, float a)
    {
        // 16 pixels of four floats fill the 4 x 4 texture. Floating point storage keeps values
        // such as 0.5 from being rounded to eight bits before the view encodes them.
        std::vector<float> pixels;
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), {r, g, b, a});
        view.makeCurrent();
        auto texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setFormat(QOpenGLTexture::RGBA32F);
        texture->setSize(4, 4);
        texture->allocateStorage();
        texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, static_cast<const void *>(pixels.data()));
        view.doneCurrent();
        return texture;
    }

    // Turns a linear value into the 8-bit level expected on screen: encoded first, then scaled to
    // 0 to 255 and rounded.
    static int encoded(double linear)
    {
        const double v = SrgbTransfer::encode(linear);
        return int(std::lround(v * 255.0));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(textureViewTestFormat);
        OpenGLView view;
        // The view asks for a third of its width as height, and the sizes used below, 60 x 20 and
        // 30 x 10, keep to that.
        QCOMPARE(view.heightForWidth(300), 100);
    }

    // Pixel (2, 2) lies in a 0.05 square of the checkerboard, (12, 2) in a 0.1 square.
    void drawsEncodedPictureOverCheckerboard()
    {
        OpenGLView view;
        const QUuid effect = QUuid::createUuid();
        view.setProperty("effect-id", effect);
        view.setProperty("effect-property", QStringLiteral("preview"));
        view.resize(60, 20);
        view.show();
        QVERIFY(TestLimits::waitForWindowExposed(&view));

        // QImage counts rows from the top, while the squares are counted from the bottom: row 2
        // from below is 17 in a picture 20 high.
        const int bottom = 20 - 1 - 2;
        QImage image = view.grabFramebuffer();
        // The squares are drawn without encoding: 0.05 gives level 13 and 0.1 gives 26.
        QCOMPARE(qRed(image.pixel(2, bottom)), int(std::lround(0.05 * 255)));
        QCOMPARE(qRed(image.pixel(12, bottom)), int(std::lround(0.1 * 255)));

        std::shared_ptr<QOpenGLTexture> grey = solidTexture(view, 0.5f, 0.5f, 0.5f, 1.0f);
        view.uiTextureChanged(effect, QStringLiteral("other"), grey);
        view.uiTextureChanged(QUuid::createUuid(), QStringLiteral("preview"), grey);
        // Another property or another effect must leave the view without a reference, so the
        // test's own pointer is still the only one.
        QCOMPARE(grey.use_count(), 1L);
        view.uiTextureChanged(effect, QStringLiteral("preview"), grey);
        image = view.grabFramebuffer();
        QVERIFY(std::abs(qGreen(image.pixel(2, bottom)) - encoded(0.5)) <= 1);

        std::shared_ptr<QOpenGLTexture> halfRed = solidTexture(view, 1.0f, 0.0f, 0.0f, 0.5f);
        view.setTexture(halfRed);
        // Replacing the texture drops the view's reference only; the object lives on while the
        // test holds it.
        QVERIFY(grey->isCreated());
        image = view.grabFramebuffer();
        // Half of the square shows through and half is encoded red, where full red stays 1.0: 0.5
        // * 0.05 + 0.5 = 0.525, level 134. Over the lighter square it is 0.55, level 140.
        const double expectedDark = 0.5 * 0.05 + 0.5;
        const double expectedLight = 0.5 * 0.1 + 0.5;
        QVERIFY(std::abs(qRed(image.pixel(2, bottom)) - int(std::lround(expectedDark * 255))) <= 1);
        QVERIFY(std::abs(qRed(image.pixel(12, bottom)) - int(std::lround(expectedLight * 255))) <= 1);
        // Red adds no green, so only half of the 0.1 square remains, which is 0.05.
        QVERIFY(std::abs(qGreen(image.pixel(12, bottom)) - int(std::lround(0.05 * 255))) <= 1);

        view.makeCurrent();
        grey.reset();
        halfRed.reset();
        view.doneCurrent();
    }

    // The view is connected to the publisher's signal by its signature text, as the effects panel does.
    void followsPublishedTextures()
    {
        OpenGLView view;
        const QUuid effect = QUuid::createUuid();
        view.setProperty("effect-id", effect);
        view.setProperty("effect-property", QStringLiteral("preview"));
        view.resize(30, 10);
        view.show();
        QVERIFY(TestLimits::waitForWindowExposed(&view));
        qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>();
        PluginUITexturesProbe probe;
        // Signatures given as text are matched at run time, so a mismatch shows only in the result
        // of connect().
        QVERIFY(QObject::connect(&probe, SIGNAL(textureChanged(QUuid, QString, std::shared_ptr<QOpenGLTexture>)), &view,
                                 SLOT(uiTextureChanged(QUuid, QString, std::shared_ptr<QOpenGLTexture>))));
        std::shared_ptr<QOpenGLTexture> texture = solidTexture(view, 1.0f, 1.0f, 1.0f, 1.0f);
        emit probe.textureChanged(effect, QStringLiteral("preview"), texture);
        // Sender and view share a thread, so the slot has run when emit returns. Opaque white
        // hides the checkerboard, so any pixel would do.
        QCOMPARE(qRed(view.grabFramebuffer().pixel(2, 2)), 255);
        view.makeCurrent();
        // The view gives up its reference first, so that the reset below drops the last one while
        // the context is current.
        view.setTexture(nullptr);
        texture.reset();
        view.doneCurrent();
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestTextureView)
#include "tst_textureview.moc"
