/*
 * Holds the settings of one export output and carries them between the user's edits, the project's
 * JSON and clipboard records. Setters ignore an unchanged value and report a new one by signal,
 * and changes inside the installed format or destination are passed on as the output's own
 * stateChanged. JSON is loaded straight into the members without that signal. A clipboard record
 * is first read and checked as a whole and only then applied through the properties and setters,
 * so a refused record changes nothing.
 */
#include "project/export/BatchOutput.h"

#include "app/Log.h"
#include "project/ClipboardValueReader.h"
#include "project/JsonField.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FormatJPEG.h"

#include <QDataStream>
#include <QJsonValue>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <limits>
#include <memory>

namespace Project {
namespace Export {

namespace {

// Initialising this constant is what runs the registration; the 0 only gives it a value.
const int batchOutputMetaTypesRegistered = [] {
    qRegisterMetaType<ProjectExportFormatPtr>("ProjectExportFormatPtr");
    qRegisterMetaType<ProjectExportDestinationPtr>("ProjectExportDestinationPtr");
    return 0;
}();

// What a pasted record may set, per kind: the settings the kinds really have, nothing else.
QStringList batchOutputFormatSettingNames(int type)
{
    switch (type) {
    case Format::Jpeg:
        return {QStringLiteral("embeddedColorProfile"), QStringLiteral("quality"), QStringLiteral("progressive"),
                QStringLiteral("saveForWeb")};
    case Format::Png:
        return {QStringLiteral("embeddedColorProfile"), QStringLiteral("includeTransparency"),
                QStringLiteral("compressionFormat")};
    case Format::Tiff:
        return {QStringLiteral("embeddedColorProfile"), QStringLiteral("compressionFormat")};
    // An empty list means that any setting count above 0 is refused in batchOutputReadSettings().
    default:
        return {};
    }
}

QStringList batchOutputDestinationSettingNames(int type)
{
    return type == Destination::Local ? QStringList{QStringLiteral("directory")} : QStringList{};
}

// The new object has no parent and belongs to the caller. Null marks an unknown type, which
// batchOutputReadKind() turns into a refusal.
Destination *batchOutputDestinationForType(int type)
{
    switch (type) {
    case Destination::Local:
        return new DestinationLocal();
    case Destination::Print:
        return new DestinationPrint();
    default:
        return nullptr;
    }
}

bool batchOutputReadOk(QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

void batchOutputRefuse(QDataStream &stream, const QString &why)
{
    LOG_WARNING("project_export") << QStringLiteral("Pasted output refused:") << why;
    // The status makes the reads that follow fail and is how the caller of operator>> learns of
    // the refusal.
    stream.setStatus(QDataStream::ReadCorruptData);
}

// The type a stored setting or property arrives as: enumerations as plain integers, every
// other value as its property's own type.
int batchOutputStoredType(const QMetaProperty &property)
{
    return property.isEnumType() ? int(QMetaType::Int) : property.userType();
}

bool batchOutputValueFits(const QMetaProperty &property, const QVariant &value)
{
    if (!property.isEnumType())
        return true;
    // valueToKey() gives null for a number that no enumerator has.
    return property.enumerator().valueToKey(value.toInt()) != nullptr;
}

// Reads "count, then (name, value) pairs" into a fresh settings object, accepting only the
// given names and values their properties can take.
bool batchOutputReadSettings(QDataStream &stream, QObject *target, const QStringList &allowed)
{
    qint32 count = 0;
    stream >> count;
    if (!batchOutputReadOk(stream))
        return false;
    // Checked before the loop so that a damaged count cannot drive it. JPEG has four settings, so
    // a count of 5 is refused before a single name is read.
    if (count < 0 || count > allowed.size()) {
        batchOutputRefuse(stream, QStringLiteral("%1 settings").arg(count));
        return false;
    }
    const QMetaObject *meta = target->metaObject();
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        stream >> name;
        if (!batchOutputReadOk(stream))
            return false;
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (!allowed.contains(name) || index < 0) {
            batchOutputRefuse(stream, QStringLiteral("unknown setting \"%1\"").arg(name));
            return false;
        }
        const QMetaProperty property = meta->property(index);
        QVariant value;
        if (!ClipboardValueReader(stream).read(batchOutputStoredType(property), value))
            return false;
        // write() also fails when the value cannot be converted to the property's type. The target
        // is a new object, so settings already written to it are lost with it and never reach the
        // output.
        if (!batchOutputValueFits(property, value) || !property.write(target, value)) {
            batchOutputRefuse(stream, QStringLiteral("bad value for \"%1\"").arg(name));
            return false;
        }
    }
    return true;
}

// Reads a kind's number and that kind's settings into a new object of the kind, which then
// replaces the one held; an unknown kind is refused.
template <typename Settings>
bool batchOutputReadKind(QDataStream &stream, const QString &what, Settings *(*create)(int),
                         QStringList (*settingNames)(int), Settings *&held)
{
    qint32 type = 0;
    stream >> type;
    if (!batchOutputReadOk(stream))
        return false;
    // Holds the new object until it is complete, so each early return below deletes it.
    std::unique_ptr<Settings> made(create(type));
    if (!made) {
        batchOutputRefuse(stream, QStringLiteral("%1 type %2").arg(what).arg(type));
        return false;
    }
    if (!batchOutputReadSettings(stream, made.get(), settingNames(type)))
        return false;
    // A record may name the same kind twice; the later one wins and the earlier one must be freed
    // here.
    delete held;
    held = made.release();
    return true;
}

// A record read whole before anything of it reaches the output. Owns the format and the
// destination it read until they are handed over.
struct BatchOutputRecord
{
    BatchOutputRecord() = default;
    // The record deletes raw pointers, so a copy would delete the same objects a second time.
    BatchOutputRecord(const BatchOutputRecord &) = delete;
    BatchOutputRecord &operator=(const BatchOutputRecord &) = delete;
    ~BatchOutputRecord()
    {
        // Whatever operator>> has handed to the output is null by now; after a refused record this
        // frees what had been read.
        delete format;
        delete destination;
    }

