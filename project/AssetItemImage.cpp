/*
 * Reads an image file as header facts, as a thumbnail or as the full pixels the canvas draws.
 * Construction and refresh() run probeHeader() and storeHeader(); toQImage() reuses canvas pixels
 * that are still alive or calls loadPreview(); loadPixels() and provePixels() share decodeWhole(),
 * which decodes, normalises and turns the picture upright. Fields are copied in and out under
 * m_mutex, and no decoding happens while it is held. A broken asset stays broken until refresh()
 * succeeds.
 */
#include "project/AssetItemImage.h"

#include "app/Log.h"
#include "project/AssetException.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ColorManagement.h"
#include "project/PngIccProfileReader.h"
#include "project/StoppableDecode.h"
#include "project/TiffReader.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

// Q_INIT_RESOURCE declares a function and so cannot be used inside a namespace; this wrapper at
// global scope lets placeholderPixels() reach it.
static void assetItemImageInitResources()
{
    Q_INIT_RESOURCE(AssetPlaceholders);
}

namespace Project {

namespace {

// FreeImage reports decoder complaints through one process-wide callback; a decode on this
// thread collects them here so it can tell a truncated file from a sound one.
thread_local QStringList *assetItemImageDecoderMessages = nullptr;

// While one of these is alive, recordDecoderMessage() adds this thread's decoder messages to its
// list. Scopes must not nest: the destructor sets the pointer to null rather than to an earlier
// scope, so an outer one would stop collecting.
class AssetItemImageMessageScope
{
public:
    AssetItemImageMessageScope() { assetItemImageDecoderMessages = &messages; }
    ~AssetItemImageMessageScope() { assetItemImageDecoderMessages = nullptr; }
    AssetItemImageMessageScope(const AssetItemImageMessageScope &) = delete;
    AssetItemImageMessageScope &operator=(const AssetItemImageMessageScope &) = delete;

    // libjpeg only warns about a file that ends early and fills the rest with grey.
    bool sawTruncation() const
    {
        for (const QString &message : messages) {
            if (message.contains(QLatin1String("premature end"), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    QStringList messages;
};

// The callback is installed once for the process, whichever thread comes first. probeHeader() and
// toQImage() call this before they decode, because without the callback sawTruncation() has
// nothing to look at.
void assetItemImageEnsureMessageHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(freeImageMessageHandler); });
}

// Unloads a bitmap, and lets go of the memory its pixels lie in where that is not the image library's
// (a TIFF's, see TiffReader::Picture).
struct AssetItemImageBitmapDeleter
{
    std::shared_ptr<void> pixels;

