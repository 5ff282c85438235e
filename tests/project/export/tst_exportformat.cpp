/*
 * Checks the export settings of JPEG, PNG and TIFF against expectations written out by hand: the
 * save flags each choice yields, the clamping and change signals of the setters, and the JSON
 * form. Formats are made by type number, read from JSON or built directly; several tests then
 * apply settings by name through Qt's property system and compare saveFlags(), toJson() or
 * properties(). A slot ending in _data fills a table, and the slot it is named after runs once for
 * each row. Because enum values and flags stand here as plain numbers, renumbering one of them
 * breaks these rows.
 */
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Project::Export;

namespace {

// Format::createForType() hands over a raw pointer that the caller must delete, so it is wrapped
// at once. A number that is no kind gives an empty pointer, which kinds() relies on.
std::unique_ptr<Format> makeFormat(int type)
{
    return std::unique_ptr<Format>(Format::createForType(type));
}

// Text that does not parse gives an empty object and no error, so a typo in a row's JSON shows up
// only as a failed comparison later in the test.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test pairs kinds() with kinds_data() by name alone, so both must be renamed together or
// QFETCH finds no columns. The class has no data members; each run builds its own formats and
// nothing carries over between rows.
class ExportFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void saveFlags_data();
    void saveFlags();
    void quality_data();
    void quality();
    void setterSignals();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonRead_data();
    void jsonRead();
    void jpegNeverCarriesProfile();
};

void ExportFormatTest::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("freeImageFormat");
    QTest::addColumn<int>("flags");

    // The third column holds FreeImage's own format numbers: 2 is FIF_JPEG, 13 is FIF_PNG and 18
    // is FIF_TIFF. The flags are those of an untouched format, so 70 here is simply the default
    // JPEG quality.
    QTest::newRow("jpeg") << int(Format::Jpeg) << "jpg" << 2 << 70;
    QTest::newRow("png") << int(Format::Png) << "png" << 13 << 6;
    QTest::newRow("tiff") << int(Format::Tiff) << "tiff" << 18 << 0x4000;
}

void ExportFormatTest::kinds()
{
    QFETCH(int, type);
    QFETCH(QString, extension);
    QFETCH(int, freeImageFormat);
    QFETCH(int, flags);

    const auto format = makeFormat(type);
    QCOMPARE(int(format->type()), type);
    QCOMPARE(format->extension(), extension);
    QCOMPARE(format->freeImageFormat(), freeImageFormat);
    QCOMPARE(format->saveFlags(), flags);
    QCOMPARE(format->embeddedColorProfile(), ColorManagement::NONE);
    // One past the last kind and one below the first: both must give null and not fall back to
    // some kind, unlike createFromJson(), which falls back to PNG.
    QVERIFY(!makeFormat(3));
    QVERIFY(!makeFormat(-1));
}

void ExportFormatTest::saveFlags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<int>("flags");

    // The flags are a sum of bits: 0x40000 for saveForWeb, 0x2000 for progressive and 0x46, the
    // default quality of 70, give 0x42046.
    QTest::newRow("jpeg progressive web") << int(Format::Jpeg)
                                          << QVariantMap{{"progressive", true}, {"saveForWeb", true}} << 0x42046;
    QTest::newRow("jpeg q95") << int(Format::Jpeg) << QVariantMap{{"quality", 95}} << 95;
    // The setting is a position in the PNG set, not a flag: 0, 1, 2 and 3 become 0x100, 1, 6 and
    // 9. Passing the 0 straight through would not ask for an uncompressed file.
    QTest::newRow("png none") << int(Format::Png) << QVariantMap{{"compressionFormat", 0}} << 0x100;
    QTest::newRow("png minimum") << int(Format::Png) << QVariantMap{{"compressionFormat", 1}} << 1;
    QTest::newRow("png maximum") << int(Format::Png) << QVariantMap{{"compressionFormat", 3}} << 9;
    // A number outside the set is refused; the default compression stays.
    QTest::newRow("png outside") << int(Format::Png) << QVariantMap{{"compressionFormat", 7}} << 6;
    // TIFF numbers its compressions separately from PNG: 0 none, 1 Deflate, 2 Adobe, 3 LZW. The
    // refused -2 leaves LZW, hence 0x4000.
    QTest::newRow("tiff outside") << int(Format::Tiff) << QVariantMap{{"compressionFormat", -2}} << 0x4000;
    QTest::newRow("tiff none") << int(Format::Tiff) << QVariantMap{{"compressionFormat", 0}} << 0x800;
    QTest::newRow("tiff deflate") << int(Format::Tiff) << QVariantMap{{"compressionFormat", 1}} << 0x200;
    QTest::newRow("tiff adobe") << int(Format::Tiff) << QVariantMap{{"compressionFormat", 2}} << 0x400;
}

