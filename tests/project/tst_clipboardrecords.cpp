/*
 * Feeds serialized layers, masks, effects and batch outputs to their readers, and checks that
 * sound records are taken while crafted or cut ones are refused and leave the target as it was.
 * The byte helpers build stored values field by field, and record places such a value behind an
 * acceptable one. readRecord reads the bytes into a fresh target and reports in an Outcome how the
 * target's state before and after compares. wholeRecord supplies records made by the program's own
 * writers, which are used intact and cut at each length.
 */
#include "project/Project.h"
#include "project/LayerClipboard.h"
#include "project/SolidLayer.h"
#include "project/effects/Effect.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatPNG.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/VectorMask.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPolygonF>
#include <QtTest/QTest>

#include <functional>
#include <memory>

using Project::Layer;
using Project::Effects::Effect;
using Project::Export::BatchOutput;
using Project::Masks::Mask;

namespace {

// Bodies of the four clipboard records any program can offer: a layer, a mask, an effect and a
// batch output. Each crafted body puts one value where a property's value belongs.
enum class Kind { Layer, Mask, VectorMask, Effect, Output };

// Returns what write puts into a stream of the default version. readRecord opens its stream with
// the same default, so fields written one at a time here line up with what the readers take them
// for.
QByteArray bytes(const std::function<void(QDataStream &)> &write)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    write(stream);
    return data;
}

// The head of a stored variant: its type number and null flag.
QByteArray head(int type)
{
    return bytes([type](QDataStream &s) { s << quint32(type) << qint8(0); });
}

// A user type is stored by name after the type number and null flag. Streaming a C string writes a
// 32-bit length that includes the closing zero byte, so "NoSuchType" becomes the number 11
// followed by 11 bytes.
QByteArray namedHead(const char *name)
{
    return bytes([name](QDataStream &s) { s << quint32(QMetaType::User) << qint8(0) << name; });
}

// A complete stored value with a truthful head, for cases where the bytes are sound and only the
// type or range is wrong.
QByteArray variant(const QVariant &value)
{
    return bytes([&value](QDataStream &s) { s << value; });
}

// Each level is 9 bytes: 5 of head and a 4-byte count of 1, whose one element is the next level. A
// depth of 200000 makes about 1.8 MB, closed by a plain integer. The bytes are joined directly
// because streaming a real list of that depth would recurse once per level in the test itself.
QByteArray nestedLists(int depth)
{
    QByteArray data;
    const QByteArray level = head(QMetaType::QVariantList) + bytes([](QDataStream &s) { s << quint32(1); });
    data.reserve(level.size() * depth + 8);
    for (int i = 0; i < depth; ++i)
        data += level;
    return data + variant(QVariant(1));
}

