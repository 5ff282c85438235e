#include "project/export/Exporter.h"

#include "app/Settings.h"
#include "project/ColorManagement.h"
#include "project/export/Format.h"
#include "project/export/FormatPNG.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <FreeImage.h>

#include <vector>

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

bool exporterWriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// Moves the complete file to its name; an older file of that name is replaced.
bool exporterPublish(const QString &partial, const QString &fileName)
{
    if (QFile::rename(partial, fileName))
        return true;
    return QFile::exists(fileName) && QFile::remove(fileName) && QFile::rename(partial, fileName);
}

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
    if (const auto *png = qobject_cast<const FormatPNG *>(format))
        settings.includeTransparency = png->includeTransparency();
    return settings;
}

QString Exporter::partialFileName(const QString &fileName)
{
    return fileName + QStringLiteral(".part");
}

QFuture<QList<QString>> Exporter::exportImage(FIBITMAP *bitmap, SourceColour colour, const QString &fileName,
                                              const Format *format, const MetadataWriter &metadata)
{
    MetadataWriter record = metadata;
    // Read now: the project whose settings these are may be closed before the task runs.
    const QString copyright = App::Settings::instance().value(QStringLiteral("metadata/copyright"), QString()).toString();
    const QString creator = App::Settings::instance().value(QStringLiteral("metadata/creator"), QString()).toString();
    if (!copyright.isEmpty()) {
        record.setExif(QStringLiteral("Exif.Image.Copyright"), copyright);
        record.setIptc(QStringLiteral("Iptc.Application2.Copyright"), copyright);
    }
    if (!creator.isEmpty())
        record.setIptc(QStringLiteral("Iptc.Application2.Writer"), creator);
    return QtConcurrent::run(&Exporter::exportTask, bitmap, colour, fileName, formatSettings(format), record);
}

QList<QString> Exporter::exportTask(FIBITMAP *bitmap, SourceColour colour, const QString &fileName,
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

    ColorManagement::convertBitmap(bitmap, colour.workingProfile, colour.renderingIntent,
                                   FreeImage_GetImageType(bitmap), format.embeddedColorProfile);

    ExporterBitmapHolder converted;
    if (format.type == Format::Png)
        converted.bitmap = format.includeTransparency ? FreeImage_ConvertTo32Bits(bitmap) : FreeImage_ConvertTo24Bits(bitmap);
    else if (format.type == Format::Jpeg)
        converted.bitmap = FreeImage_ConvertTo24Bits(bitmap);
    else if (format.type == Format::Tiff)
        converted.bitmap = FreeImage_ConvertTo32Bits(bitmap);
    if (!converted.bitmap) {
        errors.append(exporterPrepareFailed(fileName));
        return errors;
    }

    if (format.embeddedColorProfile != ColorManagement::NONE) {
        std::vector<unsigned char> profile = embeddableProfileData(format.embeddedColorProfile);
        if (!profile.empty())
            FreeImage_CreateICCProfile(converted.bitmap, profile.data(), static_cast<long>(profile.size()));
    }

    // Encoded in memory so the metadata goes in before anything touches the disk; the file is then
    // written once, under a temporary name in the same folder, and renamed when complete.
    ExporterMemoryHolder memory;
    memory.memory = FreeImage_OpenMemory();
    if (!memory.memory
        || !FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format.freeImageFormat), converted.bitmap, memory.memory,
                                   format.saveFlags)) {
        errors.append(exporterFileError(fileName));
        return errors;
    }
    BYTE *encoded = nullptr;
    DWORD encodedSize = 0;
    if (!FreeImage_AcquireMemory(memory.memory, &encoded, &encodedSize) || !encoded || encodedSize == 0) {
        errors.append(exporterFileError(fileName));
        return errors;
    }
    QByteArray fileData(reinterpret_cast<const char *>(encoded), static_cast<int>(encodedSize));
    FreeImage_CloseMemory(memory.memory);
    memory.memory = nullptr;
    FreeImage_Unload(converted.bitmap);
    converted.bitmap = nullptr;

    const bool metadataWritten = metadata.writeTo(&fileData, fileName);

    const QString partial = partialFileName(fileName);
    if (!exporterWriteAll(partial, fileData) || !exporterPublish(partial, fileName)) {
        QFile::remove(partial);
        errors.append(exporterFileError(fileName));
        return errors;
    }
    if (!metadataWritten)
        errors.append(QStringLiteral("Failed to write metadata to \"%1\".").arg(fileName));
    return errors;
}

} // namespace Export
} // namespace Project