    void operator()(FIBITMAP *bitmap)
    {
        // The bitmap has to go first, as it may still point into the memory that pixels keeps
        // alive.
        if (bitmap)
            FreeImage_Unload(bitmap);
        pixels.reset();
    }
};

using AssetItemImageBitmapPtr = std::unique_ptr<FIBITMAP, AssetItemImageBitmapDeleter>;

// Lets go of the memory a decode put the pixels in once the bitmap in use is a converted copy.
void assetItemImageReleaseUnused(FIBITMAP *bitmap, std::shared_ptr<void> &pixels)
{
    // Use is recognised by address: a bitmap laid over the decoded memory starts exactly at
    // pixels, while a converted copy has bits of its own. A null bitmap releases the memory too.
    if (pixels && (!bitmap || FreeImage_GetBits(bitmap) != pixels.get()))
        pixels.reset();
}

// Replaces *bitmap with converted (unloading the old one) when the conversion made a new bitmap.
void assetItemImageReplace(FIBITMAP *&bitmap, FIBITMAP *converted)
{
    // A failed conversion arrives here as null. The old bitmap is unloaded all the same and the
    // caller's pointer becomes null, so callers have to cope with that afterwards.
    if (converted != bitmap) {
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
}

// A missing or unreadable profile counts as not CMYK. decodeWhole() then asks the decoder for RGB
// instead of inks it would have no means to convert.
bool assetItemImageProfileIsCmyk(const IccProfile *profile)
{
    if (!profile || profile->data.isEmpty())
        return false;
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile->data.constData(), profile->size());
    if (!handle)
        return false;
    const bool cmyk = cmsGetColorSpace(handle) == cmsSigCmykData;
    cmsCloseProfile(handle);
    return cmyk;
}

// Applies an Exif orientation (2-8) to a decoded bitmap the way the JPEG loader does for its own files.
FIBITMAP *assetItemImageOrient(FIBITMAP *bitmap, int orientation)
{
    // Flips work in place and return the same bitmap, rotations return a new one, and null means
    // failure. The input is never unloaded here, so the caller must do it whenever the result
    // differs.
    FIBITMAP *result = bitmap;
    switch (orientation) {
    case 2:
        return FreeImage_FlipHorizontal(bitmap) ? bitmap : nullptr;
    case 3:
        result = FreeImage_Rotate(bitmap, 180);
        break;
    case 4:
        return FreeImage_FlipVertical(bitmap) ? bitmap : nullptr;
    case 5:
        // Rotating by 90 degrees counterclockwise takes the pixel at (x, y), counted from the top
        // left, to (y, width - 1 - x), and the vertical flip takes that to (y, x): rows and
        // columns change places. Case 7 does the same across the other diagonal.
        result = FreeImage_Rotate(bitmap, 90);
        if (result && !FreeImage_FlipVertical(result)) {
            FreeImage_Unload(result);
            result = nullptr;
        }
        break;
    case 6:
        result = FreeImage_Rotate(bitmap, -90);
        break;
    case 7:
        result = FreeImage_Rotate(bitmap, -90);
        if (result && !FreeImage_FlipVertical(result)) {
            FreeImage_Unload(result);
            result = nullptr;
        }
        break;
    case 8:
        result = FreeImage_Rotate(bitmap, 90);
        break;
    default:
        return bitmap;
    }
    return result;
}

bool assetItemImageSizeAcceptable(qint64 width, qint64 height)
{
    // The product is formed in 64 bits. 50000 x 50000 is 2500000000, which a 32-bit int cannot
    // hold and which would wrap past the limit.
    return width > 0 && height > 0 && width <= AssetItemImage::maximumSide && height <= AssetItemImage::maximumSide
        && width * height <= AssetItemImage::maximumPixelCount;
}

// The placeholder fitted into the middle of a picture of the given size, on its own
// background colour.
QImage assetItemImagePlaceholderAt(const QImage &placeholder, const QSize &size)
{
    // The top left pixel of the placeholder supplies the background. A 200 x 100 placeholder on a
    // 400 x 400 canvas is scaled to 400 x 200 and drawn at (0, 100). The size must not be empty.
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(placeholder.pixel(0, 0));
    const QImage fitted = placeholder.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
    return canvas;
}

} // namespace

// The facts of one reading of the file, gathered without the lock and then stored in one go by
// storeHeader(). probeHeader() and tiffHeaderOf() give width and height of the upright picture,
// while pitch remains that of the stored rows. Orientation 1 means nothing has to be turned.
struct AssetItemImage::Header
{
    int format = FIF_UNKNOWN;
    int imageType = FIT_UNKNOWN;
    int colorType = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int pitch = 0;
    int orientation = 1;
    QString make;
    QString model;
    std::shared_ptr<const IccProfile> icc;
};

// What one decode reads of the header and the file, taken once under the lock.
struct AssetItemImage::DecodeState
{
    Header header;
    int packed16Format = None;
    QString path;
    qint64 size = 0;
    bool online = false;
    bool broken = false;
};

AssetItemImage::AssetItemImage(const QString &fileName, const std::shared_ptr<AssetManager> &manager)
    : AssetItem(fileName, manager)
{
    // An AssetException passes out of this constructor, so an unreadable new file yields no asset.
    // The constructor below, for assets of a saved project, catches it instead.
    readHeader();
}

AssetItemImage::AssetItemImage(const QJsonObject &json, const QString &resolvedFileName,
                               const std::shared_ptr<AssetManager> &manager)
    : AssetItem(json, resolvedFileName, manager)
{
    // The base constructor for JSON leaves the asset offline, and readHeader() does nothing for an
    // offline file, so the lookup has to come first.
    lookUpFile();
    LOG_INFO("project_asset-manager") << QStringLiteral("Loaded asset from JSON") << id() << fileName()
                                      << (isOnline() ? QStringLiteral("[online]") : QStringLiteral("[offline]"));
    m_colorManaged = json.value(QStringLiteral("color-management")).toBool(false);
    // One unreadable image must not keep the whole project from opening: the asset stays in the
    // project, broken, and its layers show the unsupported picture.
    try {
        readHeader();
    } catch (const AssetException &e) {
        LOG_WARNING("project_asset-manager") << QString::fromUtf8(e.what());
        markBroken();
    }
}

AssetItemImage::~AssetItemImage() = default;

int AssetItemImage::width() const { QMutexLocker lock(&m_mutex); return m_width; }
int AssetItemImage::height() const { QMutexLocker lock(&m_mutex); return m_height; }
int AssetItemImage::format() const { QMutexLocker lock(&m_mutex); return m_format; }
int AssetItemImage::imageType() const { QMutexLocker lock(&m_mutex); return m_imageType; }
int AssetItemImage::colorType() const { QMutexLocker lock(&m_mutex); return m_colorType; }
int AssetItemImage::bitsPerPixel() const { QMutexLocker lock(&m_mutex); return m_bitsPerPixel; }
int AssetItemImage::pitch() const { QMutexLocker lock(&m_mutex); return m_pitch; }
int AssetItemImage::channels() const { QMutexLocker lock(&m_mutex); return m_channels; }
int AssetItemImage::componentFormat() const { QMutexLocker lock(&m_mutex); return m_componentFormat; }
int AssetItemImage::packed16Format() const { QMutexLocker lock(&m_mutex); return m_packed16Format; }
int AssetItemImage::orientation() const { QMutexLocker lock(&m_mutex); return m_orientation; }
std::shared_ptr<const IccProfile> AssetItemImage::iccProfile() const { QMutexLocker lock(&m_mutex); return m_iccProfile; }
bool AssetItemImage::isSupported() const { QMutexLocker lock(&m_mutex); return m_supported; }
bool AssetItemImage::isBroken() const { QMutexLocker lock(&m_mutex); return m_broken; }
QString AssetItemImage::make() const { QMutexLocker lock(&m_mutex); return m_make; }
QString AssetItemImage::model() const { QMutexLocker lock(&m_mutex); return m_model; }
bool AssetItemImage::isColorManaged() const { QMutexLocker lock(&m_mutex); return m_colorManaged; }

bool AssetItemImage::isRaw() const
{
    return format() == FIF_RAW;
}

bool AssetItemImage::isStandardFormat() const
{
    switch (format()) {
    case FIF_BMP: case FIF_ICO: case FIF_JPEG: case FIF_PNG: case FIF_TIFF: case FIF_WBMP: case FIF_GIF: case FIF_WEBP:
        return true;
    default:
        return false;
    }
}

void AssetItemImage::setColorManaged(bool managed)
{
    {
        // The lock ends before the signal goes out, because a directly connected receiver that
        // reads this asset would otherwise wait on it forever.
        QMutexLocker lock(&m_mutex);
        m_colorManaged = managed;
    }
    Q_EMIT AssetNotifications::instance()->requestRender();
}

void AssetItemImage::writeJsonFields(QJsonObject &json) const
{
    json.insert(QStringLiteral("color-management"), isColorManaged());
}

void AssetItemImage::markBroken()
{
    // From here toQImage() returns a null image, loadPixels() gives the placeholder and
    // provePixels() throws. Takes the lock itself, so it must not be called with m_mutex held.
    QMutexLocker lock(&m_mutex);
    m_broken = true;
}

void AssetItemImage::recordDecoderMessage(const QString &message)
{
    // The pointer belongs to the current thread, so decodes running side by side do not mix their
    // messages. Outside a message scope it is null and the message is dropped here.
    if (assetItemImageDecoderMessages)
        assetItemImageDecoderMessages->append(message);
}

QString AssetItemImage::fileTypeName(int format)
{
    switch (format) {
    case FIF_BMP: return QStringLiteral("BMP");
    case FIF_JPEG: return QStringLiteral("JPEG");
    case FIF_PNG: return QStringLiteral("PNG");
    case FIF_TIFF: return QStringLiteral("TIFF");
    case FIF_PSD: return QStringLiteral("PSD");
    case FIF_GIF: return QStringLiteral("GIF");
    case FIF_HDR: return QStringLiteral("HDR");
    case FIF_EXR: return QStringLiteral("EXR");
    case FIF_RAW: return QStringLiteral("RAW");
    case FIF_WEBP: return QStringLiteral("WebP");
    default: return QStringLiteral("Unknown type");
    }
}

void AssetItemImage::refresh(bool notify)
{
    // Pixels decoded of the file before stand for it no longer.
    {
        // This happens before the header is read, so a failure below cannot leave old pixels in
        // use. Pixels already handed out stay valid for their holders; lastDecodedPixels() just
        // stops finding them.
        QMutexLocker lock(&m_mutex);
        m_lastOwner.reset();
        m_keptPixels.reset();
        m_decodedWhole = false;
    }
    lookUpFile();
    try {
        // For a missing file readHeader() returns without throwing, so the broken mark is cleared
        // then as well and loadPixels() shows the missing picture rather than the unsupported one.
        readHeader();
        // A file that reads again after being replaced is no longer broken.
        QMutexLocker lock(&m_mutex);
        m_broken = false;
    } catch (const AssetException &e) {
        markBroken();
        LOG_WARNING("project_asset-manager") << QString::fromUtf8(e.what());
        AssetNotifications::emitError(e.message());
    }
    if (notify)
        notifyObservers();
}

void AssetItemImage::readHeader()
{
    // An offline file keeps the facts read earlier, so the layers' boxes keep their size while it
    // is missing.
    if (!isOnline())
        return;
    // The file is probed without the lock. If that throws, nothing is stored and the earlier facts
    // remain.
    storeHeader(probeHeader(fileName()));
}

AssetItemImage::Header AssetItemImage::probeHeader(const QString &path) const
{
    assetItemImageEnsureMessageHandler();
    const QByteArray utf8 = path.toUtf8();
    Header header;
    // The content decides the type, and the extension is consulted just when the content gives no
    // answer, so a PNG named .jpg is still read as PNG.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(utf8.constData(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(utf8.constData());
    if (fif == FIF_UNKNOWN)
        throw AssetException(AssetException::NotSupported, QStringLiteral("Image ") + path + QStringLiteral(" not supported."));
    if (!FreeImage_FIFSupportsReading(fif))
        throw AssetException(AssetException::NotSupported, QStringLiteral("File type of ") + path + QStringLiteral(" not supported."));

    if (fif == FIF_TIFF)
        return tiffHeaderOf(TiffReader(path));

    std::shared_ptr<void> previewPixels;
    // Types whose decoder can stop after the header are opened without pixels; the others have to
    // be decoded, with a maxSide of 0 for no reduction. previewPixels is declared first so that it
    // outlives the bitmap.
    AssetItemImageBitmapPtr bitmap(FreeImage_FIFSupportsNoPixels(fif) == 1
                                       ? StoppableDecode::loadBitmap(fif, utf8, FIF_LOAD_NOPIXELS)
                                       : loadPreview(utf8, fif, 0, previewPixels));
    if (!bitmap)
        throw AssetException(AssetException::NotReadable, QStringLiteral("Image ") + path + QStringLiteral(" not readable."));

    FIBITMAP *dib = bitmap.get();
    header.format = fif;
    header.imageType = FreeImage_GetImageType(dib);
    header.colorType = FreeImage_GetColorType(dib);
    header.width = static_cast<int>(FreeImage_GetWidth(dib));
    header.height = static_cast<int>(FreeImage_GetHeight(dib));
    header.bitsPerPixel = static_cast<int>(FreeImage_GetBPP(dib));
    header.pitch = static_cast<int>(FreeImage_GetPitch(dib));
    if (!assetItemImageSizeAcceptable(FreeImage_GetWidth(dib), FreeImage_GetHeight(dib))) {
        throw AssetException(AssetException::NotReadable,
                             QStringLiteral("Image %1 not readable: its size %2 x %3 is out of range.")
                                 .arg(path).arg(FreeImage_GetWidth(dib)).arg(FreeImage_GetHeight(dib)));
    }

    if (fif == FIF_PNG) {
        // FreeImage hands out no PNG profile.
        const QByteArray profile = PngIccProfileReader::read(path);
        if (!profile.isEmpty()) {
            auto icc = std::make_shared<IccProfile>();
            icc->data = profile;
            header.icc = icc;
        }
    } else {
        // The profile belongs to dib, which is unloaded on return, so its bytes are copied into
        // the QByteArray.
        const FIICCPROFILE *profile = FreeImage_GetICCProfile(dib);
        if (profile && profile->data && profile->size > 0) {
            auto icc = std::make_shared<IccProfile>();
            icc->flags = profile->flags;
            icc->data = QByteArray(static_cast<const char *>(profile->data), static_cast<int>(profile->size));
            header.icc = icc;
        }
    }

    FITAG *tag = nullptr;
    // The tag type is tested before the value is read as a 16-bit number. A tag of another type
    // leaves the orientation at 1.
    if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) && tag && FreeImage_GetTagValue(tag)
        && FreeImage_GetTagType(tag) == FIDT_SHORT) {
        header.orientation = *static_cast<const WORD *>(FreeImage_GetTagValue(tag));
    }
    // Orientations 5 to 8 include a quarter turn: a file stored as 4000 x 3000 with orientation 6
    // is announced as 3000 x 4000, the size of the upright picture.
    if (header.orientation >= 5 && header.orientation <= 8)
        std::swap(header.width, header.height);
    const auto exifText = [dib](const char *key) {
        FITAG *textTag = nullptr;
        if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, key, &textTag) && textTag && FreeImage_GetTagValue(textTag)) {
            // The length is bounded by the tag's own, since a text in a file need not end with a
            // zero byte.
            const char *value = static_cast<const char *>(FreeImage_GetTagValue(textTag));
            return QString::fromLatin1(value, static_cast<int>(qstrnlen(value, FreeImage_GetTagLength(textTag))));
        }
        return QString();
    };
    header.make = exifText("Make");
    header.model = exifText("Model");
    return header;
}

