#include "project/export/Exporter.h"

#include "app/Settings.h"
#include "project/ColorManagement.h"
#include "project/export/Format.h"
#include "project/export/RgbaPngEncoder.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <FreeImage.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Project {
namespace Export {

namespace {

// Releases a FreeImage bitmap or memory stream when the task leaves, whichever way it leaves.
struct ExporterBitmapHolder
{
    FIBITMAP *bitmap = nullptr;
    ~ExporterBitmapHolder()
    {
        if (bitmap)
            FreeImage_Unload(bitmap);
    }
};

struct ExporterMemoryHolder
{
    FIMEMORY *memory = nullptr;
    ~ExporterMemoryHolder()
    {
        if (memory)
            FreeImage_CloseMemory(memory);
    }
};

QString exporterInvalidData(const QString &fileName)
{
    return QStringLiteral("Could not prepare \"%1\" for export, invalid image data.").arg(fileName);
}

QString exporterPrepareFailed(const QString &fileName)
{
    return QStringLiteral("Could not prepare \"%1\" for export, file error.").arg(fileName);
}

QString exporterFileError(const QString &fileName)
{
    return QStringLiteral("Could not export \"%1\", file error.").arg(fileName);
}

// The error of a write the system refused, with the system's reason ("No space left on device").
QString exporterSystemError(const QString &fileName, int error)
{
    return QStringLiteral("Could not export \"%1\", file error: %2.").arg(fileName, qt_error_string(error));
}

// Writes the bytes to a new file beside fileName under a name no one can foresee, created
// exclusively and without following links, so nothing planted in the folder is written through.
// Returns the file's path, or an empty text with errno set.
QString exporterWriteTemporary(const QString &fileName, const QByteArray &bytes)
{
    QString path;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        path = QStringLiteral("%1.%2.part").arg(fileName).arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return QString();
    }
    if (descriptor < 0)
        return QString();
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(descriptor);
            ::unlink(QFile::encodeName(path).constData());
            errno = error;
            return QString();
        }
        data += written;
        left -= written;
    }
    // On the disk before it takes the name: after a power cut the name holds the old file or the whole new one.
    if (::fdatasync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
        return QString();
    }
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
        return QString();
    }
    return path;
}

// Moves the complete file to its name; an older file of that name is replaced.
// One rename replaces an existing file atomically, so a failure never leaves the user without the old file.
bool exporterPublish(const QString &partial, const QString &fileName)
{
    return std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(fileName).constData()) == 0;
}

// The nearest 8-bit level of a 16-bit one: round(value / 257).
inline BYTE exporterEightBits(unsigned value)
{
    return BYTE((value + 128u) / 257u);
}

QString exporterTransparencyLeft(const QString &fileName)
{
    return QStringLiteral("Could not prepare \"%1\" for export, its picture holds transparency the format cannot keep.")
        .arg(fileName);
}

// The dots per metre the encoders take for the resolution nearest to the canvas's that the format's own
// header holds, never none (which would leave them their default): PNG's counts whole dots per metre,
// JFIF whole dots per inch in 16 bits, which the encoder rounds from the dots per metre, as the TIFF
// encoder does before the metadata's fraction replaces its claim.
unsigned exporterDotsPerMetre(double dotsPerInch, int formatType)
{
    if (formatType == Format::Png)
        return unsigned(std::max(1.0, std::round(dotsPerInch / 0.0254)));
    const double whole = std::min(std::max(1.0, std::round(dotsPerInch)), 65535.0);
    return unsigned(std::lround(whole / 0.0254));
}

