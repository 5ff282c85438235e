#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "render/RenderResult.h"
#include "ui/widgets/Histogram.h"

#include <QApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QSurfaceFormat>
#include <QtTest>

#include <memory>
#include <vector>

// The views draw textures made in other contexts of the application's share group.
static const bool histogramTestFormat = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

namespace {

// 512 x 152 pixels: two columns per bin, and a value of 1.0 lands 150 rows above the bottom.
const int histogramTestWidth = 512;
const int histogramTestHeight = 152;

int rowOfValue(double value)
{
    return histogramTestHeight - 1 - int(value * (histogramTestHeight - 2));
}

int columnOfBin(int bin)
{
    return bin * 2 + 1;
}

// Nothing drawn: the transparent clear.
bool isEmpty(QRgb pixel)
{
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

} // namespace

class TestHistogram : public QObject
{
    Q_OBJECT

private:
    void showWidget(Histogram &widget)
    {
        widget.resize(histogramTestWidth, histogramTestHeight);
        widget.show();
        QVERIFY(TestLimits::waitForWindowExposed(&widget));
    }

    // A 256-bin float texture published from a context of its own, as a plug-in does from the
    // render thread's; the publisher frees it there.
    std::shared_ptr<QOpenGLTexture> binTexture(const std::vector<float> &bins)
    {
        m_publisher.makeCurrent(&m_surface);
        auto texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setFormat(QOpenGLTexture::RGBA32F);
        texture->setSize(256, 1);
        texture->allocateStorage();
        texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, static_cast<const void *>(bins.data()));
        m_publisher.doneCurrent();
        return texture;
    }

    void freeTextures(std::initializer_list<std::shared_ptr<QOpenGLTexture> *> textures)
    {
        m_publisher.makeCurrent(&m_surface);
        for (std::shared_ptr<QOpenGLTexture> *texture : textures)
            texture->reset();
        m_publisher.doneCurrent();
    }

    QOffscreenSurface m_surface;
    QOpenGLContext m_publisher;

    static std::vector<float> stepBins(int channel, int fromBin, float value)
    {
        std::vector<float> bins(256 * 4, 0.0f);
        for (int i = fromBin; i < 256; ++i)
            bins[size_t(i * 4 + channel)] = value;
        return bins;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(histogramTestFormat);
        m_surface.create();
        m_publisher.setShareContext(QOpenGLContext::globalShareContext());
        QVERIFY(m_publisher.create());
        Histogram widget;
        QCOMPARE(widget.heightForWidth(301), 100);
    }

    // Green 0.5 from bin 128 on, drawn in the green-only mode: nothing left of the step, a faint
    // green area under it, the curve at half height and nothing above.
    void textureBarsWhereTheyBelong()
    {
        Histogram widget;
        showWidget(widget);
        std::shared_ptr<QOpenGLTexture> texture = binTexture(stepBins(1, 128, 0.5f));
        widget.setMode(2);
        widget.setTexture(texture);
        const QImage image = widget.grabFramebuffer();

        const int empty = columnOfBin(64);
        for (int row : {rowOfValue(0.1), rowOfValue(0.5), rowOfValue(0.9)})
            QVERIFY(isEmpty(image.pixel(empty, row)));

        const int full = columnOfBin(192);
        const QRgb area = image.pixel(full, rowOfValue(0.2));
        QCOMPARE(qRed(area), 0);
        QCOMPARE(qBlue(area), 0);
        QVERIFY2(qGreen(area) >= 20 && qGreen(area) <= 30, qPrintable(QString::number(qGreen(area))));
        const QRgb line = image.pixel(full, rowOfValue(0.5));
        QVERIFY2(qGreen(line) > 200, qPrintable(QString::number(qGreen(line))));
        QCOMPARE(qRed(line), 0);
        QVERIFY(isEmpty(image.pixel(full, rowOfValue(0.8))));
        widget.setTexture(nullptr);
        freeTextures({&texture});
    }

    // The view only shares the published texture: handing the same one again keeps drawing it, and a
    // replaced one stays alive for its publisher.
    void sharedTextureSurvivesTheView()
    {
        auto widget = std::make_unique<Histogram>();
        showWidget(*widget);
        std::shared_ptr<QOpenGLTexture> first = binTexture(stepBins(0, 0, 0.5f));
        std::shared_ptr<QOpenGLTexture> second = binTexture(stepBins(0, 0, 0.25f));
        widget->setMode(1);
        widget->setTexture(first);
        widget->setTexture(first);
        QVERIFY(first->isCreated());
        QVERIFY(qRed(widget->grabFramebuffer().pixel(columnOfBin(100), rowOfValue(0.5))) > 200);

        widget->setTexture(second);
        QVERIFY(first->isCreated());
        QVERIFY(qRed(widget->grabFramebuffer().pixel(columnOfBin(100), rowOfValue(0.25))) > 200);
        widget.reset();
        QVERIFY(second->isCreated());
        QCOMPARE(second.use_count(), 1L);
        freeTextures({&first, &second});
    }

    // The CPU path scales each channel by the largest smoothed bin: data already below 1 is drawn as
    // it is, one tall spike squeezes the rest of the curve down to the bottom.
    void renderResultIsNormalised_data()
    {
        QTest::addColumn<std::vector<float>>("histogram");
        QTest::addColumn<bool>("curveAtQuarter");

        std::vector<float> quarter = stepBins(0, 0, 0.25f);
        QTest::newRow("already normalised") << quarter << true;
        std::vector<float> spike = quarter;
        spike[200 * 4] = 1000.0f;
        QTest::newRow("one spike") << spike << false;
        std::vector<float> ragged = quarter;
        ragged.push_back(7.0f);
        QTest::newRow("incomplete last bin dropped") << ragged << true;
    }

    void renderResultIsNormalised()
    {
        QFETCH(std::vector<float>, histogram);
        QFETCH(bool, curveAtQuarter);
        Histogram widget;
        showWidget(widget);
        auto result = std::make_shared<RenderResult>();
        result->setHistogram(std::move(histogram));
        widget.setMode(1);
        widget.setHistogramData(result);
        const QImage image = widget.grabFramebuffer();
        const QRgb atQuarter = image.pixel(columnOfBin(64), rowOfValue(0.25));
        if (curveAtQuarter) {
            QVERIFY2(qRed(atQuarter) > 200, qPrintable(QString::number(qRed(atQuarter))));
            QVERIFY(isEmpty(image.pixel(columnOfBin(64), rowOfValue(0.6))));
        } else {
            QVERIFY(isEmpty(atQuarter));
            // The spike itself is cut off at the top edge.
            QVERIFY(qRed(image.pixel(columnOfBin(200), 5)) > 0);
        }
    }

    void emptyResultOnlyClears()
    {
        Histogram widget;
        showWidget(widget);
        widget.setHistogramData(std::make_shared<RenderResult>());
        const QImage image = widget.grabFramebuffer();
        for (int column : {columnOfBin(0), columnOfBin(128), columnOfBin(255)})
            QVERIFY(isEmpty(image.pixel(column, histogramTestHeight - 1)));
    }
};


BRELVO_TEST_MAIN_WITH(QApplication, TestHistogram)
#include "tst_histogram.moc"
