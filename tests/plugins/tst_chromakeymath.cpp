#include "ChromaKeyMath.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <cmath>
#include <vector>

// The colour match's histogram statistics: the tone bands' thresholds from the luma histogram, the
// strength weakened by a less covered backdrop, and empty bands filled from the lower ones.
class TestChromaKeyMath : public QObject
{
    Q_OBJECT

private slots:
    void toneThresholds_data();
    void toneThresholds();
    void matchStrengthFollowsCoverage_data();
    void matchStrengthFollowsCoverage();
    void emptyBandsTakeTheLowerMeans();
};

namespace {

// 256 bins of luma, -, -, alpha: the luma counts given, every pixel opaque unless transparent
// says how many are not.
std::vector<float> chromaMathHistogram(const std::vector<float> &luma, float transparent = 0.0f)
{
    std::vector<float> bins(256 * 4, 0.0f);
    float pixels = 0.0f;
    for (size_t bin = 0; bin < 256; ++bin) {
        bins[bin * 4] = luma[bin];
        pixels += luma[bin];
    }
    bins[3] = transparent;
    bins[255 * 4 + 3] = pixels - transparent;
    return bins;
}

} // namespace

void TestChromaKeyMath::toneThresholds_data()
{
    QTest::addColumn<std::vector<float>>("luma");
    QTest::addColumn<QVector<double>>("expected");
    // Over a uniform histogram the p-th percentile lies at 256 p bins, less the half bin of the
    // centres, of the 255 between the first and last centre.
    const auto uniform = [](double p) { return (256.0 * p - 0.5) / 255.0; };
    QTest::newRow("uniform") << std::vector<float>(256, 1.0f)
                             << QVector<double>{uniform(0.05), uniform(0.5), uniform(0.95)};
    // All in one bin: the percentiles spread across that bin.
    std::vector<float> spike(256, 0.0f);
    spike[200] = 40.0f;
    QTest::newRow("one bin") << spike
                             << QVector<double>{199.55 / 255.0, 200.0 / 255.0, 200.45 / 255.0};
    // Half the pixels black, half white: the median is the black bin's top edge; the upper band's
    // threshold lies in the white bin's upper half, beyond its centre.
    std::vector<float> split(256, 0.0f);
    split[0] = 10.0f;
    split[255] = 10.0f;
    QTest::newRow("black and white") << split << QVector<double>{0.05 / 255.0, 0.5 / 255.0, 255.4 / 255.0};
    QTest::newRow("empty") << std::vector<float>(256, 0.0f) << QVector<double>{1.0, 1.0, 1.0};
}

void TestChromaKeyMath::toneThresholds()
{
    QFETCH(std::vector<float>, luma);
    QFETCH(QVector<double>, expected);
    const ChromaKeyMath::ToneStatistics statistics = ChromaKeyMath::toneStatistics(chromaMathHistogram(luma));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::fabs(statistics.thresholds[size_t(i)] - expected[i]) < 1e-5,
                 qPrintable(QStringLiteral("threshold %1: %2, expected %3")
                                .arg(i)
                                .arg(double(statistics.thresholds[size_t(i)]))
                                .arg(expected[i])));
    }
}

void TestChromaKeyMath::matchStrengthFollowsCoverage_data()
{
    QTest::addColumn<float>("foregroundTransparent");
    QTest::addColumn<float>("backdropTransparent");
    QTest::addColumn<float>("strength");
    // 256 pixels on each side; the strength scales by the backdrop's opaque share over the
    // foreground's when that is below 1.
    QTest::newRow("both opaque") << 0.0f << 0.0f << 0.8f;
    QTest::newRow("backdrop half transparent") << 0.0f << 128.0f << 0.4f;
    QTest::newRow("backdrop more covered") << 128.0f << 0.0f << 0.8f;
    QTest::newRow("both a quarter transparent") << 64.0f << 64.0f << 0.8f;
    QTest::newRow("foreground without opaque pixels") << 256.0f << 128.0f << 0.8f;
}

void TestChromaKeyMath::matchStrengthFollowsCoverage()
{
    QFETCH(float, foregroundTransparent);
    QFETCH(float, backdropTransparent);
    QFETCH(float, strength);
    const std::vector<float> luma(256, 1.0f);
    const ChromaKeyMath::ToneStatistics foreground =
        ChromaKeyMath::toneStatistics(chromaMathHistogram(luma, foregroundTransparent));
    const ChromaKeyMath::ToneStatistics backdrop =
        ChromaKeyMath::toneStatistics(chromaMathHistogram(luma, backdropTransparent));
    QCOMPARE(ChromaKeyMath::coveredMatchStrength(0.8f, foreground, backdrop), strength);
    // Without histograms there is nothing to weaken by.
    QCOMPARE(ChromaKeyMath::coveredMatchStrength(0.8f, ChromaKeyMath::toneStatistics({}), backdrop), 0.8f);
}

void TestChromaKeyMath::emptyBandsTakeTheLowerMeans()
{
    std::array<std::array<float, 4>, 3> means{{{0.2f, 0.1f, -0.1f, 1.0f}, {0, 0, 0, 0}, {0.9f, 0.0f, 0.05f, 1.0f}}};
    ChromaKeyMath::fillEmptyBandMeans(means);
    QCOMPARE(means[1], (std::array<float, 4>{0.2f, 0.1f, 0.0f, 1.0f}));
    QCOMPARE(means[2], (std::array<float, 4>{0.9f, 0.1f, 0.05f, 1.0f}));
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, TestChromaKeyMath)
#include "tst_chromakeymath.moc"
