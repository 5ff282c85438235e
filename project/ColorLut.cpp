#include "project/ColorLut.h"

#include "app/Log.h"
#include "project/AssetItemImage.h"
#include "project/ColorManagement.h"

#include <QCryptographicHash>
#include <QPoint>
#include <QString>
#include <QThread>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace ColorManagement {

void ColorLut::fillGrid()
{
    const int n = size;
    data.assign(static_cast<size_t>(n) * n * n * 4, 1.0f);
    if (n < 2)
        return;
    // Single precision throughout so the GPU-side samplers, which invert the same curve in float,
    // land on the same grid values.
    const float step = 1.0f / static_cast<float>(n - 1);
    std::vector<float> axis(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        axis[static_cast<size_t>(c)] = powf(static_cast<float>(c) * step, gamma);
    size_t e = 0;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                data[e] = axis[static_cast<size_t>(r)];
                data[e + 1] = axis[static_cast<size_t>(g)];
                data[e + 2] = axis[static_cast<size_t>(b)];
                e += 4;
            }
        }
    }
}

namespace {

ColorLut colorLutNewGrid()
{
    ColorLut lut;
    lut.gamma = 2.2f;
    lut.size = 64;
    lut.channels = 3;
    lut.byteSize = 0x400000;
    lut.fillGrid();
    return lut;
}

void colorLutTransform(ColorLut &lut, cmsHPROFILE input, cmsHPROFILE output, int intent)
{
    if (!input || !output)
        return;
    // Float formats leave values beyond 0..1 unclipped (16-bit ones would clip every grid point outside
    // the target gamut); alpha is not touched. Without the one-pixel cache the transform may run on
    // several threads at once.
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGBA_FLT, output, TYPE_RGBA_FLT, littleCmsIntent(intent),
                                                 cmsFLAGS_NOCACHE);
    if (!transform)
        return;
    // Little CMS runs float conversions through its pipeline stage by stage, some 60 ms for the
    // 262,144 grid points on one core: the points are split over the cores.
    float *data = lut.data.data();
    const size_t points = lut.data.size() / 4;
    const size_t parts = static_cast<size_t>(std::clamp(QThread::idealThreadCount(), 1, 8));
    const size_t partSize = (points + parts - 1) / parts;
    const auto convert = [transform, data, points, partSize](size_t first) {
        cmsDoTransform(transform, data + first * 4, data + first * 4,
                       static_cast<cmsUInt32Number>(std::min(partSize, points - first)));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts);
    size_t first = partSize;
    try {
        for (; first < points; first += partSize)
            helpers.emplace_back(convert, first);
    } catch (const std::system_error &error) {
        // No thread can start (a process or user limit): the parts left are converted here.
        LOG_WARNING("color-management") << QStringLiteral("Converting the colour table on one thread:")
                                        << QString::fromLocal8Bit(error.what());
    }
    for (; first < points; first += partSize)
        convert(first);
    convert(0);
    for (std::thread &helper : helpers)
        helper.join();
    cmsDeleteTransform(transform);
}

QString colorLutDigest(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64());
}

} // namespace

ColorLut imageInputLut(const Project::AssetItemImage *asset, int working, int intent)
{
    ColorLut empty;
    if (!asset || !asset->isColorManaged() || asset->isRaw())
        return empty;
    const std::shared_ptr<const Project::IccProfile> icc = asset->iccProfile();
    if (!icc || icc->size() == 0)
        return empty;
    cmsHPROFILE embedded = cmsOpenProfileFromMem(icc->data.constData(), icc->size());
    if (!embedded)
        return empty;
    const cmsColorSpaceSignature space = cmsGetColorSpace(embedded);
    if (space != cmsSigRgbData) {
        const quint32 signature = static_cast<quint32>(space);
        const char characters[4] = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
                                    static_cast<char>(signature >> 8), static_cast<char>(signature)};
        LOG_INFO("color-management") << QStringLiteral("Profile") << profileDescription(embedded)
                                     << QStringLiteral("uses non rgb input color space")
                                     << QString::fromLatin1(characters, 4) << QString::number(signature, 16);
        cmsCloseProfile(embedded);
        return empty;
    }
    LOG_INFO("color-management") << QStringLiteral("Using embedded profile ") + profileDescription(embedded);
    ColorLut lut = colorLutNewGrid();
    colorLutTransform(lut, embedded, workingProfile(working), intent);
    cmsCloseProfile(embedded);
    return lut;
}

QString imageLutKey(const Project::AssetItemImage *asset, int working, int intent)
{
    if (!asset)
        return QString();
    // The path alone misses a file edited in place, so the profile bytes take part too.
    const std::shared_ptr<const Project::IccProfile> icc = asset->iccProfile();
    const QByteArray iccDigest = icc && icc->size() > 0
        ? QCryptographicHash::hash(icc->data, QCryptographicHash::Md5).toHex()
        : QByteArray();
    QByteArray text = asset->fileName().toUtf8();
    text += '-' + QByteArray::number(working) + '-' + QByteArray::number(intent)
        + QByteArray::number(asset->isColorManaged() ? 1 : 0) + '-' + iccDigest;
    return colorLutDigest(text);
}

ColorLut displayLut(int working, int intent, const QPoint &point)
{
    ColorLut lut = colorLutNewGrid();
    colorLutTransform(lut, workingProfile(working), displayProfile(point), intent);
    return lut;
}

QString displayLutKey(int working, int intent, const QPoint &point)
{
    const QByteArray text = QByteArray::number(working) + '-' + QByteArray::number(intent) + '-'
        + QByteArray::number(point.x()) + '-' + QByteArray::number(point.y());
    return colorLutDigest(text);
}

}