QJsonObject effectMetadata()
{
    QFile file(TestSupport::dataFile(QStringLiteral("project/effect-all-controls.json")));
    // QVERIFY returns without a value and so cannot be used in a function that returns one; a
    // missing fixture ends the whole run instead.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("effect fixture missing");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A record of the kind with an acceptable value first, so that a reader applying values as it
// reads shows it, then the crafted value.
QByteArray record(Kind kind, const QByteArray &value)
{
    // The leading 2 is the number of name and value pairs: the acceptable one and the crafted one.
    // Layer and effect records go on after the value, so there a forged count is followed by a few
    // real bytes, 16 for a layer and 4 for an effect.
    switch (kind) {
    case Kind::Layer:
        return bytes([&](QDataStream &s) { s << qint32(Layer::Solid) << qint32(2) << QStringLiteral("visible") << QVariant(false) << QStringLiteral("opacity"); })
            + value + bytes([](QDataStream &s) { s << qint32(0) << qint32(0) << qint32(0) << qint32(0); });
    case Kind::Mask:
        return bytes([](QDataStream &s) { s << qint32(2) << QStringLiteral("inverted") << QVariant(true) << QStringLiteral("tone"); }) + value;
    case Kind::VectorMask:
        return bytes([](QDataStream &s) { s << qint32(2) << QStringLiteral("inverted") << QVariant(true) << QStringLiteral("points"); }) + value;
    case Kind::Effect:
        return bytes([](QDataStream &s) { s << quint32(2) << QStringLiteral("amount") << QVariant(12.0) << QStringLiteral("radius"); })
            + value + bytes([](QDataStream &s) { s << qint32(0); });
    case Kind::Output:
        return bytes([](QDataStream &s) { s << qint32(2) << QStringLiteral("name") << QVariant(QStringLiteral("changed")) << QStringLiteral("filenamePattern"); })
            + value;
    }
    return QByteArray();
}

// A record read into a fresh target: whether it was accepted, whether the target changed, and how
// many reads found the record's bytes used up (not counted for layers, which are read from the bytes).
struct Outcome
{
    bool accepted = false;
    bool changed = false;
    int readsPastTheEnd = 0;
};

// The bytes of a record as a device that counts the reads asked of it once they are used up. Unbuffered,
// so that every read of the stream comes here.
class CountingRecordDevice : public QBuffer
{
public:
    explicit CountingRecordDevice(const QByteArray &data)
    {
        // QBuffer takes new data only while it is closed, so the bytes are set before opening.
        setData(data);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    int readsPastTheEnd = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 read = QBuffer::readData(data, maxSize);
        // A read that gets fewer bytes than it asked for counts as well as one that gets none:
        // asking for 4 with 3 left adds one.
        if (read < maxSize)
            ++readsPastTheEnd;
        return read;
    }
};

// Masks are compared through their written form, so a difference shows only in what the mask's own
// writer puts out.
QByteArray snapshot(const Mask &mask)
{
    return bytes([&mask](QDataStream &s) { s << mask; });
}

QByteArray snapshot(const BatchOutput &output)
{
    return bytes([&output](QDataStream &s) { s << output; });
}

// Masks, effects and outputs are created here for a single read, so one record cannot influence
// the next; layers are read into the caller's project instead. For the kinds read with operator>>,
// a stream status other than Ok is what marks a refusal.
Outcome readRecord(Kind kind, const QByteArray &data, Project::Project *project)
{
    Outcome outcome;
    CountingRecordDevice device(data);
    QDataStream in(&device);
    // Takes over the device's count on return, after the last read. The snapshots use streams of
    // their own and do not add to it.
    const auto counted = [&outcome, &device] {
        outcome.readsPastTheEnd = device.readsPastTheEnd;
        return outcome;
    };
    switch (kind) {
    case Kind::Layer: {
        const int children = project->findChildren<Layer *>().size();
        bool complete = false;
        const QList<LayerPtr> layers = Project::LayerClipboard::read(data, project, &complete);
        // An empty list is not an accepted record, even when the read reports itself complete.
        outcome.accepted = complete && !layers.isEmpty();
        // The returned layers go before the children are counted again, so a difference means that
        // the read left a layer in the project without handing it over.
        qDeleteAll(layers);
        outcome.changed = project->findChildren<Layer *>().size() != children;
        return outcome;
    }
    case Kind::Mask:
    case Kind::VectorMask: {
        // The two branches need a common pointer type, so one is cast to the base and the other
        // converts to it. The crafted records name no mask class, so the target must be of the
        // class that has the property they set: tone or points.
        std::unique_ptr<Mask> mask(kind == Kind::Mask ? static_cast<Mask *>(new Project::Masks::LuminanceMask)
                                                      : new Project::Masks::VectorMask);
        const QByteArray before = snapshot(*mask);
        in >> *mask;
        outcome.accepted = in.status() == QDataStream::Ok;
        outcome.changed = snapshot(*mask) != before;
        return counted();
    }
    case Kind::Effect: {
        Effect effect(effectMetadata(), QString());
        const QVariantMap before = effect.values();
        in >> effect;
        outcome.accepted = in.status() == QDataStream::Ok;
        // A fresh effect has no masks, so a single mask left behind counts as a change even when
        // the values are equal.
        outcome.changed = effect.values() != before || !effect.masks().isEmpty();
        return counted();
    }
    case Kind::Output: {
        BatchOutput output;
        const QByteArray before = snapshot(output);
        in >> output;
        outcome.accepted = in.status() == QDataStream::Ok;
        outcome.changed = snapshot(output) != before;
        return counted();
    }
    }
    return outcome;
}

// Whole records of each kind, every property carried.
QByteArray wholeRecord(Kind kind)
{
    // Apart from the layer, each case must set something that differs from a fresh target, or
    // wholeRecordsAreRead sees no change and fails.
    switch (kind) {
    case Kind::Layer: {
        Project::SolidLayer layer;
        layer.setOpacity(0.5f);
        auto *mask = new Project::Masks::LuminanceMask;
        mask->setTone(0.25);
        layer.addMask(mask, 0);
        return Project::LayerClipboard::write({&layer});
    }
    case Kind::Mask: {
        Project::Masks::LuminanceMask mask;
        mask.setTone(0.25);
        return snapshot(mask);
    }
    case Kind::VectorMask: {
        Project::Masks::VectorMask mask;
        // The first point has all three positions in one place. In the second, (28, 2) and (32, 6)
        // lie at equal distances on opposite sides of (30, 4), as fits a mirrored point.
        mask.setPoints({ProjectVectorMaskPoint(ProjectVectorMaskPoint::Straight, QPointF(1, 2), QPointF(1, 2), QPointF(1, 2)),
                        ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, QPointF(30, 4), QPointF(28, 2), QPointF(32, 6))});
        return snapshot(mask);
    }
    case Kind::Effect: {
        Effect effect(effectMetadata(), QString());
        effect.setValue(QStringLiteral("amount"), 30.0);
        // A list among the values, which shows that the effect's reader accepts sound lists and
        // does not refuse every nested value.
        effect.setValue(QStringLiteral("saturation"), QVariantList{0.5, 0.0, -0.25});
        effect.addMask(new Project::Masks::LuminanceMask, 0);
        return bytes([&effect](QDataStream &s) { s << effect; });
    }
    case Kind::Output: {
        BatchOutput output;
        output.setName(QStringLiteral("Web"));
        // Format and destination bring settings of their own, so the truncation test also cuts
        // inside these nested parts.
        output.setFormat(new Project::Export::FormatPNG);
        auto *local = new Project::Export::DestinationLocal;
        local->setDirectory(QStringLiteral("/exports"));
        output.setDestination(local);
        return snapshot(output);
    }
    }
    return QByteArray();
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Layer:
        return "layer";
    case Kind::Mask:
        return "mask";
    case Kind::VectorMask:
        return "vector mask";
    case Kind::Effect:
        return "effect";
    case Kind::Output:
        return "output";
    }
    return "";
}