// Puts the fraction into a TIFF's own resolution tags (the first directory's XResolution and
// YResolution, one rational each), where the encoder wrote whole dots per inch and the metadata library
// leaves the tags that describe the image as they are. False when the bytes hold no such tags.
bool exporterClaimTiffResolution(QByteArray *tiff, MetadataWriter::Fraction fraction)
{
    auto *bytes = reinterpret_cast<uchar *>(tiff->data());
    const quint64 size = quint64(tiff->size());
    if (size < 8 || (tiff->startsWith("II") == tiff->startsWith("MM")))
        return false;
    const bool little = tiff->startsWith("II");
    const auto read16 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
    };
    const auto read32 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    const auto write32 = [&](quint64 at, quint32 value) {
        if (little)
            qToLittleEndian(value, bytes + at);
        else
            qToBigEndian(value, bytes + at);
    };
    const quint64 directory = read32(4);
    if (directory + 2 > size)
        return false;
    const quint16 entries = read16(directory);
    int claimed = 0;
    for (quint64 entry = directory + 2; entry + 12 <= size && entry < directory + 2 + 12 * quint64(entries);
         entry += 12) {
        const quint16 tag = read16(entry);
        const quint16 rational = 5;
        if ((tag != 282 && tag != 283) || read16(entry + 2) != rational || read32(entry + 4) != 1)
            continue;
        const quint64 value = read32(entry + 8);
        if (value + 8 > size)
            return false;
        write32(value, fraction.numerator);
        write32(value + 4, fraction.denominator);
        ++claimed;
    }
    return claimed == 2;
}

// The file's bytes as the format encodes the 8-bit bitmap; empty when it cannot. A PNG with
// transparency keeps its alpha channel also where nothing shows through, which the image library drops.
QByteArray exporterEncode(FIBITMAP *bitmap, const Exporter::FormatSettings &format)
{
    if (format.type == Format::Png && format.keepsTransparency)
        return RgbaPngEncoder::encode(bitmap, format.saveFlags);
    ExporterMemoryHolder memory;
    memory.memory = FreeImage_OpenMemory();
    if (!memory.memory ||
        !FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format.freeImageFormat), bitmap, memory.memory, format.saveFlags))
        return QByteArray();
    BYTE *encoded = nullptr;
    DWORD encodedSize = 0;
    if (!FreeImage_AcquireMemory(memory.memory, &encoded, &encodedSize) || !encoded || encodedSize == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(encoded), static_cast<int>(encodedSize));
}

// Whether any pixel of a bitmap with alpha lets something show through.
bool exporterHasTransparency(FIBITMAP *bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        const BYTE *line = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < width; ++x) {
            if (type == FIT_RGBA16 && bitsPerPixel == 64) {
                if (reinterpret_cast<const FIRGBA16 *>(line)[x].alpha != 65535)
                    return true;
            } else if (type == FIT_RGBAF && bitsPerPixel == 128) {
                if (!(reinterpret_cast<const FIRGBAF *>(line)[x].alpha >= 1.0f))
                    return true;
            } else if (type == FIT_BITMAP && bitsPerPixel == 32) {
                if (line[4 * x + FI_RGBA_ALPHA] != 255)
                    return true;
            } else {
                return false;
            }
        }
    }
    return false;
}

// A new 24-bit or 32-bit bitmap of the source's size that carries the source's metadata; null when
// it cannot be made.
FIBITMAP *exporterEightBitTarget(FIBITMAP *source, bool withAlpha)
{
    FIBITMAP *target = FreeImage_Allocate(int(FreeImage_GetWidth(source)), int(FreeImage_GetHeight(source)),
                                          withAlpha ? 32 : 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (target)
        FreeImage_CloneMetadata(target, source);
    return target;
}

// A 16-bit RGB(A) bitmap as 24 or 32 bits, each value rounded to the nearest level; null for other
// kinds of bitmap, which the encoder library converts itself.
FIBITMAP *exporterRoundTo8Bits(FIBITMAP *bitmap, bool withAlpha)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    if (type != FIT_RGBA16 && type != FIT_RGB16)
        return nullptr;
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    FIBITMAP *target = exporterEightBitTarget(bitmap, withAlpha);
    if (!target)
        return nullptr;
    const unsigned step = withAlpha ? 4 : 3;
    const unsigned sourceStep = type == FIT_RGBA16 ? 4 : 3;
    for (unsigned y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(bitmap, int(y)));
        BYTE *out = FreeImage_GetScanLine(target, int(y));
        for (unsigned x = 0; x < width; ++x, in += sourceStep, out += step) {
            out[FI_RGBA_RED] = exporterEightBits(in[0]);
            out[FI_RGBA_GREEN] = exporterEightBits(in[1]);
            out[FI_RGBA_BLUE] = exporterEightBits(in[2]);
            if (withAlpha)
                out[FI_RGBA_ALPHA] = sourceStep == 4 ? exporterEightBits(in[3]) : BYTE(255);
        }
    }
    return target;
}