void ExportFormatTest::saveFlags()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, settings);
    QFETCH(int, flags);

    const auto format = makeFormat(type);
    // setProperty() returns false for a name the class does not declare, so a misspelt key fails
    // here. It still returns true when the setter refuses the number, as in the rows with 7 and
    // -2. The map yields its keys in sorted order, not in the order a row lists them.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QVERIFY(format->setProperty(it.key().toLatin1().constData(), it.value()));
    QCOMPARE(format->saveFlags(), flags);
}

void ExportFormatTest::quality_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("emissions");

    // Quality is held within 1 to 100, so 0 and -5 both become 1 and 101 becomes 100. Each differs
    // from the stored 70 and is reported once.
    QTest::newRow("zero") << 70 << 0 << 1 << 1;
    QTest::newRow("negative") << 70 << -5 << 1 << 1;
    QTest::newRow("101") << 70 << 101 << 100 << 1;
    QTest::newRow("same") << 70 << 70 << 70 << 0;
    // Differs from what is stored, so the setter runs and reports although the value stays.
    QTest::newRow("150 over 100") << 100 << 150 << 100 << 1;
}

void ExportFormatTest::quality()
{
    QFETCH(int, stored);
    QFETCH(int, requested);
    QFETCH(int, expected);
    QFETCH(int, emissions);

    FormatJPEG format;
    // The starting value is set before the spy is attached, so a signal from this call is not
    // counted. The row that starts at 100 depends on that order.
    format.setQuality(stored);
    QSignalSpy spy(&format, &Format::stateChanged);
    format.setQuality(requested);
    QCOMPARE(format.quality(), expected);
    QCOMPARE(spy.count(), emissions);
}

void ExportFormatTest::setterSignals()
{
    FormatPNG png;
    QSignalSpy pngSpy(&png, &Format::stateChanged);
    // These are the values a new PNG already has, so the setters must stay silent. Changing a
    // default in FormatPNG breaks the count of 0 below.
    png.setIncludeTransparency(true);
    png.setCompressionFormat(FormatPNG::Default);
    png.setEmbeddedColorProfile(ColorManagement::NONE);
    QCOMPARE(pngSpy.count(), 0);
    // Each of the three calls now changes a value and must report exactly once, which brings the
    // same spy from 0 to 3.
    png.setIncludeTransparency(false);
    png.setCompressionFormat(FormatPNG::Maximum);
    png.setEmbeddedColorProfile(ColorManagement::E_SRGB);
    QCOMPARE(pngSpy.count(), 3);
    QCOMPARE(png.embeddedColorProfile(), ColorManagement::E_SRGB);

    FormatTIFF tiff;
    QSignalSpy tiffSpy(&tiff, &Format::stateChanged);
    // LZW is what a new TIFF starts with, so this call changes nothing.
    tiff.setCompressionFormat(FormatTIFF::Lzw);
    QCOMPARE(tiffSpy.count(), 0);
    // Through the property system, as the export UI writes settings.
    QVERIFY(tiff.setProperty("compressionFormat", int(FormatTIFF::Deflate)));
    // The number has to reach the real setter: a value stored past it would leave the spy at 1 and
    // the getter at its old profile.
    QVERIFY(tiff.setProperty("embeddedColorProfile", int(ColorManagement::E_PROPHOTO)));
    QCOMPARE(tiffSpy.count(), 2);
    QCOMPARE(tiff.compressionFormat(), FormatTIFF::Deflate);
    QCOMPARE(tiff.embeddedColorProfile(), ColorManagement::E_PROPHOTO);
}

