/*
 * Checks the mask types through their shared Mask interface and their own setters: creation by
 * number or name, JSON, the binary clipboard form, signals, reset, inversion and the records made
 * for rendering. configuredMask() supplies the round trips with non-default settings, while
 * maskBody() and forgedVectorBody() supply bytes for the layout and refusal tests. The input paths
 * differ in strictness: several setters clamp, setProperties() and fromJson() keep out-of-range
 * numbers, and a binary body that does not fit leaves the mask as it was. Tests build their own
 * masks and share no state.
 */
#include "app/Constants.h"
#include "project/masks/AlphaMask.h"
#include "project/masks/AreaMask.h"
#include "project/masks/ColorMask.h"
#include "project/masks/EdgeMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/VectorMask.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>

#include <limits>
#include <memory>

using Project::Masks::Mask;

namespace {

// A mask of the type with every setting moved away from its default, so a round trip that drops
// or swaps a setting shows.
std::unique_ptr<Mask> configuredMask(int type)
{
    // The type has to be 0 to 6: create() gives null for an unknown number, and the result is used
    // at once. Settings are written by name, and setProperty() turns an undeclared name into a
    // dynamic property instead of failing, so the strings below must match the declared ones
    // exactly.
    std::unique_ptr<Mask> mask(Mask::create(type, nullptr));
    mask->setName(QStringLiteral("Custom name"));
    mask->setMode(Mask::Intersect);
    mask->setActive(false);
    mask->setSelected(true);
    mask->setExpanded(false);
    switch (Mask::Type(type)) {
    case Mask::Type::Alpha:
        mask->setProperty("inverted", true);
        break;
    case Mask::Type::Luminance:
        mask->setProperty("inverted", true);
        // Keep these clear of the starting values that renderRecords() shows for a luminance mask:
        // tone 0.5, range 10 and softness 100.
        mask->setProperty("tone", 0.75);
        mask->setProperty("range", 22.5);
        mask->setProperty("softness", 61.0);
        break;
    case Mask::Type::Edge:
        mask->setProperty("size", 12.5);
        mask->setProperty("inverted", true);
        break;
    case Mask::Type::Color:
        mask->setProperty("hue", 0.1);
        mask->setProperty("hueSpan", 0.3);
        mask->setProperty("minSaturation", 0.2);
        mask->setProperty("maxSaturation", 0.8);
        mask->setProperty("protectSkintones", 0.6);
        mask->setProperty("protectGreys", 0.7);
        mask->setProperty("protectBlackWhite", 0.05);
        mask->setProperty("softness", 0.9);
        mask->setProperty("inverted", true);
        break;
    case Mask::Type::Gradient:
        // A gradient gets no inverted value here, because its inversion swaps these two points and
        // leaves inverted() false, as the invert() test shows.
        mask->setProperty("startPoint", QPointF(0.1, 0.2));
        mask->setProperty("endPoint", QPointF(0.9, 0.7));
        break;
    case Mask::Type::Area:
        mask->setProperty("center", QPointF(0.3, 0.6));
        mask->setProperty("size", QSizeF(0.4, 0.15));
        // Rotation, curvature and softness stay under the limits their setters clamp to, 359, 1
        // and 10, so the mask holds exactly the numbers written here.
        mask->setProperty("rotation", 33.5);
        mask->setProperty("curvature", 0.45);
        mask->setProperty("softness", 2.5);
        mask->setProperty("opacity", 70.0);
        mask->setProperty("inverted", true);
        break;
    case Mask::Type::Vector: {
        // Four points of four different types, with handles that differ from point to point, so a
        // lost type or two swapped handles change the comparison.
        QList<ProjectVectorMaskPoint> points;
        points << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Straight, QPointF(0.1, 0.1), QPointF(), QPointF())
               << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, QPointF(0.8, 0.2), QPointF(12, -3), QPointF(-12, 3))
               << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Asymmetric, QPointF(0.7, 0.9), QPointF(5, 5), QPointF(-1, -8))
               << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Disconnected, QPointF(0.2, 0.75), QPointF(0, 4), QPointF(2, 0));
        mask->setProperty("points", QVariant::fromValue(points));
        mask->setProperty("closed", true);
        mask->setProperty("inverted", true);
        mask->setProperty("softness", 35.0);
        mask->setProperty("opacity", 55.0);
        break;
    }
    }
    return mask;
}

// Gives the settings alone, a count followed by name and value pairs. The type is not in it, so
// whoever reads the bytes must already hold a mask of the right type.
QByteArray maskBody(const Mask &mask)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << mask;
    return bytes;
}

// A vector mask body whose point list is written by hand, to forge counts and type codes.
QByteArray forgedVectorBody(quint32 declared, qint32 pointType, int written)
{
    // Not used by name afterwards, but its construction has to come before the point list is
    // streamed as a variant.
    const Project::Masks::VectorMask registersPointTypes;
    // A streamed QVariant is a type header followed by the value. Writing an empty list and
    // cutting its count off leaves a genuine header, so the reader accepts the variant's type and
    // gets as far as the forged count and points.
    QByteArray variantHeader;
    {
        QDataStream out(&variantHeader, QIODevice::WriteOnly);
        out << QVariant::fromValue(QList<ProjectVectorMaskPoint>());
    }
    variantHeader.chop(4); // the empty list's count
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The valid inverted pair comes first, so a reader that applied pairs as it met them would
    // already have changed the mask when it reached the bad points.
    out << qint32(2) << QStringLiteral("inverted") << QVariant(true) << QStringLiteral("points");
    out.writeRawData(variantHeader.constData(), variantHeader.size());
    // The declared count and the number of points written are independent: 5 declared with 2
    // written makes the data end inside the list.
    out << declared;
    // Id, type, position and two handles must follow the order in which a point reads itself;
    // forgedBodyIsReadable() fails if the two drift apart.
    for (int i = 0; i < written; ++i)
        out << QUuid::createUuid() << pointType << QPointF(0.5, 0.5) << QPointF() << QPointF();
    return bytes;
}