// The conversion of a 16-bit render from the linear working space into an output profile made of
// primaries and tone curves, for the perceptual intent: the matrix between the two spaces' colorants,
// then the output's inverse curve from a table. Little CMS evaluates its general pipeline per pixel,
// which costs more than the encoding of the file; this gives the same values without it.
class ExporterMatrixShaper
{
public:
    static std::shared_ptr<const ExporterMatrixShaper> forProfiles(int working, int target)
    {
        static QMutex mutex;
        static QHash<QPair<int, int>, std::shared_ptr<const ExporterMatrixShaper>> shapers;
        const QPair<int, int> key(working, target);
        QMutexLocker lock(&mutex);
        auto it = shapers.find(key);
        if (it == shapers.end())
            it = shapers.insert(key, build(working, target));
        return it.value();
    }

    // Writes the converted pixels into a new 24-bit or 32-bit bitmap, each value rounded to the
    // nearest 8-bit level; the source is left as it is.
    FIBITMAP *convertTo8Bits(FIBITMAP *bitmap, bool withAlpha) const
    {
        const unsigned width = FreeImage_GetWidth(bitmap);
        const unsigned height = FreeImage_GetHeight(bitmap);
        FIBITMAP *target = exporterEightBitTarget(bitmap, withAlpha);
        if (!target)
            return nullptr;
        const unsigned step = withAlpha ? 4 : 3;
        const int channelOffsets[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
        for (unsigned y = 0; y < height; ++y) {
            const auto *pixel = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, static_cast<int>(y)));
            BYTE *out = FreeImage_GetScanLine(target, static_cast<int>(y));
            for (unsigned x = 0; x < width; ++x, ++pixel, out += step) {
                const float r = pixel->red * (1.0f / 65535.0f);
                const float g = pixel->green * (1.0f / 65535.0f);
                const float b = pixel->blue * (1.0f / 65535.0f);
                for (int c = 0; c < 3; ++c) {
                    const float value = m_matrix[c][0] * r + m_matrix[c][1] * g + m_matrix[c][2] * b;
                    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
                    out[channelOffsets[c]] = m_thresholds.empty() ? encode(c, clamped) : level(c, clamped);
                }
                if (withAlpha)
                    out[FI_RGBA_ALPHA] = exporterEightBits(pixel->alpha);
            }
        }
        return target;
    }