    QVector<QPair<QMetaProperty, QVariant>> properties;
    bool hasSizeMode = false;
    // Counts only when hasSizeMode is set; otherwise the output keeps its own mode.
    int sizeMode = BatchOutput::MatchCanvas;
    Format *format = nullptr;
    Destination *destination = nullptr;
};

bool batchOutputReadRecord(QDataStream &stream, const QMetaObject *meta, BatchOutputRecord &record)
{
    qint32 count = 0;
    stream >> count;
    if (!batchOutputReadOk(stream))
        return false;
    // One less than the property count because objectName is never carried. Fewer entries are
    // accepted, and properties the record does not name keep their values.
    if (count < 0 || count > meta->propertyCount() - 1) {
        batchOutputRefuse(stream, QStringLiteral("%1 entries").arg(count));
        return false;
    }
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        stream >> name;
        if (!batchOutputReadOk(stream))
            return false;
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        // Index -1 is an unknown name and index 0 is objectName, so both are refused.
        if (index < 1) {
            batchOutputRefuse(stream, QStringLiteral("unknown property \"%1\"").arg(name));
            return false;
        }
        if (name == QLatin1String("sizeMode")) {
            qint32 mode = 0;
            stream >> mode;
            if (!batchOutputReadOk(stream))
                return false;
            // operator>> casts this number to SizeMode, so it must belong to an enumerator.
            if (!QMetaEnum::fromType<BatchOutput::SizeMode>().valueToKey(mode)) {
                batchOutputRefuse(stream, QStringLiteral("size mode %1").arg(mode));
                return false;
            }
            record.hasSizeMode = true;
            record.sizeMode = mode;
        } else if (name == QLatin1String("format")) {
            if (!batchOutputReadKind(stream, QStringLiteral("format"), &Format::createForType,
                                     &batchOutputFormatSettingNames, record.format))
                return false;
        } else if (name == QLatin1String("destination")) {
            if (!batchOutputReadKind(stream, QStringLiteral("destination"), &batchOutputDestinationForType,
                                     &batchOutputDestinationSettingNames, record.destination))
                return false;
        } else {
            // The property's declared type decides how the value is read, so a record cannot
            // choose a type of its own.
            const QMetaProperty property = meta->property(index);
            QVariant value;
            if (!ClipboardValueReader(stream).read(property.userType(), value))
                return false;
            record.properties.append(qMakePair(property, value));
        }
    }
    return true;
}

} // namespace

BatchOutput::BatchOutput(QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_name(QStringLiteral("Default"))
    , m_filenamePattern(QStringLiteral("{sequence}"))
{
    // Both defaults have this output as parent, so QObject deletes them as children and adopt()
    // does not list them.
    installFormat(new FormatJPEG(this));
    installDestination(new DestinationLocal(this));
}

BatchOutput::BatchOutput(int width, int height, QObject *parent)
    : BatchOutput(parent)
{
    // Set directly, so no stateChanged is sent during construction. The size mode stays at its
    // default.
    m_width = width;
    m_height = height;
}

BatchOutput::~BatchOutput()
{
    for (const QPointer<QObject> &object : qAsConst(m_adopted)) {
        // The pointer is null if the object was deleted elsewhere, and an object that has since
        // gained a parent is left to that parent.
        if (object && !object->parent())
            delete object.data();
    }
}

// Takes over objects nobody else owns. They stay listed after being replaced and live as long as
// the output, so a former format or destination can be installed again; the contains() check keeps
// it from being listed twice.
void BatchOutput::adopt(QObject *object)
{
    if (object && !object->parent() && !m_adopted.contains(object))
        m_adopted.append(object);
}

// Swaps the format without sending stateChanged; setFormat() sends it, while the constructor and
// fromJson() stay silent. The format must not be null.
void BatchOutput::installFormat(Format *format)
{
    // Without this, a replaced format that is still alive would go on reporting its changes as
    // this output's.
    if (m_format)
        disconnect(m_format, &Format::stateChanged, this, &BatchOutput::stateChanged);
    m_format = format;
    connect(m_format, &Format::stateChanged, this, &BatchOutput::stateChanged);
    adopt(format);
}

void BatchOutput::installDestination(Destination *destination)
{
    if (m_destination)
        disconnect(m_destination, &Destination::stateChanged, this, &BatchOutput::stateChanged);
    m_destination = destination;
    connect(m_destination, &Destination::stateChanged, this, &BatchOutput::stateChanged);
    adopt(destination);
}

void BatchOutput::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit stateChanged();
}

void BatchOutput::setFormat(Format *format)
{
    if (format == m_format)
        return;
    // toJson() and operator<< use the format without a null check, so the current one is kept
    // instead.
    if (!format) {
        LOG_WARNING("project_export") << QStringLiteral("An output needs a format; kept") << m_format->extension();
        return;
    }
    installFormat(format);
    emit stateChanged();
}

void BatchOutput::setDestination(Destination *destination)
{
    if (destination == m_destination)
        return;
    // As with the format, the destination is used unchecked elsewhere and must stay set.
    if (!destination) {
        LOG_WARNING("project_export") << QStringLiteral("An output needs a destination; kept the current one");
        return;
    }
    installDestination(destination);
    emit stateChanged();
}

void BatchOutput::setFilenamePattern(const QString &pattern)
{
    if (pattern == m_filenamePattern)
        return;
    m_filenamePattern = pattern;
    emit stateChanged();
}

void BatchOutput::setSizeMode(SizeMode sizeMode)
{
    if (int(sizeMode) == m_sizeMode)
        return;
    // Only the mode changes. Even for MatchCanvas, width and height keep their values until
    // canvasSizeChanged() is called.
    m_sizeMode = int(sizeMode);
    emit stateChanged();
}

void BatchOutput::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit stateChanged();
}