void ExportFormatTest::jsonRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("json");

    // The two raw strings join into one JSON text. They are compared as parsed objects, so the
    // order of keys and the spacing do not matter, but a missing or additional key does.
    QTest::newRow("jpeg default") << int(Format::Jpeg) << QVariantMap()
                                  << R"({"type":"Jpeg","embeddedColorProfile":"NONE","quality":70,)"
                                     R"("progressive":false,"saveForWeb":false})";
    QTest::newRow("jpeg set") << int(Format::Jpeg)
                              << QVariantMap{{"quality", 12}, {"progressive", true}, {"saveForWeb", true}}
                              << R"({"type":"Jpeg","embeddedColorProfile":"NONE","quality":12,)"
                                 R"("progressive":true,"saveForWeb":true})";
    QTest::newRow("png default") << int(Format::Png) << QVariantMap()
                                 << R"({"type":"Png","embeddedColorProfile":"NONE",)"
                                    R"("includeTransparency":true,"compressionFormat":"Default"})";
    // Settings go in as numbers and come out as names: compression 0 is written as "None" and
    // profile 1 as "E_SRGB". The names are what saved JSON depends on, so renaming an enumerator
    // changes the stored form.
    QTest::newRow("png set") << int(Format::Png)
                             << QVariantMap{{"includeTransparency", false},
                                            {"compressionFormat", 0},
                                            {"embeddedColorProfile", 1}}
                             << R"({"type":"Png","embeddedColorProfile":"E_SRGB",)"
                                R"("includeTransparency":false,"compressionFormat":"None"})";
    QTest::newRow("tiff default") << int(Format::Tiff) << QVariantMap()
                                  << R"({"type":"Tiff","embeddedColorProfile":"NONE","compressionFormat":"Lzw"})";
    // The same number means something else for each kind: compression 2 is "Adobe" here but
    // "Default" for a PNG. Profile 4 is "E_ADOBERGB".
    QTest::newRow("tiff set") << int(Format::Tiff)
                              << QVariantMap{{"compressionFormat", 2}, {"embeddedColorProfile", 4}}
                              << R"({"type":"Tiff","embeddedColorProfile":"E_ADOBERGB","compressionFormat":"Adobe"})";
}

void ExportFormatTest::jsonRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, settings);
    QFETCH(QString, json);

    const auto format = makeFormat(type);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QVERIFY(format->setProperty(it.key().toLatin1().constData(), it.value()));
    const QJsonObject written = format->toJson();
    QCOMPARE(written, parse(json.toUtf8().constData()));

    // The second format is built from the JSON alone, so a setting that toJson() omits or that
    // createFromJson() ignores shows as a difference below. The caller owns the result here too.
    const std::unique_ptr<Format> read(Format::createFromJson(written));
    // Attached once reading is over, the spy counts only what the calls below emit: asking for the
    // JSON, the properties or the flags must not report a change.
    QSignalSpy spy(read.get(), &Format::stateChanged);
    QCOMPARE(int(read->type()), type);
    QCOMPARE(read->toJson(), written);
    QCOMPARE(read->properties(), format->properties());
    QCOMPARE(read->saveFlags(), format->saveFlags());
    QCOMPARE(spy.count(), 0);
}