private:
    static const int exporterCurveSize = 65536;
    static const int exporterBuckets = 4096;

    // The 8-bit level of a value in 0..1: the matrix result through the output curve, interpolated
    // between the table's steps, rounded to 16 bits and then to 8.
    BYTE encode(int c, float clamped) const
    {
        const float last = float(exporterCurveSize - 1);
        const float position = clamped * last;
        const int index = std::min(int(position), exporterCurveSize - 2);
        const float fraction = position - float(index);
        const float *curve = &m_curves[size_t(c) * exporterCurveSize];
        const float encoded = curve[index] + (curve[index + 1] - curve[index]) * fraction;
        return exporterEightBits(unsigned(std::min(std::max(encoded, 0.0f), 1.0f) * 65535.0f + 0.5f));
    }

    // The same level from the values where encode steps up: the level at the start of the value's
    // bucket, raised past each step at or below the value. Exact because encode never decreases.
    BYTE level(int c, float clamped) const
    {
        const int bucket = std::min(int(clamped * float(exporterBuckets)), exporterBuckets - 1);
        int result = m_bucketLevels[size_t(c) * exporterBuckets + size_t(bucket)];
        const float *steps = &m_thresholds[size_t(c) * 257];
        // A bucket holds at most one step but near black, where the loop takes the rest: the first
        // step is taken without a branch, which would be as hard to predict as the pixels.
        result += clamped >= steps[result + 1] ? 1 : 0;
        while (clamped >= steps[result + 1])
            ++result;
        return BYTE(result);
    }

    // The smallest value of 0..1 whose level is at least the given one; infinity when none is.
    float threshold(int c, int wanted) const
    {
        if (encode(c, 1.0f) < wanted)
            return std::numeric_limits<float>::infinity();
        // Non-negative floats are ordered like their bit patterns.
        uint32_t low = 0;
        uint32_t high = 0x3f800000u;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            float value;
            std::memcpy(&value, &middle, sizeof(value));
            if (encode(c, value) >= wanted)
                high = middle;
            else
                low = middle + 1;
        }
        float value;
        std::memcpy(&value, &low, sizeof(value));
        return value;
    }

    // Whether encode never decreases: the table never does, and an interpolated value never passes
    // the next step, so within and across the steps a larger value gives at least the same level.
    bool encodeNeverDecreases() const
    {
        for (size_t c = 0; c < 3; ++c) {
            const float *curve = &m_curves[c * exporterCurveSize];
            for (int i = 0; i + 1 < exporterCurveSize; ++i) {
                if (!(curve[i + 1] >= curve[i]) || !(curve[i] + (curve[i + 1] - curve[i]) <= curve[i + 1]))
                    return false;
            }
        }
        return true;
    }

    void buildSteps()
    {
        if (!encodeNeverDecreases())
            return;
        std::vector<float> thresholds(size_t(3) * 257);
        std::vector<BYTE> levels(size_t(3) * exporterBuckets);
        for (int c = 0; c < 3; ++c) {
            float *steps = &thresholds[size_t(c) * 257];
            steps[0] = -std::numeric_limits<float>::infinity();
            for (int k = 1; k < 256; ++k)
                steps[k] = threshold(c, k);
            steps[256] = std::numeric_limits<float>::infinity();
            for (int bucket = 0; bucket < exporterBuckets; ++bucket) {
                const float start = float(bucket) / float(exporterBuckets);
                int result = 0;
                while (start >= steps[result + 1])
                    ++result;
                levels[size_t(c) * exporterBuckets + size_t(bucket)] = BYTE(result);
            }
        }
        m_thresholds = std::move(thresholds);
        m_bucketLevels = std::move(levels);
    }

    static bool colorants(cmsHPROFILE profile, double columns[3][3])
    {
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int i = 0; i < 3; ++i) {
            const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tags[i]));
            if (!xyz)
                return false;
            columns[0][i] = xyz->X;
            columns[1][i] = xyz->Y;
            columns[2][i] = xyz->Z;
        }
        return true;
    }

    static std::shared_ptr<const ExporterMatrixShaper> build(int working, int target)
    {
        cmsHPROFILE input = ColorManagement::workingProfile(working);
        cmsHPROFILE output = ColorManagement::createEmbeddedProfile(target);
        std::shared_ptr<ExporterMatrixShaper> shaper;
        double in[3][3];
        double out[3][3];
        if (input && output && cmsIsMatrixShaper(input) && cmsIsMatrixShaper(output) && colorants(input, in)
            && colorants(output, out)) {
            cmsMAT3 outMatrix;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    outMatrix.v[r].n[c] = out[r][c];
            cmsMAT3 inverse;
            if (_cmsMAT3inverse(&outMatrix, &inverse))
                shaper = std::make_shared<ExporterMatrixShaper>();
            const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
            for (int c = 0; shaper && c < 3; ++c) {
                for (int j = 0; j < 3; ++j) {
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k)
                        sum += inverse.v[c].n[k] * in[k][j];
                    shaper->m_matrix[c][j] = float(sum);
                }
                const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(output, curveTags[c]));
                cmsToneCurve *reversed = curve ? cmsReverseToneCurveEx(4096, curve) : nullptr;
                if (!reversed) {
                    shaper.reset();
                    break;
                }
                shaper->m_curves.resize(size_t(3) * exporterCurveSize);
                for (int i = 0; i < exporterCurveSize; ++i)
                    shaper->m_curves[size_t(c) * exporterCurveSize + size_t(i)] =
                        cmsEvalToneCurveFloat(reversed, float(i) / float(exporterCurveSize - 1));
                cmsFreeToneCurve(reversed);
            }
            if (shaper)
                shaper->buildSteps();
        }
        if (output)
            cmsCloseProfile(output);
        return shaper;
    }

    float m_matrix[3][3] = {};
    std::vector<float> m_curves;
    // Per channel the 257 values where the level steps up (the first minus, the last plus infinity)
    // and the level at the start of each bucket of values; empty when encode is used directly.
    std::vector<float> m_thresholds;
    std::vector<BYTE> m_bucketLevels;
};

} // namespace