// TIFFs are read through libtiff, never through the image library's TIFF reader: that reader reads freed
// memory on a file with both a colour profile and an Exif directory, as cameras and editors write them.
AssetItemImage::Header AssetItemImage::tiffHeaderOf(const TiffReader &reader)
{
    // decodeWhole() calls this with the very reader that goes on to decode, so header and pixels
    // come from one opening of the file.
    const TiffReader::Facts &facts = reader.facts();
    Header header;
    header.format = FIF_TIFF;
    header.imageType = facts.imageType;
    header.colorType = facts.colorType;
    header.width = facts.width;
    header.height = facts.height;
    header.bitsPerPixel = facts.bitsPerPixel;
    header.pitch = facts.pitch;
    // The decode turns TIFFs upright by their orientation tag, as the JPEG decoder does its files.
    header.orientation = facts.orientation;
    if (header.orientation >= 5 && header.orientation <= 8)
        std::swap(header.width, header.height);
    header.make = facts.make;
    header.model = facts.model;
    if (!facts.iccProfile.isEmpty()) {
        auto icc = std::make_shared<IccProfile>();
        icc->data = facts.iccProfile;
        header.icc = icc;
    }
    return header;
}

void AssetItemImage::storeHeader(const Header &header)
{
    // One lock covers all the fields, so a reader on another thread cannot see the width of one
    // file with the height of another. Channels, component format and packed format are left
    // alone, as only a full decode finds them out; m_supported takes back what placeholderPixels()
    // set.
    QMutexLocker lock(&m_mutex);
    m_format = header.format;
    m_imageType = header.imageType;
    m_colorType = header.colorType;
    m_width = header.width;
    m_height = header.height;
    m_bitsPerPixel = header.bitsPerPixel;
    m_pitch = header.pitch;
    m_orientation = header.orientation;
    m_make = header.make;
    m_model = header.model;
    m_iccProfile = header.icc;
    m_supported = true;
}

