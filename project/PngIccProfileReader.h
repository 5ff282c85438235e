#pragma once

#include <QByteArray>

#include <optional>

class QIODevice;
class QString;

namespace Project {

// The ICC profile a PNG file embeds in its "iCCP" chunk, read without decoding the picture: the
// image library this program decodes with does not hand PNG profiles out. Files are untrusted:
// every length is checked against what is left of the file and against a ceiling before anything
// is allocated, and the chunk's checksum must hold.
class PngIccProfileReader
{
public:
    // ICC profiles are kilobytes, large lookup-table profiles a few megabytes.
    static constexpr int maximumProfileBytes = 32 * 1024 * 1024;

    // The profile's bytes; empty when the file embeds none. A damaged profile chunk is logged and
    // reads as none, as libpng treats it: the picture itself still shows.
    static QByteArray read(const QString &fileName);

private:
    static std::optional<QByteArray> findProfileChunk(QIODevice &file, const QString &fileName);
    static QByteArray inflateProfile(const QByteArray &chunk, const QString &fileName);
};

}