void BatchOutput::setHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit stateChanged();
}

void BatchOutput::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection has its own signal and does not count as a change of the output's state.
    emit selectedChanged(selected);
}

void BatchOutput::setExpanded(bool expanded)
{
    m_expanded = expanded;
}

void BatchOutput::setBatchMode(bool on)
{
    if (on == m_batchMode)
        return;
    // Content variations name their files by sequence only; a pattern naming the content would
    // make every variation of one item overwrite the same file.
    const QString sequence = QStringLiteral("{sequence}");
    // Worked out before the pattern is overwritten, as afterwards the two would always be equal.
    // Switching batch mode off leaves "{sequence}" in place; the former pattern is not brought
    // back.
    const bool patternChanges = on && m_filenamePattern != sequence;
    if (on)
        m_filenamePattern = sequence;
    m_batchMode = on;
    // The flag itself is never saved: only a new pattern changes what the project's file holds.
    if (patternChanges)
        emit stateChanged();
    emit batchModeChanged(on);
}

void BatchOutput::canvasSizeChanged(int width, int height)
{
    // In the other modes the size is the user's choice and does not follow the canvas.
    if (m_sizeMode != MatchCanvas)
        return;
    m_width = width;
    m_height = height;
    emit stateChanged();
}

// Gives the factor by which the canvas is scaled for the output: the smaller of the width and
// height ratios for FitLetterbox, the larger for FilledCrop, and 1 for other modes. In those two
// modes both canvas sides must be above 0, since they are divisors.
float BatchOutput::canvasScale(int sizeMode, const QSizeF &canvas, const QSizeF &output)
{
    const float w = float(canvas.width());
    const float h = float(canvas.height());
    const float ow = float(output.width());
    const float oh = float(output.height());
    float s = 1.0f;
    if (sizeMode == FitLetterbox) {
        // The longer side is tried first and corrected if the other side then sticks out. Canvas
        // 2000 x 1000 into 1000 x 400: 1000 / 2000 = 0.5 gives a height of 500, more than 400, so
        // the scale becomes 400 / 1000 = 0.4 and the picture 800 x 400.
        if (w > h) {
            s = ow / w;
            if (s * h > oh)
                s = oh / h;
        } else {
            s = oh / h;
            if (s * w > ow)
                s = ow / w;
        }
    } else if (sizeMode == FilledCrop) {
        // Here the shorter side is tried first and the scale raised if a gap remains. Canvas 2000
        // x 1000 into 1000 x 400: 400 / 1000 = 0.4 gives a width of 800, less than 1000, so the
        // scale becomes 0.5 and the picture 1000 x 500, which is 100 too high.
        if (w > h) {
            s = oh / h;
            if (ow > s * w)
                s = ow / w;
        } else {
            s = ow / w;
            if (oh > s * h)
                s = oh / h;
        }
    }
    return s;
}