FIBITMAP *AssetItemImage::loadPreview(const QByteArray &utf8Path, int format, int maxSide, std::shared_ptr<void> &pixels)
{
    // The caller owns the returned bitmap. For a TIFF it lies over memory handed out in pixels,
    // which must be kept until the bitmap is unloaded or replaced by a copy. A maxSide of 0 asks
    // for no reduction.
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    switch (fif) {
    case FIF_JPEG: {
        // The JPEG decoder scales by 1/2, 1/4 or 1/8 while decoding, keeping at least maxSide.
        const int scaledLoad = maxSide > 0 && maxSide <= 0xffff ? (maxSide << 16) : 0;
        // The wanted size travels in the upper 16 bits of the flags, so a side above 0xffff cannot
        // be passed and the file is decoded at full size.
        return StoppableDecode::loadBitmap(fif, utf8Path, JPEG_FAST | JPEG_EXIFROTATE | scaledLoad);
    }
    case FIF_TIFF:
        try {
            TiffReader reader(QString::fromUtf8(utf8Path), TiffReader::Opening::Decode);
            TiffReader::Picture picture = reader.readThumbnail();
            if (!picture.bitmap) {
                // Reduced while it is decoded, keeping at least maxSide on the long side, as JPEGs are.
                const int longSide = std::max(reader.facts().width, reader.facts().height);
                // Rounding down keeps the result at or above maxSide: 5999 / 500 gives 11, which
                // leaves about 545 pixels, where 12 would leave fewer than 500.
                const int reduction = maxSide > 0 ? std::max(1, longSide / maxSide) : 1;
                picture = reader.readPicture(TiffReader::Cmyk::PlainRgb, reduction);
            }
            pixels = std::move(picture.pixels);
            return picture.bitmap;
        } catch (const AssetException &e) {
            // The exception ends here and becomes null, so a TIFF fails in the same way as the
            // other types do for the callers.
            LOG_WARNING("project_asset-manager") << e.message();
            return nullptr;
        }
    case FIF_PSD:
    case FIF_EXR: {
        FIBITMAP *header = StoppableDecode::loadBitmap(fif, utf8Path, FIF_LOAD_NOPIXELS);
        if (header) {
            // The thumbnail belongs to the header bitmap, so it is copied before that one is
            // unloaded. A file without a thumbnail is decoded in full below.
            if (FIBITMAP *thumbnail = FreeImage_GetThumbnail(header)) {
                FIBITMAP *copy = (fif == FIF_EXR && FreeImage_GetBPP(header) == 96) ? FreeImage_ConvertTo24Bits(thumbnail)
                                                                                    : FreeImage_Clone(thumbnail);
                FreeImage_Unload(header);
                return copy;
            }
            FreeImage_Unload(header);
        }
        return StoppableDecode::loadBitmap(fif, utf8Path, 0);
    }
    case FIF_RAW:
        return StoppableDecode::loadBitmap(fif, utf8Path, RAW_PREVIEW);
    default: {
        FIBITMAP *bitmap = StoppableDecode::loadBitmap(fif, utf8Path, 0);
        if (bitmap && fif == FIF_BMP && FreeImage_GetBPP(bitmap) == 32)
            assetItemImageReplace(bitmap, FreeImage_ConvertTo24Bits(bitmap));
        return bitmap;
    }
    }
}

QImage AssetItemImage::toQImage(int width, int height, Qt::AspectRatioMode mode)
{
    QString path;
    int storedFormat = FIF_UNKNOWN;
    std::shared_ptr<const IccProfile> icc;
    QSize stored;
    {
        QMutexLocker lock(&m_mutex);
        // A null image is the answer for a broken asset, without another attempt at the file and
        // without a new log entry.
        if (m_broken)
            return QImage();
        path = fileNameLocked();
        storedFormat = m_format;
        icc = m_iccProfile;
        stored = QSize(m_width, m_height);
    }
    // Takes over the bitmap, marks the asset broken and returns a null image. It knows nothing of
    // the colour profiles, so a path that has opened them must close them before calling it.
    const auto fail = [this](FIBITMAP *bitmap) {
        LOG_CRITICAL_ALWAYS("project_asset-manager") << QStringLiteral("AssetItemImage::toQImage() failed");
        if (bitmap)
            FreeImage_Unload(bitmap);
        markBroken();
        return QImage();
    };
    if (path.isEmpty())
        return fail(nullptr);
    LOG_INFO("project_asset-manager") << QStringLiteral("AssetItemImage::toQImage()") << path << width << height;

    assetItemImageEnsureMessageHandler();
    // The long side the decode must keep so that neither axis of the target is undersampled, whichever
    // way the orientation turns the picture.
    int previewSide = 0;
    if (width > 0 && height > 0 && !stored.isEmpty()) {
        // The target is compared with both axes, also swapped. For 4000 x 3000 and a target of 400
        // x 400 the largest ratio is 400 / 3000, and 4000 times that rounds up to 534, so the
        // short side still has about 400 pixels. A ratio of 1 or more asks for the full size.
        const double scale = qMax(qMax(double(width) / stored.width(), double(height) / stored.height()),
                                  qMax(double(width) / stored.height(), double(height) / stored.width()));
        previewSide = scale < 1.0 ? int(std::ceil(qMax(stored.width(), stored.height()) * scale)) : 0;
    }
    std::shared_ptr<void> decodedPixels;
    FIBITMAP *bitmap = nullptr;
    bool truncated = false;
    Q_EMIT AssetNotifications::instance()->previewStarted(id());
    // The pixels the canvas decoded make the thumbnail while they are kept, without a decode of the file
    // again; they are whole and upright, and already reduced here.
    const AssetPixels decoded = lastDecodedPixels();
    // decoded shares ownership of the pixels, so they cannot vanish during the copy even if the
    // canvas lets go of them meanwhile. A null copy leads to the normal decode of the file.
    if (!decoded.isNull())
        bitmap = reducedCopy(decoded, width, height, mode);
    const bool reduced = bitmap != nullptr;
    if (!reduced) {
        AssetItemImageMessageScope messages;
        bitmap = loadPreview(path.toUtf8(), storedFormat, previewSide, decodedPixels);
        truncated = messages.sawTruncation();
    }
    // A file that ends early is refused here as the canvas's decode refuses it, rather than shown half grey.
    if (!bitmap || truncated || !FreeImage_HasPixels(bitmap))
        return fail(bitmap);

    cmsHPROFILE source = nullptr;
    cmsHPROFILE destination = nullptr;
    if (icc && icc->size() > 0) {
        source = cmsOpenProfileFromMem(icc->data.constData(), icc->size());
        destination = cmsCreate_sRGBProfile();
    }
    const auto closeProfiles = [&] {
        if (source)
            cmsCloseProfile(source);
        if (destination)
            cmsCloseProfile(destination);
    };

    // A width or height of -1 means no scaling. If the rescale fails, the picture goes on in its
    // decoded size; if it succeeds, a TIFF's decoded memory is no longer needed and is released at
    // once.
    if (width != -1 && height != -1 && !reduced) {
        const QSize target = QSize(static_cast<int>(FreeImage_GetWidth(bitmap)), static_cast<int>(FreeImage_GetHeight(bitmap)))
                                 .scaled(width, height, mode);
        if (FIBITMAP *scaled = FreeImage_Rescale(bitmap, target.width(), target.height(), FILTER_CATMULLROM))
            assetItemImageReplace(bitmap, scaled);
        assetItemImageReleaseUnused(bitmap, decodedPixels);
    }
    // FreeImage keeps the bottom row first and bitmapToQImage() copies rows in storage order, so
    // without this the picture would be upside down. The flip changes the bitmap in place, which
    // is why reducedCopy() returns a copy and not a view of the canvas's pixels.
    FreeImage_FlipVertical(bitmap);

    FIBITMAP *converted = bitmap;
    // Brings the samples down to depths bitmapToQImage() handles: floating point colour is tone
    // mapped, 16-bit colour becomes 32 bits per pixel, 16-bit grey becomes 8. The remaining types
    // are scaled linearly into the standard range. A failed conversion leaves null, which is
    // caught after the old bitmap is unloaded.
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_RGBF:
    case FIT_RGBAF:
        converted = FreeImage_ToneMapping(bitmap, FITMO_DRAGO03, 1.0, 0.0);
        break;
    case FIT_RGB16:
    case FIT_RGBA16:
        converted = FreeImage_ConvertTo32Bits(bitmap);
        break;
    case FIT_UINT16:
        converted = FreeImage_ConvertTo8Bits(bitmap);
        break;
    case FIT_BITMAP:
        break;
    default:
        converted = FreeImage_ConvertToStandardType(bitmap, TRUE);
        break;
    }
    if (converted != bitmap) {
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        closeProfiles();
        return fail(bitmap);
    }

    const unsigned bpp = FreeImage_GetBPP(bitmap);
    QImage image = bitmapToQImage(bitmap);
    // Only an RGB profile describes these pixels. A CMYK file has been turned into RGB by now, and
    // applying its ink profile to RGB would be meaningless.
    if (source && destination && (bpp == 24 || bpp == 32) && cmsGetColorSpace(source) == cmsSigRgbData
        && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)) {
        // The rows are converted in place with the fourth byte passed over, so alpha keeps its
        // value. If no transform can be made, the image is returned with its colours as decoded.
        if (cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGRA_8, destination, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0)) {
            for (int y = 0; y < image.height(); ++y)
                cmsDoTransform(transform, image.scanLine(y), image.scanLine(y), static_cast<cmsUInt32Number>(image.width()));
            cmsDeleteTransform(transform);
        }
    }
    closeProfiles();
    FreeImage_Unload(bitmap);
    return image;
}

