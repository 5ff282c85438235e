/*
 * Turns a build request into a byte stream and back, with the fields written and read in one fixed
 * order.
 */
#include "render/opencl/CLProgramBuildRequest.h"

#include <QDataStream>
#include <QIODevice>

namespace {

const quint32 clProgramBuildRequestMagic = 0x42524251; // "BRBQ"

} // namespace

QByteArray CLProgramBuildRequest::toBytes() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << clProgramBuildRequestMagic << deviceKey << options << sources << cacheFilePath;
    return bytes;
}

bool CLProgramBuildRequest::fromBytes(const QByteArray &bytes, CLProgramBuildRequest *request)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0;
    CLProgramBuildRequest read;
    stream >> magic >> read.deviceKey >> read.options >> read.sources >> read.cacheFilePath;
    // Trailing bytes fail the read just as a truncated stream does, and *request is assigned only
    // after every check, so a failed read leaves it unchanged.
    if (stream.status() != QDataStream::Ok || magic != clProgramBuildRequestMagic || !stream.atEnd() ||
        read.sources.isEmpty() || read.cacheFilePath.isEmpty())
        return false;
    *request = read;
    return true;
}
