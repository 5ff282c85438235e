#pragma once

#include "project/export/MetadataWriter.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct FIBITMAP;

namespace Project {
namespace Export {

class Format;

// Writes one rendered image into one image file on Qt's global thread pool: colour conversion to
// the format's profile, the format's bit depth, the ICC profile, the resolution, then the metadata.
// A file without transparency takes pixels that have none: the render hands them over flattened over
// white (RenderSettings::FlattenedOverWhite), and others are refused. The file
// appears under its name only once it is complete: it is written beside it under a unique
// temporary name ("<name>.<random>.part") and renamed into place.
class Exporter : public QObject
{
    Q_OBJECT

public:
    // What a task needs of a format, read when the export is requested so that the format object
    // may change or go while the task runs.
    struct FormatSettings
    {
        bool valid = false;
        int type = -1;
        int freeImageFormat = -1;
        int saveFlags = 0;
        int embeddedColorProfile = 0;
        // Format::keepsTransparency.
        bool keepsTransparency = false;
    };

    // What the pixels are: the colour space they were rendered in, as the render result recorded it,
    // and the resolution the canvas gives them, which the file claims as nearly as its format can hold it.
    struct Source
    {
        int workingProfile = 0;
        int renderingIntent = 0;
        double dotsPerInch = 0.0;
    };

    // The user's creator and copyright, which every exported file carries.
    struct Credits
    {
        QString creator;
        QString copyright;
    };

    explicit Exporter(QObject *parent = nullptr);

    static FormatSettings formatSettings(const Format *format);
    // As the settings hold them now, read on the calling thread.
    static Credits currentCredits();

    // Starts the write and returns the task's error texts (empty when the file was written
    // completely). The bitmap stays the caller's; it may be converted in place and must live, like
    // the render result that owns it, until the future has finished. The format's settings and the
    // credits are those the caller took when the export was asked for: what changes while it
    // renders applies to the next export.
    QFuture<QList<QString>> exportImage(FIBITMAP *bitmap, Source source, const QString &fileName,
                                        const FormatSettings &format, const MetadataWriter &metadata,
                                        const Credits &credits);
    // With the format's settings and the credits as they are now.
    QFuture<QList<QString>> exportImage(FIBITMAP *bitmap, Source source, const QString &fileName, const Format *format,
                                        const MetadataWriter &metadata);

    static QList<QString> exportTask(FIBITMAP *bitmap, Source source, const QString &fileName,
                                     const FormatSettings &format, MetadataWriter metadata);

    // The error of an export whose file was written without its metadata: the file still counts.
    static QString metadataFailure(const QString &fileName);
    // What an export whose file has no room for some of the metadata copied into it says: the file
    // still counts. The properties are named as readers name them ("dc:subject").
    static QString metadataLeftOut(const QString &fileName, const QStringList &properties);
    // Whether the messages of an export to that file say only what its metadata lacks, so that the file
    // was written.
    static bool onlyMetadataMissing(const QList<QString> &messages, const QString &fileName);
};

} // namespace Export
} // namespace Project