// The data functions run over this list, so a new kind needs an entry here as well as its cases in
// record, readRecord, wholeRecord and kindName.
const QList<Kind> allKinds{Kind::Layer, Kind::Mask, Kind::VectorMask, Kind::Effect, Kind::Output};

} // namespace

// Lets Qt Test store a Kind in a data column and fetch it again. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class ClipboardRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_project.reset(new Project::Project); }
    void cleanup() { m_project.reset(); }

    void wholeRecordsAreRead_data();
    void wholeRecordsAreRead();
    void craftedValuesAreRefused_data();
    void craftedValuesAreRefused();
    void truncationAtEveryByteIsRefused_data();
    void truncationAtEveryByteIsRefused();

private:
    std::unique_ptr<Project::Project> m_project;
};

void ClipboardRecordsTest::wholeRecordsAreRead_data()
{
    QTest::addColumn<Kind>("kind");
    for (Kind kind : allKinds)
        QTest::newRow(kindName(kind)) << kind;
}

void ClipboardRecordsTest::wholeRecordsAreRead()
{
    // The records the program writes itself pass the checks, so the refusals below are the
    // checks' doing and not a reader that refuses everything.
    QFETCH(Kind, kind);
    const Outcome outcome = readRecord(kind, wholeRecord(kind), m_project.get());
    QVERIFY(outcome.accepted);
    // Layers are exempt because readRecord deletes the ones it received before it looks for a
    // difference.
    QVERIFY(kind == Kind::Layer || outcome.changed);
}