Exporter::Exporter(QObject *parent)
    : QObject(parent)
{
}

Exporter::FormatSettings Exporter::formatSettings(const Format *format)
{
    FormatSettings settings;
    if (!format)
        return settings;
    settings.valid = true;
    settings.type = format->type();
    settings.freeImageFormat = format->freeImageFormat();
    settings.saveFlags = format->saveFlags();
    settings.embeddedColorProfile = format->embeddedColorProfile();
    settings.keepsTransparency = format->keepsTransparency();
    return settings;
}

QString Exporter::metadataFailure(const QString &fileName)
{
    return QStringLiteral("Failed to write metadata to \"%1\".").arg(fileName);
}

namespace {

QString exporterLeftOutStart(const QString &fileName)
{
    return QStringLiteral("The metadata written to \"%1\" leaves out ").arg(fileName);
}

} // namespace

QString Exporter::metadataLeftOut(const QString &fileName, const QStringList &properties)
{
    return exporterLeftOutStart(fileName)
           + QStringLiteral("%1 of its source: a JPEG file has no room for them.").arg(properties.join(QStringLiteral(", ")));
}

bool Exporter::onlyMetadataMissing(const QList<QString> &messages, const QString &fileName)
{
    const QString failure = metadataFailure(fileName);
    const QString leftOut = exporterLeftOutStart(fileName);
    return std::all_of(messages.begin(), messages.end(), [&](const QString &message) {
        return message == failure || message.startsWith(leftOut);
    });
}

Exporter::Credits Exporter::currentCredits()
{
    Credits credits;
    credits.copyright = App::Settings::instance().value(QStringLiteral("metadata/copyright"), QString()).toString();
    credits.creator = App::Settings::instance().value(QStringLiteral("metadata/creator"), QString()).toString();
    return credits;
}

QFuture<QList<QString>> Exporter::exportImage(FIBITMAP *bitmap, Source source, const QString &fileName,
                                              const FormatSettings &format, const MetadataWriter &metadata,
                                              const Credits &credits)
{
    MetadataWriter record = metadata;
    if (!credits.copyright.isEmpty())
        record.setCopyright(credits.copyright);
    if (!credits.creator.isEmpty())
        record.setCreator(credits.creator);
    return QtConcurrent::run(&Exporter::exportTask, bitmap, source, fileName, format, record);
}

QFuture<QList<QString>> Exporter::exportImage(FIBITMAP *bitmap, Source source, const QString &fileName,
                                              const Format *format, const MetadataWriter &metadata)
{
    return exportImage(bitmap, source, fileName, formatSettings(format), metadata, currentCredits());
}

