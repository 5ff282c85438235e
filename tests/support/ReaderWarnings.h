#pragma once

#include "tests/support/TestLimits.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

// What the libraries other programs read image files with find wrong in a file's metadata, one line a
// finding. Header only: the tests that include it link libtiff through the document model's library.
namespace ReaderWarnings {

// exiftool's findings when it checks the file against the standards of its kind. The metadata library
// writes a PNG's Exif into the text chunk readers took it from before PNG had a chunk of its own, which
// exiftool reads and notes as such: that note is left out.
inline QStringList exiftool(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-s3"), QStringLiteral("-validate"),
                                               QStringLiteral("-warning"), path});
    if (!process.waitForFinished(TestLimits::waitMs()) || process.exitCode() != 0)
        return {QStringLiteral("exiftool did not read it")};
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line counts the findings, or says "OK".
    if (!lines.isEmpty() && QRegularExpression(QStringLiteral("^(OK|\\d+ .*)$")).match(lines.first()).hasMatch())
        lines.removeFirst();
    lines.removeAll(QStringLiteral("[minor] Non-standard EXIF in PNG Raw profile type exif chunk"));
    return lines;
}

inline QStringList &libtiffFindings()
{
    static QStringList findings;
    return findings;
}

inline void keepLibtiffFinding(const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    libtiffFindings().append(
        QStringLiteral("%1: %2").arg(QString::fromUtf8(module ? module : ""), QString::fromUtf8(text)));
}

// What libtiff says while it opens the file and reads its Exif directory, as the image libraries built
// on it do. Not for use from several threads at once: libtiff's handlers are the process's.
inline QStringList libtiff(const QString &path)
{
    libtiffFindings().clear();
    const TIFFErrorHandler warning = TIFFSetWarningHandler(keepLibtiffFinding);
    const TIFFErrorHandler error = TIFFSetErrorHandler(keepLibtiffFinding);
    if (TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        toff_t exif = 0;
        if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif))
            TIFFReadEXIFDirectory(tiff, exif);
        TIFFClose(tiff);
    } else {
        libtiffFindings().append(QStringLiteral("libtiff could not open it"));
    }
    TIFFSetWarningHandler(warning);
    TIFFSetErrorHandler(error);
    return libtiffFindings();
}

} // namespace ReaderWarnings