void ClipboardRecordsTest::craftedValuesAreRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("data");

    const auto count = [](quint32 n) { return bytes([n](QDataStream &s) { s << n; }); };
    // The counted values claim far more than the bytes behind them: 0x10000000 polygon points of
    // 16 bytes would take 4 GiB. The byte array's length stops at 0xfffffffe because 0xffffffff
    // marks a null array in the stream format and needs no data. The head cut short keeps 3 of its
    // 5 bytes.
    const QList<QPair<const char *, QByteArray>> values{
        {"polygon with a huge point count", head(QMetaType::QPolygonF) + count(0x10000000)},
        {"polygon with the largest count", head(QMetaType::QPolygonF) + count(0xffffffff)},
        {"string list with the largest count", head(QMetaType::QStringList) + count(0xffffffff)},
        {"list with the largest count", head(QMetaType::QVariantList) + count(0xffffffff)},
        {"map with the largest count", head(QMetaType::QVariantMap) + count(0xffffffff)},
        {"byte array with the largest length", head(QMetaType::QByteArray) + count(0xfffffffe)},
        {"lists nested 200000 deep", nestedLists(200000)},
        {"type of an unknown name", namedHead("NoSuchType") + count(1)},
        {"point list with the largest count", namedHead("QList<ProjectVectorMaskPoint>") + count(0xffffffff)},
        {"point list with more points than bytes", namedHead("QList<ProjectVectorMaskPoint>") + count(1000)},
        {"region", head(QMetaType::QRegion) + count(0x7fffffff)},
        {"type number beyond the table", head(0x7ffffff0) + count(1)},
        {"image", head(QMetaType::QImage) + count(1) + QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"no value", QByteArray()},
        {"head cut short", head(QMetaType::Double).left(3)},
    };
    // Fifteen values and one forged record count for each of the five kinds make 80 rows.
    for (Kind kind : allKinds) {
        for (const auto &value : values)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(kindName(kind)), QLatin1String(value.first))))
                << kind << record(kind, value.second);
        // Here the number of pairs is forged, not a value. A layer record has its type number
        // before that count, while the others begin with it.
        QTest::newRow(qPrintable(QStringLiteral("%1: record count at the maximum").arg(QLatin1String(kindName(kind)))))
            << kind
            << (kind == Kind::Layer ? bytes([](QDataStream &s) { s << qint32(Layer::Solid) << qint32(0x7fffffff); })
                                    : count(0x7fffffff));
    }
    // A value list nested deep inside an effect's own values.
    QTest::newRow("effect: nested in a map") << Kind::Effect
                                             << record(Kind::Effect, head(QMetaType::QVariantMap) + count(1)
                                                                         + bytes([](QDataStream &s) { s << QStringLiteral("x"); })
                                                                         + nestedLists(50));
    // Values of plain types that are not their property's.
    QTest::newRow("layer: text for a number") << Kind::Layer << record(Kind::Layer, variant(QStringLiteral("0.5")));
    // The integer 1 would convert to 1.0 without loss and is still refused: the stored type has to
    // be the property's own, not merely one that converts to it.
    QTest::newRow("mask: integer for a number") << Kind::Mask << record(Kind::Mask, variant(1));
    QTest::newRow("output: number for a text") << Kind::Output << record(Kind::Output, variant(2.0));
    QTest::newRow("vector mask: a point for the points") << Kind::VectorMask << record(Kind::VectorMask, variant(QPointF(1, 2)));
    // A well-formed polygon of one point, refused for its type and not for its bytes.
    QTest::newRow("effect: a polygon among the values") << Kind::Effect << record(Kind::Effect, variant(QPolygonF(QVector<QPointF>{QPointF(1, 2)})));
    // A batch output's settings are read as their own types and ranges too.
    QTest::newRow("output: compression out of range")
        << Kind::Output
        << bytes([](QDataStream &s) {
               // The name comes first, so a reader that applied it before checking the format's
               // settings would show a changed output. The 7 is stored as an integer and fails by
               // its range.
               s << qint32(2) << QStringLiteral("name") << QVariant(QStringLiteral("changed")) << QStringLiteral("format")
                 << qint32(Project::Export::Format::Png) << qint32(1) << QStringLiteral("compressionFormat") << QVariant(7);
           });
    QTest::newRow("output: quality as text")
        << Kind::Output
        << bytes([](QDataStream &s) {
               // Text that would convert to the number 90, refused because it is stored as text.
               s << qint32(2) << QStringLiteral("name") << QVariant(QStringLiteral("changed")) << QStringLiteral("format")
                 << qint32(Project::Export::Format::Jpeg) << qint32(1) << QStringLiteral("quality") << QVariant(QStringLiteral("90"));
           });
}

void ClipboardRecordsTest::craftedValuesAreRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, data);
    const Outcome outcome = readRecord(kind, data, m_project.get());
    QVERIFY(!outcome.accepted);
    QVERIFY2(!outcome.changed, "a refused record changed what it was read into");
    // Counts are checked against the bytes that remain before anything is read for them: reading stops
    // at the first bad field, a read or two past the end at most, where a reader that trusted a forged
    // count would read past it again for every entry promised (a thousand at the least here).
    QVERIFY2(outcome.readsPastTheEnd < 10, qPrintable(QStringLiteral("%1 reads past the end").arg(outcome.readsPastTheEnd)));
}

void ClipboardRecordsTest::truncationAtEveryByteIsRefused_data()
{
    // One row for each kind is enough, as the test itself loops over the cut lengths.
    wholeRecordsAreRead_data();
}

void ClipboardRecordsTest::truncationAtEveryByteIsRefused()
{
    QFETCH(Kind, kind);
    const QByteArray whole = wholeRecord(kind);
    // An empty clipboard holds no layer records, which is no damage.
    for (int size = kind == Kind::Layer ? 1 : 0; size < whole.size(); ++size) {
        // Every cut of one kind uses the same project, so the layer count after the loop covers
        // the whole series. The loop ends one byte short of the full record, which
        // wholeRecordsAreRead covers.
        const Outcome outcome = readRecord(kind, whole.left(size), m_project.get());
        QVERIFY2(!outcome.accepted && !outcome.changed, qPrintable(QStringLiteral("cut at %1 of %2").arg(size).arg(whole.size())));
    }
    QCOMPARE(m_project->layerCount(), 0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, ClipboardRecordsTest)
#include "tst_clipboardrecords.moc"
