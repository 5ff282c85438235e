#include "project/ClipboardValueReader.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>

namespace Project {

namespace {

// Plain values nest no deeper than this; the effects' own values nest two or three levels.
const int clipboardValueMaximumDepth = 16;

// The least a stored variant takes: its type number and null flag.
const qint64 clipboardValueHeaderBytes = 5;
// The least a stored text takes: its length.
const qint64 clipboardValueTextBytes = 4;

// Plain values that hold no other values: truth values, numbers, text, colours, points and sizes.
bool clipboardValueIsPlainLeaf(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QColor:
    case QMetaType::QPointF:
    case QMetaType::QSizeF:
        return true;
    default:
        return false;
    }
}

// Types whose stored form has a fixed size or whose Qt reader reads a length in bounded steps,
// so that reading them costs no more than the bytes they occupy. Every plain leaf is one.
bool clipboardValueHasSafeReader(int type)
{
    switch (type) {
    case QMetaType::QByteArray:
    case QMetaType::QPoint:
    case QMetaType::QSize:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QVector2D:
    case QMetaType::QUuid:
        return true;
    default:
        return clipboardValueIsPlainLeaf(type);
    }
}

} // namespace

ClipboardValueReader::ClipboardValueReader(QDataStream &stream)
    : m_stream(stream)
{
}

bool ClipboardValueReader::ok() const
{
    return m_stream.status() == QDataStream::Ok;
}

bool ClipboardValueReader::refuse()
{
    if (m_stream.status() == QDataStream::Ok)
        m_stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

qint64 ClipboardValueReader::remaining(const QDataStream &stream)
{
    const QIODevice *device = stream.device();
    return device ? device->bytesAvailable() : 0;
}

bool ClipboardValueReader::countFits(const QDataStream &stream, quint64 count, qint64 entryBytes)
{
    return count <= quint64(remaining(stream)) / quint64(qMax<qint64>(1, entryBytes));
}

bool ClipboardValueReader::readCount(quint32 &count, qint64 entryBytes)
{
    m_stream >> count;
    if (!ok())
        return false;
    return countFits(m_stream, count, entryBytes) || refuse();
}

bool ClipboardValueReader::readStoredType(int &type)
{
    // Bodies are written with the stream's current version; older layouts are not read.
    if (m_stream.version() < QDataStream::Qt_5_0)
        return refuse();
    quint32 typeId = 0;
    qint8 isNull = 0;
    m_stream >> typeId >> isNull;
    if (!ok())
        return false;
    if (typeId == quint32(QMetaType::User)) {
        QByteArray name;
        m_stream >> name;
        if (!ok())
            return false;
        type = QMetaType::type(name.constData());
        return type != QMetaType::UnknownType || refuse();
    }
    if (typeId >= quint32(QMetaType::User))
        return refuse();
    type = int(typeId);
    return true;
}

bool ClipboardValueReader::read(int type, QVariant &value)
{
    int stored = QMetaType::UnknownType;
    if (!readStoredType(stored))
        return false;
    if (stored != type)
        return refuse();
    return readValue(type, value, 0);
}

bool ClipboardValueReader::readPlain(QVariant &value)
{
    return readPlainAt(value, 0);
}

bool ClipboardValueReader::readPlainMap(QVariantMap &map)
{
    return readPlainMapAt(map, 0);
}

bool ClipboardValueReader::isPlain(int type) const
{
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default:
        return clipboardValueIsPlainLeaf(type);
    }
}

bool ClipboardValueReader::readPlainAt(QVariant &value, int depth)
{
    int stored = QMetaType::UnknownType;
    if (!readStoredType(stored))
        return false;
    if (!isPlain(stored))
        return refuse();
    return readValue(stored, value, depth);
}

bool ClipboardValueReader::readPlainMapAt(QVariantMap &map, int depth)
{
    if (depth > clipboardValueMaximumDepth)
        return refuse();
    quint32 count = 0;
    if (!readCount(count, clipboardValueTextBytes + clipboardValueHeaderBytes))
        return false;
    QVariantMap read;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        m_stream >> key;
        QVariant entry;
        if (!ok() || !readPlainAt(entry, depth + 1))
            return false;
        read.insert(key, entry);
    }
    map = read;
    return true;
}

bool ClipboardValueReader::readValue(int type, QVariant &value, int depth)
{
    if (depth > clipboardValueMaximumDepth)
        return refuse();
    switch (type) {
    case QMetaType::UnknownType:
        // An invalid variant is its head alone.
        value = QVariant();
        return true;
    case QMetaType::QStringList: {
        quint32 count = 0;
        if (!readCount(count, clipboardValueTextBytes))
            return false;
        QStringList list;
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            m_stream >> text;
            if (!ok())
                return false;
            list.append(text);
        }
        value = list;
        return true;
    }
    case QMetaType::QVariantList: {
        quint32 count = 0;
        if (!readCount(count, clipboardValueHeaderBytes))
            return false;
        QVariantList list;
        for (quint32 i = 0; i < count; ++i) {
            QVariant entry;
            if (!readPlainAt(entry, depth + 1))
                return false;
            list.append(entry);
        }
        value = list;
        return true;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readPlainMapAt(map, depth + 1))
            return false;
        value = map;
        return true;
    }
    default:
        break;
    }
    // A type of the program's own is read by its stream operator, which checks its counts itself.
    if (!clipboardValueHasSafeReader(type) && type < QMetaType::User)
        return refuse();
    QVariant loaded(type, nullptr);
    if (!loaded.isValid() || !QMetaType::load(m_stream, type, loaded.data()))
        return refuse();
    if (!ok())
        return false;
    value = loaded;
    return true;
}

} // namespace Project
