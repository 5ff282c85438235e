#pragma once

#include <QVariant>
#include <QVariantMap>

class QDataStream;

namespace Project {

// Reads the values of clipboard and drag bodies, which any program can put there. A value is
// loaded only as the type its reader expects: the stored type is checked before a byte of the
// value is read, counts are checked against the bytes that remain, and the first bad field sets
// the stream's status (ReadCorruptData unless it already failed) so that reading stops there.
// Qt's own readers trust the lengths inside a value, which a forged body of a few bytes turns
// into a crash or minutes of work.
class ClipboardValueReader
{
public:
    explicit ClipboardValueReader(QDataStream &stream);

    // A variant written with operator<< whose stored type must be type (a meta type id).
    bool read(int type, QVariant &value);
    // A variant of plain data: invalid, booleans, numbers, text, colours, points and sizes, and
    // lists and maps of them nested a few levels deep.
    bool readPlain(QVariant &value);
    // A map written with operator<< (not inside a variant) whose values are plain data.
    bool readPlainMap(QVariantMap &map);
    // A count written as a 32-bit number that needs at least entryBytes per entry still unread.
    bool readCount(quint32 &count, qint64 entryBytes);

    // Marks the body as refused; always false.
    bool refuse();
    bool ok() const;

    // The bytes left to read on the stream's device.
    static qint64 remaining(const QDataStream &stream);
    // Whether count entries of at least entryBytes each can still follow on the stream.
    static bool countFits(const QDataStream &stream, quint64 count, qint64 entryBytes);

private:
    bool readStoredType(int &type);
    bool readValue(int type, QVariant &value, int depth);
    bool readPlainAt(QVariant &value, int depth);
    bool readPlainMapAt(QVariantMap &map, int depth);
    bool isPlain(int type) const;

    QDataStream &m_stream;
};

} // namespace Project