QImage AssetItemImage::bitmapToQImage(FIBITMAP *bitmap)
{
    // The bitmap stays the caller's. An unexpected depth or a failed allocation gives a null
    // image.
    if (!bitmap)
        return QImage();
    const int w = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int h = static_cast<int>(FreeImage_GetHeight(bitmap));
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    QImage image;
    unsigned rawBpp = 0;
    unsigned red = 0, green = 0, blue = 0;
    AssetItemImageBitmapPtr widened;
    FIBITMAP *source = bitmap;
    switch (bpp) {
    case 1:
        image = QImage(w, h, QImage::Format_Mono);
        rawBpp = 1;
        break;
    case 4:
    case 8:
        image = QImage(w, h, QImage::Format_Indexed8);
        rawBpp = 8;
        break;
    case 16:
        rawBpp = 16;
        // Two packed layouts share 16 bits per pixel and differ in their masks alone; pixels with
        // 5 bits each for red, green and blue are told apart here from those with 6 for green.
        if (FreeImage_GetRedMask(bitmap) == FI16_555_RED_MASK && FreeImage_GetGreenMask(bitmap) == FI16_555_GREEN_MASK
            && FreeImage_GetBlueMask(bitmap) == FI16_555_BLUE_MASK) {
            image = QImage(w, h, QImage::Format_RGB555);
            red = FI16_555_RED_MASK; green = FI16_555_GREEN_MASK; blue = FI16_555_BLUE_MASK;
        } else {
            image = QImage(w, h, QImage::Format_RGB16);
            red = FI16_565_RED_MASK; green = FI16_565_GREEN_MASK; blue = FI16_565_BLUE_MASK;
        }
        break;
    case 24:
    case 32:
    case 48:
    case 64:
        image = QImage(w, h, (bpp == 24 || bpp == 48) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        rawBpp = 32;
        red = 0xFF0000; green = 0x00FF00; blue = 0x0000FF;
        // Samples of 16 bits are reduced to 8 first. widened owns that copy until the method
        // returns, and source merely points to it.
        if (bpp > 32) {
            widened.reset(FreeImage_ConvertTo32Bits(bitmap));
            source = widened.get();
        }
        break;
    default:
        return QImage();
    }
    if (image.isNull() || !source)
        return QImage();
    // The image's own bytesPerLine() is passed as pitch because QImage pads its rows to 4 bytes:
    // an indexed row of 5 pixels takes 8 bytes.
    FreeImage_ConvertToRawBits(image.bits(), source, image.bytesPerLine(), rawBpp, red, green, blue, FALSE);
    // In this colour type 0 stands for white, while the image made above treats it as black.
    if (FreeImage_GetColorType(bitmap) == FIC_MINISWHITE)
        image.invertPixels();
    return image;
}

AssetPixels AssetItemImage::placeholderPixels(bool missingFile)
{
    // The paths beginning with ":/" can be found only once the resources are registered, so this
    // must come before the image is loaded.
    assetItemImageInitResources();
    const QString resource = missingFile ? QStringLiteral(":/missing-media.png") : QStringLiteral(":/unsupported-media.png");
    const QImage placeholder = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    QSize size;
    {
        QMutexLocker lock(&m_mutex);
        size = QSize(m_width, m_height);
    }
    // A layer's box follows its asset's size: the placeholder is drawn at the size the header
    // announced, and takes its own size only where no header was ever read.
    auto image = std::make_shared<QImage>(assetItemImageSizeAcceptable(size.width(), size.height())
                                              ? assetItemImagePlaceholderAt(placeholder, size)
                                              : placeholder);
    AssetPixelLayout layout;
    layout.width = image->width();
    layout.height = image->height();
    layout.pitch = image->bytesPerLine();
    layout.bitsPerPixel = 32;
    layout.channels = 4;
    layout.imageType = FIT_BITMAP;
    layout.colorType = FIC_RGBALPHA;
    layout.supported = false;
    layout.missing = missingFile;
    layout.topDown = true;
    {
        // The asset now describes the placeholder: format() says PNG and isSupported() is false
        // until a header is stored again. Component and packed format go the other way, from the
        // asset into the layout, under the same lock.
        QMutexLocker lock(&m_mutex);
        m_width = layout.width;
        m_height = layout.height;
        m_imageType = FIT_BITMAP;
        m_format = FIF_PNG;
        m_pitch = layout.pitch;
        m_supported = false;
        m_bitsPerPixel = 32;
        m_channels = 4;
        m_colorType = FIC_RGBALPHA;
        layout.componentFormat = m_componentFormat;
        layout.packed16Format = m_packed16Format;
    }
    // bits points into the QImage, and the shared pointer passed along with it keeps that image
    // alive for as long as the pixels are held.
    const unsigned char *bits = image->constBits();
    return AssetPixels(layout, std::shared_ptr<const void>(image, image.get()), bits);
}

QString AssetItemImage::unreadableMessage(const QString &fileName)
{
    return QStringLiteral("\"%1\" could not be rendered, due to an unsupported type or image corruption.").arg(fileName);
}

AssetPixels AssetItemImage::failDecode(const QString &path)
{
    // What shows the picture elsewhere (its rows' thumbnails, made from a preview the file may keep
    // beside it) shows the placeholder too, until the file reads again.
    markBroken();
    // Both this and the broken mark come before the signals, so a receiver that asks the asset at
    // once already finds the placeholder's facts.
    AssetPixels pixels = placeholderPixels(false);
    Q_EMIT AssetNotifications::instance()->loadFailed(id());
    AssetNotifications::emitError(unreadableMessage(path));
    return pixels;
}

AssetItemImage::DecodeState AssetItemImage::decodeState() const
{
    // Size, pitch, make and model are left at their defaults, as the decode does not take them
    // from here. decodeWhole() replaces the whole header for the types it probes anew and relies
    // on these fields for the others.
    DecodeState state;
    QMutexLocker lock(&m_mutex);
    state.path = fileNameLocked();
    state.size = fileSizeLocked();
    state.online = isOnlineLocked();
    state.broken = m_broken;
    state.header.format = m_format;
    state.header.imageType = m_imageType;
    state.header.colorType = m_colorType;
    state.header.bitsPerPixel = m_bitsPerPixel;
    state.header.orientation = m_orientation;
    state.header.icc = m_iccProfile;
    state.packed16Format = m_packed16Format;
    return state;
}

AssetPixels AssetItemImage::loadPixels()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_keptPixels) {
            // The import decoded the picture already: its pixels are used as they are.
            const AssetPixels kept = *m_keptPixels;
            // Kept pixels serve one load; after that the asset holds no strong reference and their
            // memory is freed when the last user lets go. The lock is released before the
            // notification so that a receiver can query the asset.
            m_keptPixels.reset();
            lock.unlock();
            AssetNotifications::emitLoadAlreadyDone(id());
            return kept;
        }
    }
    DecodeState state = decodeState();
    // A file whose header or preview could not be read is drawn as unsupported, like one that fails here:
    // a layer never shows nothing in silence.
    if (state.broken)
        return failDecode(state.path);
    AssetNotifications *notifications = AssetNotifications::instance();
    Q_EMIT notifications->loadStarted(id(), state.path, state.size, fileTypeName(state.header.format));

    // A missing file is not a failure: it gets its own placeholder, loadSuccess is sent and the
    // asset is not marked broken.
    if (!state.online || state.header.format == FIF_UNKNOWN) {
        AssetPixels pixels = placeholderPixels(true);
        Q_EMIT notifications->loadSuccess(id());
        return pixels;
    }
    try {
        AssetPixels pixels = decodeWhole(state);
        Q_EMIT notifications->loadSuccess(id());
        return pixels;
    } catch (const AssetException &e) {
        LOG_WARNING("project_asset-manager") << e.message();
        return failDecode(state.path);
    }
}