// Fills both the column and the rows, so a _data slot needs nothing besides this call. The loop
// bound has to grow with the list of types, or a new type is left out of the round trips.
void addEveryMaskType()
{
    QTest::addColumn<int>("type");
    for (int type = 0; type <= 6; ++type)
        QTest::newRow(qPrintable(Mask::typeName(type))) << type;
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. The slots do not depend on the order they run in.
class TestMasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The type names are what toJson() and the clipboard data carry, so changing one changes how
    // stored data is read back. In these rows the default name is the type name followed by
    // "Mask".
    void typeTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("defaultName");
        QTest::newRow("color") << 0 << "Image Color Selection" << "Image Color Selection Mask";
        QTest::newRow("edge") << 1 << "Edge" << "Edge Mask";
        QTest::newRow("gradient") << 2 << "Gradient" << "Gradient Mask";
        QTest::newRow("luminance") << 3 << "Image Luminance" << "Image Luminance Mask";
        QTest::newRow("vector") << 4 << "Vector" << "Vector Mask";
        QTest::newRow("area") << 5 << "Area" << "Area Mask";
        QTest::newRow("alpha") << 6 << "Image Alpha" << "Image Alpha Mask";
    }
    void typeTable()
    {
        QFETCH(int, type);
        QFETCH(QString, typeName);
        QFETCH(QString, defaultName);
        QCOMPARE(Mask::typeName(type), typeName);
        QCOMPARE(Mask::typeFromName(typeName), type);
        // Deletes the mask when the test function ends, also when a check returns early, so the
        // plain pointer below needs no cleanup.
        QObject owner;
        Mask *mask = Mask::createByTypeName(typeName, &owner);
        QCOMPARE(mask->parent(), &owner);
        QCOMPARE(mask->type(), type);
        QCOMPARE(mask->name(), defaultName);
        QVERIFY(!mask->id().isNull());
        QVERIFY(mask->active());
        QVERIFY(mask->expanded());
        QVERIFY(!mask->selected());
        QCOMPARE(mask->mode(), Mask::Union);
    }

    // Unknown names and unknown numbers are handled differently. By name there is a fallback, so
    // "Sparkle" still yields an area mask, and "Path" is accepted as another name for type 4. By
    // number create() returns null for 7, which its callers have to expect, although typeName()
    // answers "Area" for the same number.
    void unknownTypes()
    {
        QCOMPARE(Mask::typeFromName(QStringLiteral("Path")), 4);
        QCOMPARE(Mask::typeFromName(QStringLiteral("Sparkle")), 5);
        QCOMPARE(Mask::typeName(7), QStringLiteral("Area"));
        QCOMPARE(Mask::typeName(-1), QStringLiteral("Area"));
        QVERIFY(Mask::create(7, nullptr) == nullptr);
        std::unique_ptr<Mask> fallback(Mask::createByTypeName(QStringLiteral("Sparkle"), nullptr));
        QCOMPARE(fallback->type(), 5);
    }

    void jsonRoundTrip_data() { addEveryMaskType(); }
    void jsonRoundTrip()
    {
        QFETCH(int, type);
        const std::unique_ptr<Mask> original = configuredMask(type);
        const QJsonObject json = original->toJson();
        QCOMPARE(json.value(QStringLiteral("type")).toString(), Mask::typeName(type));
        QCOMPARE(json.value(QStringLiteral("mode")).toString(), QStringLiteral("Intersect"));

        std::unique_ptr<Mask> loaded(Mask::createByTypeName(json.value(QStringLiteral("type")).toString(), nullptr));
        // Attached before loading, to show that fromJson() reports one render change for the whole
        // object and not one for each setting it replaces.
        QSignalSpy render(loaded.get(), &Mask::renderChanged);
        loaded->fromJson(json);
        QCOMPARE(render.count(), 1);
        // JSON restores the identity of the mask, id and name included, whereas the clipboard form
        // leaves both alone.
        QCOMPARE(loaded->id(), original->id());
        QCOMPARE(loaded->name(), original->name());
        QCOMPARE(loaded->selected(), true);
        QCOMPARE(loaded->expanded(), false);
        QCOMPARE(loaded->properties(), original->properties());
        // Saving the loaded mask again must give the same object, which also catches a key that is
        // written but not read back.
        QCOMPARE(loaded->toJson(), json);
    }

    void clipboardRoundTrip_data() { addEveryMaskType(); }
    void clipboardRoundTrip()
    {
        QFETCH(int, type);
        const std::unique_ptr<Mask> original = configuredMask(type);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The type name goes first because the reader has to create the right kind of mask
            // before it can read the body into it.
            out << Mask::typeName(original->type()) << *original;
        }
        QDataStream in(bytes);
        QString typeName;
        in >> typeName;
        std::unique_ptr<Mask> pasted(Mask::createByTypeName(typeName, nullptr));
        // Taken before the body is read; afterwards there would be no telling whether the body had
        // replaced them.
        const QUuid freshId = pasted->id();
        const QString freshName = pasted->name();
        in >> *pasted;
        QCOMPARE(in.status(), QDataStream::Ok);
        // The body has to be used up exactly. In a list of several masks, leftover bytes would be
        // taken for the next type name.
        QVERIFY(in.atEnd());
        QCOMPARE(pasted->properties(), original->properties());
        QCOMPARE(pasted->selected(), original->selected());
        QCOMPARE(pasted->expanded(), original->expanded());
        // Name and id stay the pasted mask's own.
        QCOMPARE(pasted->id(), freshId);
        QCOMPARE(pasted->name(), freshName);
        // Equality of points ignores their ids, as vectorEditing() shows, so comparing the lists
        // would not notice that pasting had made new ones. One id is therefore compared by itself.
        if (type == int(Mask::Type::Vector)) {
            const auto *vector = static_cast<Project::Masks::VectorMask *>(pasted.get());
            const auto *source = static_cast<Project::Masks::VectorMask *>(original.get());
            QCOMPARE(vector->points(), source->points());
            QCOMPARE(vector->points().at(2).id, source->points().at(2).id);
        }
    }

    // The mask list's clipboard data: (type name, body) entries read until the data ends.
    void clipboardSequence()
    {
        // The vector mask, whose body length varies with its points, goes first: if too little or
        // too much of it were read, the color entry behind it would fail.
        const std::unique_ptr<Mask> vector = configuredMask(4);
        const std::unique_ptr<Mask> color = configuredMask(0);
        QMimeData data;
        {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            for (const Mask *mask : {vector.get(), color.get()})
                out << Mask::typeName(mask->type()) << *mask;
            data.setData(App::maskMimeType, bytes);
        }
        // The literal pins the value of the constant, so a change to App::maskMimeType fails here
        // and not just in use.
        QVERIFY(data.hasFormat(QStringLiteral("application/com.tallux.brelvo.mask")));
        QDataStream in(data.data(App::maskMimeType));
        // Shared pointers, because QList needs elements it can copy.
        QList<std::shared_ptr<Mask>> pasted;
        while (!in.atEnd()) {
            QString typeName;
            in >> typeName;
            std::shared_ptr<Mask> mask(Mask::createByTypeName(typeName, nullptr));
            in >> *mask;
            QCOMPARE(in.status(), QDataStream::Ok);
            pasted << mask;
        }
        QCOMPARE(pasted.size(), 2);
        QCOMPARE(pasted.at(0)->properties(), vector->properties());
        QCOMPARE(pasted.at(1)->properties(), color->properties());
    }

    void bodyCounts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("names");
        // The shared settings come first, followed by the type's own, and the test checks this
        // order as well as the names. An edge body thus holds 4 + 2 = 6 pairs and a color body 4 +
        // 9 = 13.
        const QStringList base = {"mode", "active", "selected", "expanded"};
        QTest::newRow("color") << 0 << (base + QStringList{"hue", "hueSpan", "minSaturation", "maxSaturation", "protectSkintones",
                                                           "protectGreys", "protectBlackWhite", "softness", "inverted"});
        QTest::newRow("edge") << 1 << (base + QStringList{"size", "inverted"});
        QTest::newRow("area") << 5 << (base + QStringList{"center", "size", "rotation", "curvature", "softness", "opacity", "inverted"});
        QTest::newRow("vector") << 4 << (base + QStringList{"points", "inverted", "closed", "softness", "opacity"});
    }
    void bodyCounts()
    {
        QFETCH(int, type);
        QFETCH(QStringList, names);
        std::unique_ptr<Mask> mask(Mask::create(type, nullptr));
        const QByteArray bytes = maskBody(*mask);
        QDataStream in(bytes);
        qint32 count = 0;
        in >> count;
        QCOMPARE(count, qint32(names.size()));
        for (const QString &expected : names) {
            QString name;
            QVariant value;
            in >> name >> value;
            QCOMPARE(name, expected);
            // The mode travels as its key text, not as a number, which is why the refusal rows
            // treat a mode of 2 as an error.
            if (name == QLatin1String("mode"))
                QCOMPARE(value, QVariant(QStringLiteral("Union")));
        }
        QVERIFY(in.atEnd());
    }

    // Pasted bodies are outside input: anything that does not fit is refused whole.
    void refusedBodies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("body");
        // Takes the count apart from the pairs, so that a row can announce more or fewer than it
        // writes.
        const auto build = [](qint32 count, const QList<QPair<QString, QVariant>> &pairs) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << count;
            for (const auto &pair : pairs)
                out << pair.first << pair.second;
            return bytes;
        };
        // Placed ahead of the faulty pair in many rows. A new mask is not inverted, so if this
        // pair were applied before the refusal, the comparison with the earlier properties would
        // show it.
        const QPair<QString, QVariant> inverted(QStringLiteral("inverted"), true);
        const QByteArray full = maskBody(*configuredMask(5));
        // Losing three bytes cuts into the last pair, after all the earlier settings could be read
        // without trouble.
        QTest::newRow("truncated") << 5 << full.left(full.size() - 3);
        QTest::newRow("empty") << 5 << QByteArray();
        QTest::newRow("count beyond the class") << 6 << build(6, {inverted});
        QTest::newRow("negative count") << 6 << build(-1, {});
        // objectName is a genuine QObject property, so it is not enough that the object has a
        // property of the given name; it must be one of the mask's settings.
        QTest::newRow("unknown property") << 6 << build(2, {inverted, {QStringLiteral("objectName"), QStringLiteral("x")}});
        // deleteLater is a QObject slot and no property. Passed on to setProperty(), it would be
        // stored as a dynamic property instead of being turned down.
        QTest::newRow("dynamic property") << 6 << build(1, {{QStringLiteral("deleteLater"), 1}});
        QTest::newRow("name is not pasted") << 6 << build(1, {{QStringLiteral("name"), QStringLiteral("Other")}});
        QTest::newRow("unknown mode key") << 6 << build(2, {inverted, {QStringLiteral("mode"), QStringLiteral("Xor")}});
        QTest::newRow("mode as number") << 6 << build(2, {inverted, {QStringLiteral("mode"), 2}});
        QTest::newRow("text for a number") << 3 << build(2, {inverted, {QStringLiteral("tone"), QStringLiteral("bright")}});
        // NaN is a proper double, so a check of the value's type alone lets it through. The
        // infinite point below makes the same case for a number inside a compound value.
        QTest::newRow("NaN") << 3 << build(2, {inverted, {QStringLiteral("tone"), std::numeric_limits<double>::quiet_NaN()}});
        QTest::newRow("infinite point") << 2 << build(1, {{QStringLiteral("startPoint"), QPointF(std::numeric_limits<double>::infinity(), 0)}});
        QTest::newRow("text for points") << 4 << build(1, {{QStringLiteral("points"), QStringLiteral("none")}});

        // Count and written points agree here, so the type code 7 is the sole reason for the
        // refusal.
        QTest::newRow("unknown point type") << 4 << forgedVectorBody(2, 7, 2);
        // Three points follow a count of two billion. Reserving memory by the declared count would
        // ask for far more than the data can fill, so the count has to be held against what is
        // there.
        QTest::newRow("absurd point count") << 4 << forgedVectorBody(2000000000u, 0, 3);
        QTest::newRow("points cut short") << 4 << forgedVectorBody(5, 0, 2);
    }
    // The counterpart to the refusal rows: with a matching count and a known type code, the same
    // builder gives a body that reads well. Without this test, a mistake in the forged layout
    // would make those rows pass for the wrong reason.
    void forgedBodyIsReadable()
    {
        Project::Masks::VectorMask mask;
        const QByteArray body = forgedVectorBody(2, 1, 2);
        QDataStream in(body);
        in >> mask;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(mask.points().size(), 2);
        QCOMPARE(mask.points().at(1).type, ProjectVectorMaskPoint::Mirrored);
        QVERIFY(mask.inverted());
    }

    void refusedBodies()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, body);
        std::unique_ptr<Mask> mask(Mask::create(type, nullptr));
        // The vector point list's stream form is known once a vector mask exists.
        std::unique_ptr<Mask> vector(Mask::create(4, nullptr));
        // Taken after creation and compared after the read, to show that a refusal leaves no
        // half-applied settings. The spy likewise expects no render change.
        const QVariantMap before = mask->properties();
        QSignalSpy render(mask.get(), &Mask::renderChanged);
        QDataStream in(body);
        in >> *mask;
        QVERIFY(in.status() != QDataStream::Ok);
        QCOMPARE(mask->properties(), before);
        QCOMPARE(render.count(), 0);
    }

    // Files are read leniently, unlike pasted bodies: the mask is loaded whatever the values are.
    // A missing or mistyped number reads as 0 and not as the type's starting value, a missing
    // opacity reads as 100, and a missing active flag as false, although a newly created mask is
    // active. Each row lists just the properties it wants checked.
    void jsonBadInput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("Path is a vector mask") << QByteArray(R"({"type":"Path","closed":true})") << 4
                                               << QVariantMap{{"closed", true}, {"softness", 0.0}, {"opacity", 100.0}};
        QTest::newRow("unknown type is an area") << QByteArray(R"({"type":"Sparkle"})") << 5
                                                 << QVariantMap{{"active", false}, {"opacity", 100.0}, {"softness", 0.0}};
        QTest::newRow("empty mode is Union") << QByteArray(R"({"type":"Image Alpha","mode":"","active":true})") << 6
                                             << QVariantMap{{"active", true}, {"mode", QVariant::fromValue(Mask::Union)}};
        QTest::newRow("unknown mode is Union") << QByteArray(R"({"type":"Image Alpha","mode":"Xor"})") << 6
                                               << QVariantMap{{"mode", QVariant::fromValue(Mask::Union)}};
        // Text is not converted, so "0.7" gives 0 and not 0.7; null and an array end the same way.
        QTest::newRow("mistyped numbers read 0") << QByteArray(R"({"type":"Image Luminance","tone":"0.7","range":null,"softness":[1]})") << 3
                                                 << QVariantMap{{"tone", 0.0}, {"range", 0.0}, {"softness", 0.0}};
        // The setters would stop rotation at 359 and curvature at 1, but loading keeps 720 and 3.
        QTest::newRow("no clamping from files") << QByteArray(R"({"type":"Area","rotation":720,"curvature":3,"opacity":250})") << 5
                                                << QVariantMap{{"rotation", 720.0}, {"curvature", 3.0}, {"opacity", 250.0}};
        // Center has to be an object, so the array [1,2] gives (0, 0) and not (1, 2).
        QTest::newRow("mistyped size object") << QByteArray(R"({"type":"Area","size":"big","center":[1,2]})") << 5
                                              << QVariantMap{{"size", QSizeF(0, 0)}, {"center", QPointF(0, 0)}};
        QTest::newRow("missing gradient points") << QByteArray(R"({"type":"Gradient"})") << 2
                                                 << QVariantMap{{"startPoint", QPointF(0, 0)}, {"endPoint", QPointF(0, 0)}};
        QTest::newRow("edge without size") << QByteArray(R"({"type":"Edge","inverted":true})") << 1
                                           << QVariantMap{{"size", 0.0}, {"inverted", true}};
    }
    void jsonBadInput()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, type);
        QFETCH(QVariantMap, expected);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        std::unique_ptr<Mask> mask(Mask::createByTypeName(object.value(QStringLiteral("type")).toString(), nullptr));
        mask->fromJson(object);
        QCOMPARE(mask->type(), type);
        // None of the rows has an id, and loading replaces the id made at creation with a null one
        // instead of keeping it.
        QVERIFY(mask->id().isNull());
        const QVariantMap properties = mask->properties();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(properties.value(it.key()), it.value());
    }

    void vectorPointsFromFileAreBounded()
    {
        QJsonArray points;
        // Five more than the limit of 10000 that vectorPointLimit() pins. The surplus is dropped
        // and the rest of the list is kept, so an overlong list does not make loading fail.
        for (int i = 0; i < 10005; ++i)
            points.append(QJsonObject{{"type", "Straight"}, {"x", 0.5}, {"y", 0.5}});
        Project::Masks::VectorMask mask;
        mask.fromJson(QJsonObject{{"type", "Vector"}, {"points", points}});
        QCOMPARE(mask.points().size(), Project::Masks::VectorMask::maximumPointCount);
    }

    void baseSignals()
    {
        Project::Masks::AlphaMask mask;
        QSignalSpy state(&mask, &Mask::stateChanged);
        QSignalSpy render(&mask, &Mask::renderChanged);
        QSignalSpy active(&mask, &Mask::activeToggled);
        QSignalSpy selected(&mask, &Mask::selectedChanged);
        // The four numbers in the expected lists stand for stateChanged, renderChanged,
        // activeToggled and selectedChanged, in this order. clear() has to run between steps, or
        // the counts would add up.
        const auto counts = [&] { return QList<int>{state.count(), render.count(), active.count(), selected.count()}; };
        const auto clear = [&] { state.clear(); render.clear(); active.clear(); selected.clear(); };

        // Selection has a signal of its own and touches neither state nor rendering, so selecting
        // a mask causes no redraw.
        mask.setSelected(true);
        QCOMPARE(counts(), (QList<int>{0, 0, 0, 1}));
        QCOMPARE(selected.at(0).at(0).toBool(), true);
        clear();
        mask.setExpanded(false);
        QCOMPARE(counts(), (QList<int>{1, 0, 0, 0}));
        clear();
        // Switching a mask off changes both its state and the picture, and is also reported by a
        // signal that carries the new value: three signals from one call.
        mask.setActive(false);
        QCOMPARE(counts(), (QList<int>{1, 1, 1, 0}));
        QCOMPARE(active.at(0).at(0).toBool(), false);
        clear();
        mask.setMode(Mask::Subtract);
        QCOMPARE(counts(), (QList<int>{1, 1, 0, 0}));
        clear();
        mask.setName(QStringLiteral("Edges"));
        QCOMPARE(counts(), (QList<int>{1, 0, 0, 0}));
        clear();
        // The values already held change nothing.
        mask.setSelected(true);
        mask.setExpanded(false);
        mask.setActive(false);
        mask.setMode(Mask::Subtract);
        mask.setName(QStringLiteral("Edges"));
        // False is what a new mask starts with, so this too is a value already held.
        mask.setInverted(false);
        QCOMPARE(counts(), (QList<int>{0, 0, 0, 0}));
        // Inversion belongs to the rendered result and not to the shared state, so renderChanged
        // comes alone, as for the settings in typeSetterSignals().
        mask.setInverted(true);
        QCOMPARE(counts(), (QList<int>{0, 1, 0, 0}));
        QCOMPARE(mask.readablePropertyName(QStringLiteral("mode")), QStringLiteral("combination mode"));
        QCOMPARE(mask.readablePropertyName(QStringLiteral("active")), QStringLiteral("active"));
    }

    void typeSetterSignals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("hue") << 0 << "hue" << QVariant(0.25) << QVariant(0.25);
        // NaN is unequal to itself, so setting it counts as a change and the stored result cannot
        // be compared. The empty variant in the last column tells the test to skip that part.
        QTest::newRow("hue NaN always differs") << 0 << "hue" << QVariant(qQNaN()) << QVariant();
        QTest::newRow("tone") << 3 << "tone" << QVariant(0.9) << QVariant(0.9);
        QTest::newRow("edge size") << 1 << "size" << QVariant(3.0) << QVariant(3.0);
        QTest::newRow("start point") << 2 << "startPoint" << QVariant(QPointF(0.2, 0.2)) << QVariant(QPointF(0.2, 0.2));
        // Rotation is clamped and not wrapped: 400 becomes 359, not 40.
        QTest::newRow("area rotation above") << 5 << "rotation" << QVariant(400.0) << QVariant(359.0);
        QTest::newRow("area curvature above") << 5 << "curvature" << QVariant(2.0) << QVariant(1.0);
        QTest::newRow("area softness above") << 5 << "softness" << QVariant(12.0) << QVariant(10.0);
        // NaN gives 0 here, so area softness stays within its range, whereas the hue setter takes
        // NaN as a change.
        QTest::newRow("area softness NaN") << 5 << "softness" << QVariant(qQNaN()) << QVariant(0.0);
        QTest::newRow("area size") << 5 << "size" << QVariant(QSizeF(0.5, 0.1)) << QVariant(QSizeF(0.5, 0.1));
        QTest::newRow("area opacity unclamped") << 5 << "opacity" << QVariant(150.0) << QVariant(150.0);
        QTest::newRow("vector softness above") << 4 << "softness" << QVariant(150.0) << QVariant(100.0);
        QTest::newRow("vector softness negative") << 4 << "softness" << QVariant(-3.0) << QVariant(0.0);
    }
    void typeSetterSignals()
    {
        QFETCH(int, type);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        std::unique_ptr<Mask> mask(Mask::create(type, nullptr));
        QSignalSpy state(mask.get(), &Mask::stateChanged);
        QSignalSpy render(mask.get(), &Mask::renderChanged);
        // True means the property is declared and took the value, so a misspelled row fails here
        // instead of creating a dynamic property.
        QVERIFY(mask->setProperty(qPrintable(property), value));
        QCOMPARE(state.count(), 0);
        QCOMPARE(render.count(), 1);
        if (stored.isValid()) {
            QCOMPARE(mask->property(qPrintable(property)), stored);
            // Writing back the value already held must stay silent. For a clamped row this sets
            // 359 after 400, and the count remains 1.
            mask->setProperty(qPrintable(property), stored);
            QCOMPARE(render.count(), 1);
        }
    }

    void areaSmallMovesAreNoChange()
    {
        Project::Masks::AreaMask mask;
        QSignalSpy render(&mask, &Mask::renderChanged);
        mask.setCenter(QPointF(0.5 + 1e-13, 0.5));
        // -10 is clamped to 0, which the mask already holds. That no signal comes shows the
        // comparison is made after clamping and not on the raw argument.
        mask.setRotation(-10.0);
        QCOMPARE(render.count(), 0);
        QCOMPARE(mask.rotation(), 0.0);
        // Setting the width keeps the height, so the starting size of 0.25 by 0.25 becomes 0.5 by
        // 0.25.
        mask.setWidth(0.5);
        QCOMPARE(mask.size(), QSizeF(0.5, 0.25));
        QCOMPARE(render.count(), 1);
    }

    void setPropertiesStoresUnclamped()
    {
        Project::Masks::AreaMask area;
        QSignalSpy state(&area, &Mask::stateChanged);
        QSignalSpy render(&area, &Mask::renderChanged);
        QSignalSpy active(&area, &Mask::activeToggled);
        // The whole map is applied as one change: four settings differ, yet each of the three
        // signals comes once. Softness is not in the map and keeps its 0.2.
        area.setProperties({{"rotation", 720.0}, {"curvature", 0.5}, {"active", false}, {"mode", 1}});
        QCOMPARE(area.rotation(), 720.0);
        QCOMPARE(area.curvature(), 0.5);
        QCOMPARE(area.softness(), 0.2);
        QCOMPARE(area.mode(), Mask::Subtract);
        QCOMPARE(state.count(), 1);
        QCOMPARE(render.count(), 1);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toBool(), false);

        area.setProperties({{"mode", QStringLiteral("Intersect")}});
        QCOMPARE(area.mode(), Mask::Intersect);
        // Starts from Intersect, so that the fallback to Union shows as a change and cannot be
        // mistaken for a mode left alone.
        area.setProperties({{"mode", QStringLiteral("nonsense")}});
        QCOMPARE(area.mode(), Mask::Union);
        area.setProperties({{"mode", 7}});
        QCOMPARE(area.mode(), Mask::Union);

        Project::Masks::VectorMask vector;
        vector.setProperties({{"softness", 150.0}});
        QCOMPARE(vector.softness(), 150.0);
    }

    void propertiesRestoreAfterReset_data() { addEveryMaskType(); }
    void propertiesRestoreAfterReset()
    {
        QFETCH(int, type);
        const std::unique_ptr<Mask> mask = configuredMask(type);
        // This map holds enough to bring back all that reset() changes. The name is checked
        // separately, as reset() leaves it alone.
        const QVariantMap before = mask->properties();
        mask->reset();
        QVERIFY(mask->active());
        QCOMPARE(mask->mode(), Mask::Union);
        QCOMPARE(mask->name(), QStringLiteral("Custom name"));
        mask->setProperties(before);
        QCOMPARE(mask->properties(), before);
    }

    void resetSignalsAndKeptFields()
    {
        Project::Masks::ColorMask mask;
        const QUuid id = mask.id();
        mask.setActive(false);
        mask.setMode(Mask::Subtract);
        mask.setProtectGreys(0.7);
        mask.setHue(0.9);
        QSignalSpy state(&mask, &Mask::stateChanged);
        QSignalSpy render(&mask, &Mask::renderChanged);
        QSignalSpy active(&mask, &Mask::activeToggled);
        // A reset mask is not the same as a new one: the saturation band goes to 0.1 to 0.9, while
        // renderRecords() shows a new mask starting at 0.5 to 1.0. The spies come after the
        // setters above, so the counts belong to this call.
        mask.reset();
        QCOMPARE(state.count(), 1);
        QCOMPARE(render.count(), 1);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toBool(), true);
        QVERIFY(mask.active());
        QCOMPARE(mask.mode(), Mask::Union);
        QCOMPARE(mask.id(), id);
        QCOMPARE(mask.hue(), 0.4);
        // Reset widens the saturation band and keeps the protections.
        QCOMPARE(mask.minSaturation(), 0.1);
        QCOMPARE(mask.maxSaturation(), 0.9);
        QCOMPARE(mask.protectGreys(), 0.7);
        QCOMPARE(mask.readablePropertyName(QStringLiteral("hueSpan")), QStringLiteral("hue span"));
    }

    void invert()
    {
        Project::Masks::GradientMask gradient;
        QSignalSpy render(&gradient, &Mask::renderChanged);
        // A new gradient runs from (0.5, 0) to (0.5, 1). Inverting swaps the ends and leaves the
        // flag false, so a second call restores the first state.
        gradient.invert();
        QCOMPARE(gradient.startPoint(), QPointF(0.5, 1.0));
        QCOMPARE(gradient.endPoint(), QPointF(0.5, 0.0));
        QVERIFY(!gradient.inverted());
        gradient.invert();
        QCOMPARE(gradient.startPoint(), QPointF(0.5, 0.0));
        QCOMPARE(render.count(), 2);

        // Type 2 is left out because a gradient does not use the flag these checks read.
        for (int type : {0, 1, 3, 4, 5, 6}) {
            std::unique_ptr<Mask> mask(Mask::create(type, nullptr));
            mask->invert();
            QVERIFY(mask->inverted());
            mask->invert();
            QVERIFY(!mask->inverted());
        }
    }

    // Expected values worked out by hand from the render arithmetic.
    void renderRecords()
    {
        Project::Masks::AreaMask area;
        MaskRenderInfo info = area.renderInfo(1000, 500);
        // The type in a render record is numbered differently from Mask::Type: an area is 5 there
        // and 0 here, an edge 1 there and 3 here. Alpha happens to be 6 in both, so the numbers
        // must not be exchanged.
        QCOMPARE(info.type, 0);
        QCOMPARE(info.area.center[0], 0.0f);
        QCOMPARE(info.area.center[1], 0.0f);
        QCOMPARE(info.area.size[0], 250.0f);
        QCOMPARE(info.area.size[1], 125.0f);
        QCOMPARE(info.area.softness, 0.2f);
        QCOMPARE(info.area.opacity, 100.0f);
        // The center is counted from the middle of the canvas, in half units, with y pointing up:
        // (1.0 - 0.5) * 2 * 1000 = 1000 and (0.5 - 0.0) * 2 * 500 = 500. The middle itself gave
        // (0, 0) above, while the size is simply the fraction times the canvas side.
        area.setCenter(QPointF(1.0, 0.0));
        area.setRotation(30.0);
        info = area.renderInfo(1000, 500);
        QCOMPARE(info.area.center[0], 1000.0f);
        QCOMPARE(info.area.center[1], 500.0f);
        QCOMPARE(info.area.rotation, 30.0f);
        // The mask has an id of its own, but renderInfo() does not put it into the record.
        QVERIFY(info.id.isNull());
        QCOMPARE(info.mode, 0);

        Project::Masks::EdgeMask edge;
        // The edge size is handed on as a fraction of 100, so 25 becomes 0.25.
        edge.setSize(25.0);
        edge.setInverted(true);
        info = edge.renderInfo(10, 10);
        QCOMPARE(info.type, 3);
        QCOMPARE(info.edge.factor1, 1.0f);
        QCOMPARE(info.edge.size, 0.25f);
        QCOMPARE(info.edge.factor2, 1.0f);
        QVERIFY(info.edge.inverted);

        Project::Masks::GradientMask gradient;
        // The swapped points carry the whole inversion. If the record set its flag as well, the
        // gradient would be inverted twice.
        gradient.invert();
        info = gradient.renderInfo(640, 480);
        QCOMPARE(info.type, 1);
        QCOMPARE(info.gradient.start[1], 1.0f);
        QCOMPARE(info.gradient.end[1], 0.0f);
        QVERIFY(!info.gradient.inverted);

        Project::Masks::ColorMask color;
        info = color.renderInfo(1, 1);
        QCOMPARE(info.type, 2);
        const float expected[] = {0.4f, 0.16f, 0.5f, 1.0f, 0.0f, 0.1f, 0.1f, 0.3f};
        const float actual[] = {info.color.hue, info.color.hueSpan, info.color.minSaturation, info.color.maxSaturation,
                                info.color.protectSkintones, info.color.protectGreys, info.color.protectBlackWhite, info.color.softness};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(actual[i], expected[i]);

        Project::Masks::LuminanceMask luminance;
        info = luminance.renderInfo(1, 1);
        QCOMPARE(info.type, 4);
        QCOMPARE(info.luminance.tone, 0.5f);
        QCOMPARE(info.luminance.range, 10.0f);
        QCOMPARE(info.luminance.softness, 100.0f);

        Project::Masks::AlphaMask alpha;
        alpha.invert();
        info = alpha.renderInfo(1, 1);
        QCOMPARE(info.type, 6);
        QVERIFY(info.alpha.inverted);
    }

    void vectorPaths()
    {
        using Point = ProjectVectorMaskPoint;
        Project::Masks::VectorMask mask;
        // The outline runs back to the first point although the mask has not been closed.
        // Positions are fractions multiplied by the size given, so x = 1 lands at 100.
        mask.setPoints({Point(Point::Straight, QPointF(0, 0), QPointF(), QPointF()),
                        Point(Point::Straight, QPointF(1, 0), QPointF(), QPointF())});
        QPainterPath expected;
        expected.moveTo(0, 0);
        expected.lineTo(100, 0);
        expected.lineTo(0, 0);
        QCOMPARE(mask.path(100, 50), expected);

        mask.setPoints({Point(Point::Straight, QPointF(0, 0), QPointF(), QPointF()),
                        Point(Point::Straight, QPointF(1, 0), QPointF(), QPointF()),
                        Point(Point::Mirrored, QPointF(1, 1), QPointF(10, 0), QPointF(-10, 0))});
        expected = QPainterPath();
        expected.moveTo(0, 0);
        expected.lineTo(100, 0);
        // A segment is a line when both ends are straight and a curve otherwise. Handles are
        // offsets in the units of the target size: the point at (100, 100) is entered through
        // controlPoint2, 100 - 10 = 90, and left through controlPoint1, 100 + 10 = 110. A straight
        // end uses its own position as the handle.
        expected.cubicTo(QPointF(100, 0), QPointF(90, 100), QPointF(100, 100));
        expected.cubicTo(QPointF(110, 100), QPointF(0, 0), QPointF(0, 0));
        QCOMPARE(mask.path(100, 100), expected);
        // Another size rebuilds rather than reusing the cached outline.
        QCOMPARE(mask.path(200, 200).elementAt(1).x, 200.0);

        mask.setClosed(true);
        // The path is built for whole sizes, so 100.7 by 100.2 gives the same outline as 100 by
        // 100, while the record keeps the width of 100.7.
        MaskRenderInfo info = mask.renderInfo(100.7f, 100.2f);
        QCOMPARE(info.type, 5);
        QVERIFY(info.vector.drawable);
        QCOMPARE(info.vector.path, expected);
        QCOMPARE(info.vector.width, 100.7f);
        // Left is the smallest x, top the largest y.
        QCOMPARE(info.vector.bounds, QRectF(0, 1, 1, 1));
        // Turning rendering off outweighs being closed: the points are still there, but the record
        // is not drawable and its bounds are null.
        mask.setRenderingEnabled(false);
        info = mask.renderInfo(100, 100);
        QVERIFY(!info.vector.drawable);
        QVERIFY(info.vector.bounds.isNull());

        // Drawable does not promise an outline. A closed mask with one point, or with none as
        // below, is drawable with nothing to trace, so code that uses the record has to cope with
        // an empty path or null bounds.
        Project::Masks::VectorMask single;
        single.setPoints({Point(Point::Straight, QPointF(0.5, 0.5), QPointF(), QPointF())});
        single.setClosed(true);
        info = single.renderInfo(100, 100);
        QVERIFY(info.vector.drawable);
        QVERIFY(info.vector.path.isEmpty());

        Project::Masks::VectorMask empty;
        empty.setClosed(true);
        info = empty.renderInfo(100, 100);
        QVERIFY(info.vector.drawable);
        QVERIFY(info.vector.bounds.isNull());
    }

    void vectorEditing()
    {
        using Point = ProjectVectorMaskPoint;
        Project::Masks::VectorMask mask;
        QCOMPARE(mask.editMode(), 1);
        mask.setClosed(true);
        QCOMPARE(mask.editMode(), 0);
        // Reset opens the outline but leaves the edit mode at 0, so the mode cannot be worked out
        // from closed() alone. Loading an open mask from JSON does set it to 1.
        mask.reset();
        QCOMPARE(mask.editMode(), 0);
        QVERIFY(!mask.closed());
        mask.fromJson(QJsonObject{{"type", "Vector"}, {"closed", false}});
        QCOMPARE(mask.editMode(), 1);

        Point middle(Point::Straight, QPointF(0.5, 0.5), QPointF(), QPointF());
        middle.selected = true;
        mask.setPoints({Point(Point::Straight, QPointF(0, 0.5), QPointF(), QPointF()), middle,
                        Point(Point::Straight, QPointF(1, 0.5), QPointF(), QPointF())});
        // Returns a changed copy in which just the selected point is converted; the mask keeps its
        // own list, as the last check of this group shows. At this size the neighbours sit 50 to
        // either side, and the new handles reach half of that, 25 each way.
        const QList<Point> converted = mask.pointsWithSelectedType(100, 100, Point::Mirrored);
        QCOMPARE(converted.at(1).type, Point::Mirrored);
        QCOMPARE(converted.at(1).controlPoint2, QPointF(-25, 0));
        QCOMPARE(converted.at(1).controlPoint1, QPointF(25, 0));
        QCOMPARE(converted.at(0), mask.points().at(0));
        QCOMPARE(mask.points().at(1).type, Point::Straight);

        // Selecting points is reported by its own signal with the list of ids, also when that list
        // is empty, and does not ask for a redraw.
        QSignalSpy selection(&mask, &Project::Masks::VectorMask::selectionChanged);
        QSignalSpy render(&mask, &Mask::renderChanged);
        mask.setSelection({mask.points().at(0).id});
        QCOMPARE(mask.selectedPoints().size(), 1);
        mask.setSelection({});
        QCOMPARE(selection.count(), 2);
        QVERIFY(selection.at(1).at(0).value<QList<QUuid>>().isEmpty());
        QCOMPARE(render.count(), 0);
        QVERIFY(mask.selectedPoints().isEmpty());

        const QPair<QPointF, QPointF> handles =
            Project::Masks::VectorMask::controlPointsFor(QPointF(10, 10), QPointF(0, 0), QPointF(20, 10));
        // Here the results are positions, not offsets. The first lies halfway from (10, 10) to
        // (20, 10), and the second is its mirror image through the point, (5, 10), and not the
        // halfway point to (0, 0), which would be (5, 5).
        QCOMPARE(handles.first, QPointF(15, 10));
        QCOMPARE(handles.second, QPointF(5, 10));

        Point a(Point::Mirrored, QPointF(0.2, 0.2), QPointF(1, 1), QPointF(-1, -1));
        Point b = a;
        // The copy took over the id as well, so it needs a new one to show that equality leaves
        // the id out. The selected flag does count.
        b.id = QUuid::createUuid();
        QVERIFY(a == b);
        b.selected = true;
        QVERIFY(a != b);

        // A map without points empties the list, whereas an area mask keeps the settings its map
        // leaves out. To keep the points, pass the full map from properties().
        mask.setProperties({{"closed", true}});
        QVERIFY(mask.points().isEmpty());
    }

    void vectorPointLimit()
    {
        QList<ProjectVectorMaskPoint> points;
        for (int i = 0; i < 10002; ++i)
            points.append(ProjectVectorMaskPoint());
        Project::Masks::VectorMask mask;
        mask.setPoints(points);
        // The plain number pins the limit that vectorPointsFromFileAreBounded() checks by name;
        // two of the 10002 points are dropped.
        QCOMPARE(mask.points().size(), 10000);
    }
};

// The class is defined in this source file, so its moc output has to be included after it, or the
// signal and slot tables would be missing at link time.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestMasks)
#include "tst_masks.moc"
