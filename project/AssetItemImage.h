#pragma once

#include "project/AssetItem.h"
#include "project/AssetPixels.h"

#include <QByteArray>
#include <QImage>

#include <memory>

struct FIBITMAP;

namespace Project {

class TiffReader;

// Embedded ICC profile as the file carries it.
struct IccProfile
{
    quint16 flags = 0;
    QByteArray data;
    quint32 size() const { return static_cast<quint32>(data.size()); }
};

class AssetItemImage : public AssetItem
{
public:
    enum Packed16Format { None = 0, Rgb555 = 1, Rgb565 = 2 };
    enum ComponentFormat { UInt8 = 0, UInt16 = 1, UInt32 = 2, Int16 = 4, Int32 = 5, Float32 = 6, Float64 = 7 };

    // Largest picture the program decodes; bigger headers are refused before anything is allocated.
    static constexpr int maximumSide = 1 << 17;
    static constexpr qint64 maximumPixelCount = qint64(1) << 29;

    // Throws AssetException when the file is online but cannot be typed or read.
    AssetItemImage(const QString &fileName, const std::shared_ptr<AssetManager> &manager);
    // From a project file's "assets" entry; the file name is already resolved by the manager.
    AssetItemImage(const QJsonObject &json, const QString &resolvedFileName, const std::shared_ptr<AssetManager> &manager);
    ~AssetItemImage() override;

    // Never throws: a file that can no longer be read marks the asset broken and is reported.
    void refresh(bool notify) override;
    Type type() const override { return Image; }
    int width() const override;
    int height() const override;

    // Throws AssetException.
    void readHeader();

    QImage toQImage(int width = -1, int height = -1, Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);
    static QImage bitmapToQImage(FIBITMAP *bitmap);
    // A copy of a bitmap of 64-bit float samples as the single floats the layer renderer reads, values
    // kept to a single float's precision; null for any other bitmap or when there is no memory for it.
    static FIBITMAP *singleFloatsOf(FIBITMAP *bitmap);

    // Full decode for the GPU upload; see AssetPixels. A file that is missing or cannot be read gives its
    // placeholder's pixels. Pixels an import kept (provePixels) are taken as they are, once.
    AssetPixels loadPixels();
    // The import's decode of the whole picture, as the upload decodes it, on the caller's thread (never
    // the window's: it takes seconds for a large picture). Tells loadStarted and loadSuccess or loadFailed
    // as the upload does; throws AssetException naming the reason when the file cannot be decoded whole.
    // Kept for the upload, the pixels wait for its loadPixels, so the picture is not decoded twice.
    void provePixels(bool keepForUpload);
    // Lets go of pixels kept for an upload that has not taken them.
    void releaseKeptPixels();
    // Whether the picture was once decoded whole, by an upload or an import.
    bool decodedWhole() const;
    // What the user is told of a file that cannot be read, wherever its placeholder is drawn.
    static QString unreadableMessage(const QString &fileName);

    void setColorManaged(bool managed);
    bool isColorManaged() const;

    int format() const;
    int imageType() const;
    int colorType() const;
    int bitsPerPixel() const;
    int pitch() const;
    int channels() const;
    int componentFormat() const;
    int packed16Format() const;
    int orientation() const;
    std::shared_ptr<const IccProfile> iccProfile() const;
    bool isSupported() const;
    bool isBroken() const;
    QString make() const;
    QString model() const;
    bool isRaw() const;
    bool isStandardFormat() const;

    static QString fileTypeName(int format);
    // Hands a FreeImage complaint to the decode running on this thread, if any.
    static void recordDecoderMessage(const QString &message);

protected:
    void writeJsonFields(QJsonObject &json) const override;

private:
    struct Header;
    struct DecodeState;

    // Returns a FreeImage bitmap or null.
    // A JPEG or TIFF preview wanted at most maxSide pixels on a side is decoded at a reduced scale. A bitmap
    // whose pixels lie in memory of the decode's own leaves that memory in `pixels`: keep it while it is used.
    static FIBITMAP *loadPreview(const QByteArray &utf8Path, int format, int maxSide, std::shared_ptr<void> &pixels);
    Header probeHeader(const QString &fileName) const;
    static Header tiffHeaderOf(const TiffReader &reader);
    void storeHeader(const Header &header);
    FIBITMAP *normalise(FIBITMAP *bitmap, DecodeState &state) const;
    // The header as the last read left it, with the file's name, size and state, under the lock.
    DecodeState decodeState() const;
    // Decodes the whole picture; throws AssetException naming the file and the reason.
    AssetPixels decodeWhole(DecodeState &state);
    // The pixels the last whole decode made of the file, while something (the upload, or the import for
    // it) still keeps them; null otherwise.
    AssetPixels lastDecodedPixels() const;
    // A thumbnail's bitmap made from such pixels, which are left as they are; null when it cannot be made.
    static FIBITMAP *reducedCopy(const AssetPixels &pixels, int width, int height, Qt::AspectRatioMode mode);
    // The placeholder of a missing file, or of one that could not be decoded.
    AssetPixels placeholderPixels(bool missingFile);
    AssetPixels failDecode(const QString &fileName);
    void markBroken();

    int m_width = 400;
    int m_height = 400;
    int m_packed16Format = None;
    int m_bitsPerPixel = 0;
    int m_pitch = 0;
    int m_channels = 0;
    int m_componentFormat = UInt8;
    int m_format = -1;
    int m_imageType = 0;
    int m_colorType = 0;
    int m_orientation = 1;
    bool m_supported = false;
    QString m_make;
    QString m_model;
    std::shared_ptr<const IccProfile> m_iccProfile;
    bool m_colorManaged = true;
    bool m_broken = false;
    bool m_decodedWhole = false;
    // Decoded by an import, until the upload takes them.
    std::shared_ptr<AssetPixels> m_keptPixels;
    // The last whole decode's pixels, watched: thumbnails are made from them while they are kept.
    AssetPixelLayout m_lastLayout;
    std::weak_ptr<const void> m_lastOwner;
    const unsigned char *m_lastBits = nullptr;
};

}