QList<QString> Exporter::exportTask(FIBITMAP *bitmap, Source source, const QString &fileName,
                                    const FormatSettings &format, MetadataWriter metadata)
{
    QList<QString> errors;
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        errors.append(exporterInvalidData(fileName));
        return errors;
    }
    if (!format.valid) {
        errors.append(QStringLiteral("Could not prepare \"%1\" for export, invalid output format.").arg(fileName));
        return errors;
    }

    const int working =
        source.workingProfile == ColorManagement::PROPHOTO ? ColorManagement::PROPHOTO : ColorManagement::SRGB;
    const bool linearTarget = (working == ColorManagement::SRGB && format.embeddedColorProfile == ColorManagement::E_SRGB_LINEAR)
                              || (working == ColorManagement::PROPHOTO && format.embeddedColorProfile == ColorManagement::E_PROPHOTO_LINEAR);
    const std::shared_ptr<const ExporterMatrixShaper> shaper =
        !linearTarget && source.renderingIntent == ColorManagement::PERCEPTUAL &&
                FreeImage_GetImageType(bitmap) == FIT_RGBA16 && FreeImage_GetBPP(bitmap) == 64
            ? ExporterMatrixShaper::forProfiles(working, format.embeddedColorProfile)
            : nullptr;
    const bool known = format.type == Format::Png || format.type == Format::Jpeg || format.type == Format::Tiff;
    const bool withAlpha = format.keepsTransparency;
    // Dropping the alpha would show the colours that masks, opacity and an empty canvas hide.
    if (known && !withAlpha && exporterHasTransparency(bitmap)) {
        errors.append(exporterTransparencyLeft(fileName));
        return errors;
    }

    ExporterBitmapHolder converted;
    if (shaper && known) {
        converted.bitmap = shaper->convertTo8Bits(bitmap, withAlpha);
    } else {
        ColorManagement::convertBitmap(bitmap, source.workingProfile, source.renderingIntent,
                                       FreeImage_GetImageType(bitmap), format.embeddedColorProfile);
        if (known) {
            converted.bitmap = exporterRoundTo8Bits(bitmap, withAlpha);
            if (!converted.bitmap)
                converted.bitmap = withAlpha ? FreeImage_ConvertTo32Bits(bitmap) : FreeImage_ConvertTo24Bits(bitmap);
        }
    }
    if (!converted.bitmap) {
        errors.append(exporterPrepareFailed(fileName));
        return errors;
    }

    // Every canvas has a resolution (a project file without one is refused); only a caller that knows
    // none leaves the encoders their default.
    if (source.dotsPerInch > 0.0) {
        const unsigned dotsPerMetre = exporterDotsPerMetre(source.dotsPerInch, format.type);
        FreeImage_SetDotsPerMeterX(converted.bitmap, dotsPerMetre);
        FreeImage_SetDotsPerMeterY(converted.bitmap, dotsPerMetre);
        metadata.setResolution(source.dotsPerInch);
    }

    MetadataWriter::Picture picture;
    picture.width = int(FreeImage_GetWidth(converted.bitmap));
    picture.height = int(FreeImage_GetHeight(converted.bitmap));
    picture.formatType = format.type;
    picture.colorProfile = format.embeddedColorProfile;
    if (format.embeddedColorProfile != ColorManagement::NONE) {
        std::vector<unsigned char> profile = embeddableProfileData(format.embeddedColorProfile);
        if (!profile.empty()) {
            FreeImage_CreateICCProfile(converted.bitmap, profile.data(), static_cast<long>(profile.size()));
            picture.embeddedProfileName = embeddableProfileDescription(format.embeddedColorProfile);
        }
    }
    metadata.describe(picture);

    // Encoded in memory so the metadata goes in before anything touches the disk; the file is then
    // written once, under a temporary name in the same folder, and renamed when complete.
    QByteArray fileData = exporterEncode(converted.bitmap, format);
    if (fileData.isEmpty()) {
        errors.append(exporterFileError(fileName));
        return errors;
    }
    FreeImage_Unload(converted.bitmap);
    converted.bitmap = nullptr;

    if (format.type == Format::Tiff && source.dotsPerInch > 0.0 &&
        !exporterClaimTiffResolution(&fileData, MetadataWriter::resolutionFraction(source.dotsPerInch))) {
        errors.append(exporterFileError(fileName));
        return errors;
    }
    QStringList leftOut;
    const bool metadataWritten = metadata.writeTo(&fileData, fileName, &leftOut);

    const QString partial = exporterWriteTemporary(fileName, fileData);
    if (partial.isEmpty() || !exporterPublish(partial, fileName)) {
        const int error = errno;
        if (!partial.isEmpty())
            QFile::remove(partial);
        errors.append(exporterSystemError(fileName, error));
        return errors;
    }
    if (!metadataWritten)
        errors.append(metadataFailure(fileName));
    else if (!leftOut.isEmpty())
        errors.append(metadataLeftOut(fileName, leftOut));
    return errors;
}

} // namespace Export
} // namespace Project