void AssetItemImage::provePixels(bool keepForUpload)
{
    // The strict counterpart of loadPixels(): the same decode, but problems are thrown to the
    // caller instead of being drawn as a placeholder, and the asset is not marked broken here.
    DecodeState state = decodeState();
    if (state.broken)
        throw AssetException(AssetException::NotReadable, unreadableMessage(state.path));
    if (!state.online)
        throw AssetException(AssetException::NotReadable, QStringLiteral("Image %1 not found.").arg(state.path));
    AssetNotifications *notifications = AssetNotifications::instance();
    Q_EMIT notifications->loadStarted(id(), state.path, state.size, fileTypeName(state.header.format));
    AssetPixels pixels;
    try {
        pixels = decodeWhole(state);
    } catch (const AssetException &) {
        // loadStarted has been sent by now, so loadFailed must answer it before the exception goes
        // on. The two checks above throw before anything was announced.
        Q_EMIT notifications->loadFailed(id());
        throw;
    }
    if (keepForUpload) {
        QMutexLocker lock(&m_mutex);
        // This strong reference keeps the full picture in memory until loadPixels() takes it, or
        // releaseKeptPixels() or refresh() drops it.
        m_keptPixels = std::make_shared<AssetPixels>(pixels);
    }
    Q_EMIT notifications->loadSuccess(id());
}

void AssetItemImage::releaseKeptPixels()
{
    QMutexLocker lock(&m_mutex);
    m_keptPixels.reset();
}

bool AssetItemImage::decodedWhole() const
{
    // Set after a complete decode and cleared by refresh(), so it speaks for the file as last
    // looked up.
    QMutexLocker lock(&m_mutex);
    return m_decodedWhole;
}

