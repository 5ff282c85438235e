#pragma once

#include <QByteArray>
#include <QString>

// A file of the program binary cache: a tag, the SHA-1 of the binary and the binary itself. The
// program manager reads the files and the program builder writes them, so both keep one format.
class CLProgramCacheFile
{
public:
    enum class Content { Missing, Damaged, Binary };

    // The binary held by the file, or why there is none (empty bytes then).
    static Content read(const QString &path, QByteArray *binary);
    // Written whole or not at all: a half-written file would only be refused at the next start.
    static bool write(const QString &path, const QByteArray &binary, QString *failure);
};