QJsonObject BatchOutput::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), m_name);
    object.insert(QStringLiteral("format"), m_format->toJson());
    object.insert(QStringLiteral("destination"), m_destination->toJson());
    object.insert(QStringLiteral("filenamePattern"), m_filenamePattern);
    // The file holds the enumerator's name, where the clipboard record holds its number, so
    // renaming an enumerator changes what is written here.
    const char *sizeModeKey = QMetaEnum::fromType<SizeMode>().valueToKey(m_sizeMode);
    object.insert(QStringLiteral("sizeMode"), sizeModeKey ? QString::fromLatin1(sizeModeKey) : QString());
    object.insert(QStringLiteral("width"), m_width);
    object.insert(QStringLiteral("height"), m_height);
    object.insert(QStringLiteral("selected"), m_selected);
    object.insert(QStringLiteral("expanded"), m_expanded);
    return object;
}

// Assigns members and uses the install methods rather than the setters, so loading sends no
// stateChanged. The id is not part of the JSON; the output keeps the one it was constructed with.
void BatchOutput::fromJson(const QJsonObject &object)
{
    m_name = object.value(QStringLiteral("name")).toString();

    installFormat(Format::createFromJson(object.value(QStringLiteral("format")).toObject()));

    const QJsonObject destinationObject = object.value(QStringLiteral("destination")).toObject();
    Destination *destination = nullptr;
    // Any type other than "Local", also an absent one, gives a print destination. Neither object
    // has a parent, so adopt() makes the output its owner.
    if (destinationObject.value(QStringLiteral("type")).toString() == QLatin1String("Local"))
        destination = new DestinationLocal();
    else
        destination = new DestinationPrint();
    // Loaded before it is installed, so a signal it sends while loading does not reach this
    // output.
    destination->fromJson(destinationObject);
    installDestination(destination);

    m_filenamePattern = object.value(QStringLiteral("filenamePattern")).toString();
    m_sizeMode = JsonField::enumeration<SizeMode>(object, QStringLiteral("sizeMode"), MatchCanvas);
    m_width = JsonField::integer(object, QStringLiteral("width"), 0, 0, std::numeric_limits<int>::max());
    m_height = JsonField::integer(object, QStringLiteral("height"), 0, 0, std::numeric_limits<int>::max());
    // Without the key the current state is kept rather than reset to false.
    if (object.contains(QStringLiteral("expanded")))
        m_expanded = object.value(QStringLiteral("expanded")).toBool();
}

