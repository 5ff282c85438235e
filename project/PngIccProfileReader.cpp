/*
 * Extracts the ICC colour profile embedded in a PNG file. The search walks the chunks up to the
 * picture data and verifies the profile chunk's checksum; the second stage then inflates its
 * contents and compares the result with the size the profile itself declares. A file that is no
 * PNG or has no profile gives an empty result quietly, while an unreadable file or a rejected
 * profile is also logged.
 */
#include "project/PngIccProfileReader.h"

#include "app/Log.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace Project {

namespace {

const char pngIccSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
const quint32 pngIccLargestChunkLength = 0x7fffffffu;
const int pngIccLongestName = 79;
const int pngIccHeaderBytes = 128;

void pngIccIgnored(const QString &fileName, const QString &reason)
{
    LOG_WARNING("project_asset-manager")
        << QStringLiteral("The colour profile embedded in %1 is ignored: %2.").arg(fileName, reason);
}

} // namespace

QByteArray PngIccProfileReader::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        pngIccIgnored(fileName, file.errorString());
        return QByteArray();
    }
    const std::optional<QByteArray> chunk = findProfileChunk(file, fileName);
    return chunk ? inflateProfile(*chunk, fileName) : QByteArray();
}

// The iCCP chunk's data, checksum verified; none when there is no sound one before the picture data.
std::optional<QByteArray> PngIccProfileReader::findProfileChunk(QIODevice &file, const QString &fileName)
{
    // The signature read leaves the device at the first chunk, where the loop expects it.
    if (file.read(sizeof(pngIccSignature)) != QByteArray::fromRawData(pngIccSignature, sizeof(pngIccSignature)))
        return std::nullopt;
    const qint64 fileSize = file.size();
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte checksum.
    // Every pass moves on by at least 12 bytes, so even empty chunks cannot stall the loop.
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        // The profile must come before the picture data.
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        const bool profile = type == "iCCP";
        // The 4 counts the checksum after the data: with 10 bytes left, a length of 7 needs 11 and
        // is refused. The sum is made in 64 bits so that it cannot wrap.
        if (length > pngIccLargestChunkLength || qint64(length) + 4 > fileSize - file.pos()) {
            if (profile)
                pngIccIgnored(fileName, QStringLiteral("its chunk is cut off"));
            return std::nullopt;
        }
        if (!profile) {
            if (!file.seek(file.pos() + qint64(length) + 4))
                return std::nullopt;
            continue;
        }
        // Checked before reading, so a huge stated length never leads to a huge allocation.
        if (length > quint32(maximumProfileBytes)) {
            pngIccIgnored(fileName, QStringLiteral("its chunk is larger than any profile"));
            return std::nullopt;
        }
        const QByteArray data = file.read(qint64(length));
        const QByteArray stored = file.read(4);
        // A read can still come up short after the size check, for example on an I/O error.
        if (data.size() != int(length) || stored.size() != 4) {
            pngIccIgnored(fileName, QStringLiteral("its chunk is cut off"));
            return std::nullopt;
        }
        // The PNG checksum covers the type and the data but not the length, so it is built up in
        // two steps.
        uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type.constData()), 4);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        if (quint32(crc) != qFromBigEndian<quint32>(stored.constData())) {
            pngIccIgnored(fileName, QStringLiteral("its chunk's checksum does not match"));
            return std::nullopt;
        }
        return data;
    }
}

// The chunk holds the profile's name (1 to 79 characters), a zero, the compression method (0,
// zlib) and the compressed profile.
QByteArray PngIccProfileReader::inflateProfile(const QByteArray &chunk, const QString &fileName)
{
    const int nameEnd = chunk.indexOf('\0');
    // No zero gives -1 and an empty name gives 0; both fail the first test. For a 4-character name
    // the zero is at 4, the method at 5 and the data from 6, so at least 6 bytes must exist.
    if (nameEnd < 1 || nameEnd > pngIccLongestName || nameEnd + 2 > chunk.size()) {
        pngIccIgnored(fileName, QStringLiteral("it has no valid name"));
        return QByteArray();
    }
    if (chunk.at(nameEnd + 1) != 0) {
        pngIccIgnored(fileName, QStringLiteral("it is compressed by an unknown method"));
        return QByteArray();
    }

    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) {
        pngIccIgnored(fileName, QStringLiteral("the decompressor could not start"));
        return QByteArray();
    }
    // The cast only satisfies zlib's pointer type; inflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()) + nameEnd + 2);
    stream.avail_in = uInt(chunk.size() - nameEnd - 2);
    QByteArray profile;
    int status = Z_OK;
    bool tooLarge = false;
    while (status == Z_OK) {
        // Reached only while the stream has not ended, so a profile that ends exactly at the limit
        // is still accepted.
        if (profile.size() >= maximumProfileBytes) {
            tooLarge = true;
            break;
        }
        const int filled = profile.size();
        // The buffer grows by up to 64 KiB a pass. The output pointer is taken afresh afterwards
        // because resizing may move the data.
        profile.resize(qMin(filled + 64 * 1024, maximumProfileBytes));
        stream.next_out = reinterpret_cast<Bytef *>(profile.data() + filled);
        stream.avail_out = uInt(profile.size() - filled);
        status = inflate(&stream, Z_NO_FLUSH);
        // Trims the buffer to what was really written: 100000 bytes of output fill 65536 in the
        // first pass, then the 131072-byte buffer shrinks to 100000.
        profile.resize(int(stream.total_out));
        // All input taken, room left, and still no end: the compressed data is cut off.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0)
            status = Z_BUF_ERROR;
    }
    // Placed ahead of the checks so that the decompressor's memory is released on every outcome of
    // the loop.
    inflateEnd(&stream);
    if (tooLarge) {
        pngIccIgnored(fileName, QStringLiteral("it is larger than any profile"));
        return QByteArray();
    }
    if (status != Z_STREAM_END) {
        pngIccIgnored(fileName, QStringLiteral("its compressed data is damaged"));
        return QByteArray();
    }
    // An ICC profile starts with its own size.
    if (profile.size() < pngIccHeaderBytes || qFromBigEndian<quint32>(profile.constData()) != quint32(profile.size())) {
        pngIccIgnored(fileName, QStringLiteral("its size does not match its header"));
        return QByteArray();
    }
    return profile;
}

}