AssetPixels AssetItemImage::decodeWhole(DecodeState &state)
{
    const QString &path = state.path;
    const auto notReadable = [&path](const QString &reason) {
        return AssetException(AssetException::NotReadable, QStringLiteral("Image %1 not readable: %2.").arg(path, reason));
    };
    if (state.header.format == FIF_UNKNOWN)
        throw AssetException(AssetException::NotSupported, QStringLiteral("Image ") + path + QStringLiteral(" not supported."));
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(state.header.format);
    // The file may have changed since its header was read: look again before anything is allocated,
    // so a crafted size is refused here rather than inside the decoder. A TIFF's header comes from the
    // reader that decodes it, which proves each piece of its pixel data as it decodes it.
    std::optional<TiffReader> tiff;
    if (fif == FIF_TIFF) {
        tiff.emplace(path, TiffReader::Opening::Decode);
        state.header = tiffHeaderOf(*tiff);
        storeHeader(state.header);
    } else if (FreeImage_FIFSupportsNoPixels(fif) == 1) {
        const Header fresh = probeHeader(path);
        if (fresh.format != state.header.format)
            throw notReadable(QStringLiteral("it is no longer a file of the type it was"));
        state.header = fresh;
        storeHeader(fresh);
    }

    int flags = 0;
    // Raw inks are requested only when the file carries a CMYK profile, because normalise() needs
    // it to turn them into colour. Otherwise the flags leave the conversion to the decoder.
    const bool cmyk = assetItemImageProfileIsCmyk(state.header.icc.get());
    switch (fif) {
    case FIF_JPEG:
        flags = cmyk ? (JPEG_ACCURATE | JPEG_CMYK | JPEG_EXIFROTATE) : (JPEG_ACCURATE | JPEG_EXIFROTATE);
        break;
    case FIF_PSD:
        flags = cmyk ? PSD_CMYK : 0;
        break;
    default:
        break;
    }

    // The memory a TIFF is decoded into, held while a bitmap over it is in use.
    std::shared_ptr<void> decodedPixels;
    FIBITMAP *bitmap = nullptr;
    if (fif == FIF_TIFF) {
        // CMYK stays as inks only where the file's profile can turn them into colour (normalise).
        TiffReader::Picture picture = tiff->readPicture(cmyk ? TiffReader::Cmyk::Inks : TiffReader::Cmyk::PlainRgb);
        bitmap = picture.bitmap;
        decodedPixels = std::move(picture.pixels);
        // libtiff lets go of the stored bytes it holds (a strip's, whole) before any copy of the picture is made.
        tiff.reset();
    } else {
        AssetItemImageMessageScope messages;
        bitmap = StoppableDecode::loadBitmap(fif, path.toUtf8(), flags);
        if (!bitmap)
            throw notReadable(QStringLiteral("its data cannot be decoded"));
        if (messages.sawTruncation() || !FreeImage_HasPixels(bitmap)) {
            FreeImage_Unload(bitmap);
            throw notReadable(QStringLiteral("its data ends early"));
        }
    }
    // Types that cannot be opened without pixels were not probed again in this call, so the size
    // that was actually decoded is checked as well.
    if (!assetItemImageSizeAcceptable(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap))) {
        const QString size = QStringLiteral("its size %1 x %2 is out of range").arg(FreeImage_GetWidth(bitmap)).arg(FreeImage_GetHeight(bitmap));
        FreeImage_Unload(bitmap);
        throw notReadable(size);
    }
    // A failed conversion makes bitmap null. normalise() passes null through, and the test after
    // the orientation step reports it.
    if (FreeImage_GetImageType(bitmap) == FIT_DOUBLE)
        assetItemImageReplace(bitmap, singleFloatsOf(bitmap));
    bitmap = normalise(bitmap, state);

    // Every format is turned upright here, so the decoded size always matches the header's.
    // JPEG and camera RAW decoders have already applied the orientation themselves.
    if (bitmap && fif != FIF_JPEG && fif != FIF_RAW && state.header.orientation >= 2 && state.header.orientation <= 8) {
        FIBITMAP *oriented = assetItemImageOrient(bitmap, state.header.orientation);
        // Packed 16-bit pixels that could not be turned are widened to 24 bits and tried once
        // more. packed16Format has to be reset with them, or the layout would announce a packing
        // the pixels no longer have.
        if (!oriented && state.packed16Format != None) {
            assetItemImageReplace(bitmap, FreeImage_ConvertTo24Bits(bitmap));
            state.packed16Format = None;
            oriented = bitmap ? assetItemImageOrient(bitmap, state.header.orientation) : nullptr;
        }
        // Covers a new bitmap and a failure alike: the unturned one is unloaded, and after a
        // failure bitmap becomes null and is refused below.
        if (oriented != bitmap && bitmap)
            FreeImage_Unload(bitmap);
        bitmap = oriented;
    }
    assetItemImageReleaseUnused(bitmap, decodedPixels);
    if (!bitmap)
        throw notReadable(QStringLiteral("its pixels cannot be brought into a form the canvas draws"));

    AssetPixelLayout layout;
    layout.width = static_cast<int>(FreeImage_GetWidth(bitmap));
    layout.height = static_cast<int>(FreeImage_GetHeight(bitmap));
    layout.pitch = static_cast<int>(FreeImage_GetPitch(bitmap));
    layout.bitsPerPixel = static_cast<int>(FreeImage_GetBPP(bitmap));
    layout.imageType = FreeImage_GetImageType(bitmap);
    layout.colorType = FreeImage_GetColorType(bitmap);
    layout.packed16Format = state.packed16Format;
    layout.supported = true;
    // FreeImage_GetLine() counts the bytes of a row without padding, so 100 pixels in 300 bytes
    // give 3 channels, and 16-bit grey gives 2 / 2 = 1. Packed 16-bit pixels come out as 2
    // although they hold three colours; packed16Format tells them apart.
    const int bytesPerPixel = layout.width > 0 ? static_cast<int>(FreeImage_GetLine(bitmap)) / layout.width : 0;
    int componentFormat = -1;
    switch (layout.imageType) {
    case FIT_BITMAP: layout.channels = bytesPerPixel; componentFormat = UInt8; break;
    case FIT_UINT16: layout.channels = bytesPerPixel / 2; componentFormat = UInt16; break;
    case FIT_INT16: layout.channels = bytesPerPixel / 2; componentFormat = Int16; break;
    case FIT_UINT32: layout.channels = bytesPerPixel / 4; componentFormat = UInt32; break;
    case FIT_INT32: layout.channels = bytesPerPixel / 4; componentFormat = Int32; break;
    case FIT_FLOAT: layout.channels = bytesPerPixel / 4; componentFormat = Float32; break;
    case FIT_RGB16: layout.channels = 3; componentFormat = UInt16; break;
    case FIT_RGBA16: layout.channels = 4; componentFormat = UInt16; break;
    case FIT_RGBF: layout.channels = 3; componentFormat = Float32; break;
    case FIT_RGBAF: layout.channels = 4; componentFormat = Float32; break;
    case FIT_COMPLEX:
        // Complex samples have no one value to draw; 64-bit floats became single ones above.
        FreeImage_Unload(bitmap);
        throw notReadable(QStringLiteral("its samples are complex numbers"));
    default:
        qDebug() << "Unknown image type";
        FreeImage_Unload(bitmap);
        throw notReadable(QStringLiteral("its samples are of an unknown type"));
    }
    layout.componentFormat = componentFormat;
    // The decoder ends early once decodes stop, as on a file cut short: what it made is not the picture.
    if (StoppableDecode::stopped()) {
        FreeImage_Unload(bitmap);
        throw notReadable(QStringLiteral("the program is ending"));
    }
    {
        // From here the fields describe the decoded pixels and not the stored ones: an opaque
        // palette file of 8 bits per pixel, for example, now reports 24.
        QMutexLocker lock(&m_mutex);
        m_width = layout.width;
        m_height = layout.height;
        m_pitch = layout.pitch;
        m_bitsPerPixel = layout.bitsPerPixel;
        m_imageType = layout.imageType;
        m_colorType = layout.colorType;
        m_channels = layout.channels;
        m_componentFormat = layout.componentFormat;
        m_packed16Format = layout.packed16Format;
        m_supported = true;
        m_decodedWhole = true;
    }
    // The owner takes the bitmap together with the TIFF memory under it, so the explicit unloading
    // of the error paths above ends here.
    std::shared_ptr<FIBITMAP> owner(bitmap, AssetItemImageBitmapDeleter{std::move(decodedPixels)});
    const unsigned char *bits = FreeImage_GetBits(bitmap);
    const AssetPixels pixels(layout, std::shared_ptr<const void>(owner, bits), bits);
    {
        QMutexLocker lock(&m_mutex);
        m_lastLayout = layout;
        // Only a weak reference is remembered, so the asset can find the pixels again for
        // thumbnails without keeping them in memory.
        m_lastOwner = pixels.owner();
        m_lastBits = bits;
    }
    return pixels;
}

AssetPixels AssetItemImage::lastDecodedPixels() const
{
    QMutexLocker lock(&m_mutex);
    // lock() gives null once the last holder has let go, and the result is then a null
    // AssetPixels, which toQImage() tests for. Otherwise the returned value keeps the pixels
    // alive.
    const std::shared_ptr<const void> owner = m_lastOwner.lock();
    return owner ? AssetPixels(m_lastLayout, owner, m_lastBits) : AssetPixels();
}

FIBITMAP *AssetItemImage::reducedCopy(const AssetPixels &pixels, int width, int height, Qt::AspectRatioMode mode)
{
    const AssetPixelLayout &layout = pixels.layout();
    // The masks matter for 16 bits per pixel, where the depth alone does not say which packing is
    // meant; with the wrong ones the colours would be misread.
    unsigned red = FI_RGBA_RED_MASK, green = FI_RGBA_GREEN_MASK, blue = FI_RGBA_BLUE_MASK;
    if (layout.packed16Format == Rgb565) {
        red = FI16_565_RED_MASK; green = FI16_565_GREEN_MASK; blue = FI16_565_BLUE_MASK;
    } else if (layout.packed16Format == Rgb555) {
        red = FI16_555_RED_MASK; green = FI16_555_GREEN_MASK; blue = FI16_555_BLUE_MASK;
    }
    // A bitmap over the pixels as they lie, never changed: every step below makes a new one.
    FIBITMAP *view = FreeImage_ConvertFromRawBitsEx(FALSE, const_cast<BYTE *>(pixels.data()),
                                                    static_cast<FREE_IMAGE_TYPE>(layout.imageType), layout.width,
                                                    layout.height, layout.pitch, unsigned(layout.bitsPerPixel), red,
                                                    green, blue, layout.topDown ? TRUE : FALSE);
    if (!view)
        return nullptr;
    FIBITMAP *copy = nullptr;
    if (width != -1 && height != -1) {
        const QSize target = QSize(layout.width, layout.height).scaled(width, height, mode);
        // Integer scaling can round a thin side down to nothing: 4000 x 2 fitted into 100 x 100
        // gives 100 x 0, so each side is raised to at least 1.
        copy = FreeImage_Rescale(view, std::max(1, target.width()), std::max(1, target.height()), FILTER_CATMULLROM);
    }
    // Reached when no size was asked for and also when the rescale failed. The caller then gets
    // the full size in a bitmap of its own.
    if (!copy)
        copy = FreeImage_Clone(view);
    // The view was made without copying, so this frees its header and leaves the canvas's pixels
    // untouched.
    FreeImage_Unload(view);
    return copy;
}

