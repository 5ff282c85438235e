#pragma once

#include <QByteArray>
#include <QString>

struct FIBITMAP;
struct tiff;
struct TIFFOpenOptions;

namespace Project {

// Decodes of picture files that end early once the program is ending: a whole picture takes seconds to
// decode, and the threads that decode (the render thread, the import's, the thumbnails') are waited for
// as the program ends. Every read a decode makes of its file goes through here; once stopped, each read
// finds nothing more, so the decoder ends at its next read as it does on a file cut short, and its caller
// throws its result away. Any thread.
namespace StoppableDecode {

// From now on every decode ends at its next read. The program calls it as it ends.
void stopAll();
// Decodes read their files again: for tests, which stop and go on in one process.
void resumeAll();
bool stopped();

// FreeImage_Load of the file, reading through a handle that finds nothing more once decodes stop.
FIBITMAP *loadBitmap(int format, const QByteArray &utf8Path, int flags);
// TIFFOpenExt of the file for reading without a mapping ("rm"), through reads that fail once decodes
// stop. Null when the file does not open.
struct tiff *openTiff(const QString &fileName, TIFFOpenOptions *options);

} // namespace StoppableDecode

} // namespace Project
