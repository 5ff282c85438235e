#include "render/opencl/CLProgramCacheFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

namespace {

// Cache files start with this tag and the SHA-1 of the binary that follows, so that a damaged
// file is refused here instead of being handed to the driver.
const QByteArray clProgramCacheFileTag = QByteArrayLiteral("BRVCLBIN1\n");
const int clProgramCacheFileHashSize = 20;

} // namespace

CLProgramCacheFile::Content CLProgramCacheFile::read(const QString &path, QByteArray *binary)
{
    binary->clear();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return Content::Missing;
    const QByteArray bytes = file.readAll();
    const QByteArray stored = bytes.mid(clProgramCacheFileTag.size() + clProgramCacheFileHashSize);
    if (!bytes.startsWith(clProgramCacheFileTag) || stored.isEmpty() ||
        QCryptographicHash::hash(stored, QCryptographicHash::Sha1) !=
            bytes.mid(clProgramCacheFileTag.size(), clProgramCacheFileHashSize))
        return Content::Damaged;
    *binary = stored;
    return Content::Binary;
}

bool CLProgramCacheFile::write(const QString &path, const QByteArray &binary, QString *failure)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(clProgramCacheFileTag) == clProgramCacheFileTag.size() &&
        file.write(QCryptographicHash::hash(binary, QCryptographicHash::Sha1)) == clProgramCacheFileHashSize &&
        file.write(binary) == binary.size() && file.commit())
        return true;
    *failure = file.errorString();
    return false;
}