FIBITMAP *AssetItemImage::singleFloatsOf(FIBITMAP *bitmap)
{
    // Returns a new bitmap or null and leaves the input to the caller, who replaces it with the
    // result.
    if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_DOUBLE || FreeImage_GetBPP(bitmap) != 64)
        return nullptr;
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    FIBITMAP *floats = FreeImage_AllocateT(FIT_FLOAT, static_cast<int>(width), static_cast<int>(height), 32);
    if (!floats)
        return nullptr;
    for (unsigned y = 0; y < height; ++y) {
        // Rows are addressed one by one because the two bitmaps differ in row length: 3 samples
        // take 24 bytes as doubles and 12 as floats.
        const auto *in = reinterpret_cast<const double *>(FreeImage_GetScanLine(bitmap, static_cast<int>(y)));
        auto *out = reinterpret_cast<float *>(FreeImage_GetScanLine(floats, static_cast<int>(y)));
        for (unsigned x = 0; x < width; ++x)
            out[x] = static_cast<float>(in[x]);
    }
    return floats;
}

// Takes over the bitmap and returns it, or a new one in its place, or null when it cannot be
// converted; in the last two cases the old one has been unloaded. The packing of 16-bit pixels is
// reported through state.
FIBITMAP *AssetItemImage::normalise(FIBITMAP *bitmap, DecodeState &state) const
{
    if (!bitmap)
        return nullptr;
    const Header &stored = state.header;
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(stored.format);
    FIBITMAP *result = bitmap;

    if ((fif == FIF_JPEG || fif == FIF_TIFF || fif == FIF_PSD) && FreeImage_GetColorType(bitmap) == FIC_CMYK && stored.icc
        && stored.icc->size() > 0) {
        const unsigned bpp = FreeImage_GetBPP(bitmap);
        FREE_IMAGE_TYPE type = FIT_BITMAP;
        int newBpp = 0;
        cmsUInt32Number inputFormat = 0;
        cmsUInt32Number outputFormat = 0;
        // Four ink samples become three colour samples of the same depth, so 32 bits turn into 24,
        // 64 into 48 and 128 into 96. The 8-bit result is written in the order blue, green, red,
        // the deeper ones as red, green, blue.
        if (bpp == 32) {
            type = FIT_BITMAP; newBpp = 24; inputFormat = TYPE_CMYK_8; outputFormat = TYPE_BGR_8;
        } else if (bpp == 64) {
            type = FIT_RGB16; newBpp = 48; inputFormat = TYPE_CMYK_16; outputFormat = TYPE_RGB_16;
        } else if (bpp == 128) {
            type = FIT_RGBF; newBpp = 96; inputFormat = TYPE_CMYK_FLT; outputFormat = TYPE_RGB_FLT;
        } else {
            qDebug() << "Invalid bits per pixel for cmyk image:" << bpp;
            // This return bypasses the unloading at the end of the method, so it has to be done
            // here.
            FreeImage_Unload(bitmap);
            return nullptr;
        }
        const int w = static_cast<int>(FreeImage_GetWidth(bitmap));
        const int h = static_cast<int>(FreeImage_GetHeight(bitmap));
        result = FreeImage_AllocateT(type, w, h, newBpp);
        if (result) {
            cmsHPROFILE source = cmsOpenProfileFromMem(stored.icc->data.constData(), stored.icc->size());
            cmsHPROFILE destination = fif == FIF_PSD ? ColorManagement::createSrgbLinearProfile() : cmsCreate_sRGBProfile();
            cmsHTRANSFORM transform = (source && destination)
                ? cmsCreateTransform(source, inputFormat, destination, outputFormat, INTENT_PERCEPTUAL, 0)
                : nullptr;
            // A finished transform no longer needs its profiles, so both are closed here, whether
            // or not it could be made.
            if (source)
                cmsCloseProfile(source);
            if (destination)
                cmsCloseProfile(destination);
            if (transform) {
                // The conversion goes row by row because source and result have different row
                // lengths and padding.
                for (int y = 0; y < h; ++y)
                    cmsDoTransform(transform, FreeImage_GetScanLine(bitmap, y), FreeImage_GetScanLine(result, y),
                                   static_cast<cmsUInt32Number>(w));
                cmsDeleteTransform(transform);
            } else {
                // Without a transform the pixels would be meaningless; count the file as undecodable.
                FreeImage_Unload(result);
                result = nullptr;
            }
        }
    } else if (stored.imageType == FIT_BITMAP && stored.bitsPerPixel == 16 && FreeImage_GetBPP(bitmap) == 16) {
        // The two known packings stay as they are and are recorded, so that the layout and
        // reducedCopy() can name them. Pixels with other masks are widened to 24 bits.
        const unsigned r = FreeImage_GetRedMask(bitmap), g = FreeImage_GetGreenMask(bitmap), b = FreeImage_GetBlueMask(bitmap);
        if (r == FI16_565_RED_MASK && g == FI16_565_GREEN_MASK && b == FI16_565_BLUE_MASK)
            state.packed16Format = Rgb565;
        else if (r == FI16_555_RED_MASK && g == FI16_555_GREEN_MASK && b == FI16_555_BLUE_MASK)
            state.packed16Format = Rgb555;
        else
            result = FreeImage_ConvertTo24Bits(bitmap);
    } else {
        bool handled = false;
        if (fif == FIF_BMP && stored.bitsPerPixel == 32 && FreeImage_GetBPP(bitmap) == 32) {
            // Some 32-bit BMP files leave the fourth byte unused at 0, and read as alpha that
            // would make the whole picture invisible. If all of them are 0 the byte is dropped; a
            // single other value, which also ends the scan, keeps the alpha of the entire picture.
            bool alphaEmpty = true;
            const unsigned w = FreeImage_GetWidth(bitmap);
            const unsigned h = FreeImage_GetHeight(bitmap);
            for (unsigned y = 0; y < h && alphaEmpty; ++y) {
                const BYTE *line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
                for (unsigned x = 0; x < w; ++x) {
                    if (line[x * 4 + FI_RGBA_ALPHA] != 0) {
                        alphaEmpty = false;
                        break;
                    }
                }
            }
            if (alphaEmpty) {
                result = FreeImage_ConvertTo24Bits(bitmap);
                handled = true;
            }
        }
        if (!handled) {
            // Palette indices become real colours, with an alpha channel only where the palette
            // has transparency. Grey of fewer than 8 bits is widened to whole bytes, since the
            // layout counts channels in bytes.
            if (stored.colorType == FIC_PALETTE)
                result = FreeImage_IsTransparent(bitmap) ? FreeImage_ConvertTo32Bits(bitmap) : FreeImage_ConvertTo24Bits(bitmap);
            else if (stored.bitsPerPixel < 8 && (stored.colorType == FIC_MINISWHITE || stored.colorType == FIC_MINISBLACK))
                result = FreeImage_ConvertTo8Bits(bitmap);
        }
    }
    // Also right when the conversion gave null: the input is unloaded and the caller receives
    // null, with nothing left to free.
    if (result != bitmap)
        FreeImage_Unload(bitmap);
    return result;
}

}