// Writes a count, then a name and value for each property, with format and destination as a type
// number followed by their settings. batchOutputReadRecord() expects this very layout, so the two
// must change together.
QDataStream &operator<<(QDataStream &stream, const BatchOutput &output)
{
    const QMetaObject *meta = output.metaObject();
    // Every property but objectName, in declaration order.
    stream << qint32(meta->propertyCount() - 1);
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        stream << name;
        if (name == QLatin1String("format")) {
            // The settings have to stream as a count followed by name and value pairs, since
            // batchOutputReadSettings() reads them so.
            stream << qint32(output.format()->type()) << output.format()->properties();
        } else if (name == QLatin1String("destination")) {
            const Destination *destination = output.destination();
            const QMetaObject *destinationMeta = destination->metaObject();
            stream << qint32(destination->type()) << qint32(destinationMeta->propertyCount() - 1);
            // Starts at 1 to leave out objectName. Each property written here must also be listed
            // in batchOutputDestinationSettingNames(); a new one that is not makes the record
            // refused on reading.
            for (int j = 1; j < destinationMeta->propertyCount(); ++j) {
                const QMetaProperty setting = destinationMeta->property(j);
                stream << QString::fromLatin1(setting.name()) << setting.read(destination);
            }
        } else if (name == QLatin1String("sizeMode")) {
            // Written as a bare number, not as a QVariant, to match the direct read of the mode.
            stream << qint32(output.sizeMode());
        } else {
            stream << property.read(&output);
        }
    }
    return stream;
}

QDataStream &operator>>(QDataStream &stream, BatchOutput &output)
{
    BatchOutputRecord record;
    // Nothing has touched the output yet, and the record's destructor frees what was read so far.
    if (!batchOutputReadRecord(stream, output.metaObject(), record))
        return stream;
    // These go through the properties' own setters, so their usual signals are sent. write()
    // returns false for a property that cannot be written, and such an entry has no effect.
    for (const auto &entry : qAsConst(record.properties))
        entry.first.write(&output, entry.second);
    if (record.hasSizeMode)
        output.setSizeMode(BatchOutput::SizeMode(record.sizeMode));
    if (record.format) {
        // The format has no parent, so the output adopts it. The record's pointer must then be
        // cleared, or its destructor would delete the format now in use.
        output.setFormat(record.format);
        record.format = nullptr;
    }
    if (record.destination) {
        output.setDestination(record.destination);
        record.destination = nullptr;
    }
    return stream;
}

} // namespace Export
} // namespace Project