void ExportFormatTest::jsonRead_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<int>("flags");

    // The older key includeMetadata, when true, switches saveForWeb on even though the row's own
    // saveForWeb says false. The flags are therefore 80 with 0x40000 added.
    QTest::newRow("legacy includeMetadata wins")
        << R"({"type":"Jpeg","includeMetadata":true,"saveForWeb":false,"quality":80})" << int(Format::Jpeg)
        << QVariantMap{{"embeddedColorProfile", 0}, {"quality", 80}, {"progressive", false}, {"saveForWeb", true}}
        << (80 | 0x40000);
    // Missing and unknown settings take the kind's defaults, never a value outside their set.
    QTest::newRow("jpeg without quality")
        << R"({"type":"Jpeg"})" << int(Format::Jpeg)
        << QVariantMap{{"embeddedColorProfile", 0}, {"quality", 70}, {"progressive", false}, {"saveForWeb", false}}
        << 70;
    // A missing includeTransparency is read as false, although a PNG made by createForType()
    // starts with true. Compression falls back to 2, the default, and so to flag 6.
    QTest::newRow("png without compression")
        << R"({"type":"Png"})" << int(Format::Png)
        << QVariantMap{{"embeddedColorProfile", 0}, {"includeTransparency", false}, {"compressionFormat", 2}} << 6;
    QTest::newRow("unknown type is png")
        << R"({"type":"","compressionFormat":"Maximum","embeddedColorProfile":"E_PROPHOTO"})" << int(Format::Png)
        << QVariantMap{{"embeddedColorProfile", 5}, {"includeTransparency", false}, {"compressionFormat", 3}} << 9;
    // Without a type the object is read as a PNG, and "Lzw" is then looked up among PNG's names.
    // It is not one of them, so the default 2 stands; TIFF would have accepted it.
    QTest::newRow("no type is png")
        << R"({"compressionFormat":"Lzw"})" << int(Format::Png)
        << QVariantMap{{"embeddedColorProfile", 0}, {"includeTransparency", false}, {"compressionFormat", 2}} << 6;
    // Neither text is a known name, so each setting falls back separately: compression to 3, LZW,
    // and the profile to 0, none.
    QTest::newRow("tiff bad texts")
        << R"({"type":"Tiff","compressionFormat":"Zip","embeddedColorProfile":"Display P3"})" << int(Format::Tiff)
        << QVariantMap{{"embeddedColorProfile", 0}, {"compressionFormat", 3}} << 0x4000;
    // A JSON null is not a text and counts as no profile, while the valid compression "None"
    // beside it is still applied, giving 0 and flag 0x800.
    QTest::newRow("null profile keeps none")
        << R"({"type":"Tiff","compressionFormat":"None","embeddedColorProfile":null})" << int(Format::Tiff)
        << QVariantMap{{"embeddedColorProfile", 0}, {"compressionFormat", 0}} << 0x800;
}

void ExportFormatTest::jsonRead()
{
    QFETCH(QString, json);
    QFETCH(int, type);
    QFETCH(QVariantMap, properties);
    QFETCH(int, flags);

    const std::unique_ptr<Format> format(Format::createFromJson(parse(json.toUtf8().constData())));
    QCOMPARE(int(format->type()), type);
    QCOMPARE(format->properties(), properties);
    QCOMPARE(format->saveFlags(), flags);
}

void ExportFormatTest::jpegNeverCarriesProfile()
{
    FormatJPEG format;
    // The setter does store the choice, but the getter, the Qt property and the JSON all answer
    // NONE for a JPEG.
    format.setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
    QCOMPARE(format.embeddedColorProfile(), ColorManagement::NONE);
    QCOMPARE(format.property("embeddedColorProfile").toInt(), int(ColorManagement::NONE));
    QCOMPARE(format.toJson().value("embeddedColorProfile").toString(), QStringLiteral("NONE"));
    // properties() alone shows the stored 4, E_ADOBERGB. Code that needs the profile a file will
    // carry must ask embeddedColorProfile() instead, and since the JSON says NONE the stored
    // choice does not survive saving.
    QCOMPARE(format.properties().value("embeddedColorProfile").toInt(), 4);
}

// The test class is declared in a .cpp, so moc's output has to be included below, after the class
// is complete; without it the Q_OBJECT class does not link.
BRELVO_TEST_MAIN_WITH(QCoreApplication, ExportFormatTest)
#include "tst_exportformat.moc"
