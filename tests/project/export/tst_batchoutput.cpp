/*
 * Checks how a BatchOutput keeps, reports and transfers its settings. They travel in two forms: a
 * JSON object through toJson and fromJson, and a binary record through the QDataStream operators,
 * which serves copy and paste. Other tests count signals to tell real changes from calls that
 * change nothing. Both round trips share one table of functions that modify an output, while most
 * records of the refusal test are built by hand, so that each is wrong in one chosen place.
 */
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>

using namespace Project::Export;

namespace {

// Neither this nor paste() sets a stream version, so both use the default of the Qt in use, and
// the exact bytes in clipboardBytes rest on that default too.
QByteArray record(const BatchOutput &output)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << output;
    return bytes;
}

// Reads one record the way the output list pastes: into a fresh output, checking the status.
std::unique_ptr<BatchOutput> paste(const QByteArray &bytes, QDataStream::Status *status = nullptr)
{
    QDataStream stream(bytes);
    auto output = std::make_unique<BatchOutput>();
    stream >> *output;
    if (status)
        *status = stream.status();
    // Returned even when the read failed, so a caller must look at the status; clipboardRefused
    // uses this to see what a refused record leaves behind.
    return output;
}

// Yields what QDataStream writes for a QString: a four-byte length in bytes, then two bytes per
// character, high byte first. "name" gives 00000008 followed by eight bytes.
QByteArray utf16(const char *text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << QString::fromLatin1(text);
    return bytes;
}

// A record written field by field, to build damaged ones.
QByteArray handMade(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The callback writes the whole record, the leading entry count included; nothing is added
    // around it.
    write(stream);
    return bytes;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a function as test data.
Q_DECLARE_METATYPE(std::function<void(BatchOutput &)>)

class BatchOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void newOutputJson();
    void canvasSizeFollowsOnlyInMatchCanvas();
    void batchMode();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonFallbacks();
    void formatChangesReachOutput();
    void clipboardBytes();
    void clipboardRoundTrip_data();
    void clipboardRoundTrip();
    void clipboardSeveralRecords();
    void clipboardRefused_data();
    void clipboardRefused();
};

void BatchOutputTest::newOutputJson()
{
    BatchOutput output(800, 600);
    const QJsonObject json = output.toJson();
    QCOMPARE(json.value("name").toString(), QStringLiteral("Default"));
    QCOMPARE(json.value("filenamePattern").toString(), QStringLiteral("{sequence}"));
    QCOMPARE(json.value("sizeMode").toString(), QStringLiteral("MatchCanvas"));
    QCOMPARE(json.value("width").toInt(), 800);
    QCOMPARE(json.value("height").toInt(), 600);
    // Compared as a QJsonValue, because toBool() would also give false for a missing key.
    QCOMPARE(json.value("selected"), QJsonValue(false));
    QCOMPARE(json.value("expanded"), QJsonValue(true));
    QCOMPARE(json.value("format").toObject(), FormatJPEG().toJson());
    QCOMPARE(json.value("destination").toObject(), DestinationLocal().toJson());
    QVERIFY(!output.id().isNull());
    QVERIFY(output.id() != BatchOutput(800, 600).id());
    // The format and destination an output creates for itself are its QObject children and are
    // deleted with it.
    QCOMPARE(output.format()->parent(), &output);
    QCOMPARE(output.destination()->parent(), &output);
}

void BatchOutputTest::canvasSizeFollowsOnlyInMatchCanvas()
{
    BatchOutput letterbox(800, 600);
    letterbox.setSizeMode(BatchOutput::FitLetterbox);
    QSignalSpy letterboxSpy(&letterbox, &BatchOutput::stateChanged);
    // Only MatchCanvas follows the canvas. In another mode the call must neither change the size
    // nor emit a signal.
    letterbox.canvasSizeChanged(1000, 500);
    QCOMPARE(letterboxSpy.count(), 0);
    QCOMPARE(QSize(letterbox.width(), letterbox.height()), QSize(800, 600));

    BatchOutput match(800, 600);
    QSignalSpy matchSpy(&match, &BatchOutput::stateChanged);
    match.canvasSizeChanged(1000, 500);
    QCOMPARE(QSize(match.width(), match.height()), QSize(1000, 500));
    match.canvasSizeChanged(1000, 500);
    // The total over both calls, checked after the second, which repeats the same size.
    QCOMPARE(matchSpy.count(), 2);
}

void BatchOutputTest::batchMode()
{
    BatchOutput output(10, 10);
    output.setFilenamePattern(QStringLiteral("{sequence}-{content.name}"));
    QSignalSpy spy(&output, &BatchOutput::stateChanged);
    QSignalSpy modeSpy(&output, &BatchOutput::batchModeChanged);
    // Switching batch mode on replaces the pattern with plain {sequence}. That changes the state,
    // so stateChanged fires along with batchModeChanged.
    output.setBatchMode(true);
    QCOMPARE(output.filenamePattern(), QStringLiteral("{sequence}"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(modeSpy.count(), 1);
    output.setBatchMode(true);
    QCOMPARE(modeSpy.count(), 1);
    // The flag alone is no change of what a file holds.
    output.setBatchMode(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(modeSpy.count(), 2);
    // Switching it off does not bring back the earlier {sequence}-{content.name}.
    QCOMPARE(output.filenamePattern(), QStringLiteral("{sequence}"));
    output.setBatchMode(true);
    // The pattern is already {sequence}, so this second switch changes the flag alone and
    // stateChanged stays at 1.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(modeSpy.count(), 3);

    // Selection has its own signal; folding has none.
    QSignalSpy selectedSpy(&output, &BatchOutput::selectedChanged);
    output.setSelected(true);
    output.setSelected(true);
    output.setExpanded(false);
    // Two calls with the same value count as one change.
    QCOMPARE(selectedSpy.count(), 1);
    QCOMPARE(spy.count(), 1);
}

// Each row is a function applied to a new 640 by 480 output before it is written.
// clipboardRoundTrip uses the same rows, so a change here affects both tests.
void BatchOutputTest::jsonRoundTrip_data()
{
    QTest::addColumn<std::function<void(BatchOutput &)>>("change");

    // The wrapping in std::function is needed: Qt Test checks a value's type against its column,
    // and a bare lambda has a type of its own.
    QTest::newRow("defaults") << std::function<void(BatchOutput &)>([](BatchOutput &) {});
    QTest::newRow("png print letterbox") << std::function<void(BatchOutput &)>([](BatchOutput &output) {
        auto *png = new FormatPNG();
        png->setIncludeTransparency(false);
        png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
        output.setFormat(png);
        auto *print = new DestinationPrint();
        print->setPrinter(QStringLiteral("PDF"));
        print->setMargins(QMarginsF(1, 2, 3, 4));
        output.setDestination(print);
        output.setSizeMode(BatchOutput::FitLetterbox);
        output.setName(QStringLiteral("Web small"));
    });
    QTest::newRow("tiff local crop selected") << std::function<void(BatchOutput &)>([](BatchOutput &output) {
        auto *tiff = new FormatTIFF();
        tiff->setCompressionFormat(FormatTIFF::Adobe);
        output.setFormat(tiff);
        auto *local = new DestinationLocal();
        local->setDirectory(QStringLiteral("/srv/prints"));
        output.setDestination(local);
        output.setSizeMode(BatchOutput::FilledCrop);
        output.setFilenamePattern(QStringLiteral("{project}-{sequence}"));
        // The round trips compare with what the output reports afterwards, not with 99999 itself,
        // so a limit applied by the setter would not show here.
        output.setWidth(99999);
        output.setHeight(1);
        // The one row that is selected, and so the one in which the two forms differ: JSON drops
        // the selection, the clipboard keeps it.
        output.setSelected(true);
        output.setExpanded(false);
    });
}

void BatchOutputTest::jsonRoundTrip()
{
    QFETCH(std::function<void(BatchOutput &)>, change);

    BatchOutput output(640, 480);
    change(output);
    const QJsonObject json = output.toJson();

    BatchOutput read;
    QSignalSpy spy(&read, &BatchOutput::stateChanged);
    read.fromJson(json);
    // Loading is silent; signals start with the first change made afterwards.
    QCOMPARE(spy.count(), 0);
    // A loaded output starts unselected; everything else survives.
    QJsonObject expected = json;
    expected.insert("selected", false);
    QCOMPARE(read.toJson(), expected);
    // The id is not carried over, so an output and its loaded copy can be told apart.
    QVERIFY(read.id() != output.id());
    // Unlike the format created by the constructor with a size, a loaded one has no parent, so
    // deleting the output does not delete it as a child.
    QVERIFY(!read.format()->parent());
    QCOMPARE(read.batchMode(), false);

    // The loaded format and destination report through the output.
    read.destination()->setObjectName(QStringLiteral("ignored"));
    // The rows hold either a local or a print destination, hence the two branches. Both set a
    // value other than the row's own, so that there is a change to report.
    if (auto *local = qobject_cast<DestinationLocal *>(read.destination()))
        local->setDirectory(QStringLiteral("/elsewhere"));
    else
        static_cast<DestinationPrint *>(read.destination())->setPrinter(QStringLiteral("Other"));
    // One signal, from the setter; the new object name did not count.
    QCOMPARE(spy.count(), 1);
}

// Loads JSON with missing or unknown entries. The fallbacks are not the defaults of a new output:
// the format becomes PNG instead of JPEG, the destination print instead of local, and missing
// texts and sizes end up empty or 0.
void BatchOutputTest::jsonFallbacks()
{
    BatchOutput read;
    read.fromJson(QJsonDocument::fromJson(R"({"format":{"type":""},"destination":{},
        "sizeMode":"Stretch","expanded":false})").object());
    QCOMPARE(read.format()->type(), Format::Png);
    QCOMPARE(read.destination()->type(), Destination::Print);
    // An unknown mode is no mode of the set: the output matches the canvas.
    QCOMPARE(read.sizeMode(), BatchOutput::MatchCanvas);
    QCOMPARE(read.name(), QString());
    QCOMPARE(read.filenamePattern(), QString());
    QCOMPARE(QSize(read.width(), read.height()), QSize(0, 0));
    QCOMPARE(read.expanded(), false);

    // Matching the canvas, it follows the canvas.
    read.canvasSizeChanged(100, 100);
    QCOMPARE(QSize(read.width(), read.height()), QSize(100, 100));
}

void BatchOutputTest::formatChangesReachOutput()
{
    BatchOutput output(10, 10);
    // A QPointer turns null when its object is deleted, which is how the check further down can
    // tell that the replaced format is still alive.
    QPointer<Format> original = output.format();
    QSignalSpy spy(&output, &BatchOutput::stateChanged);
    static_cast<FormatJPEG *>(output.format())->setQuality(90);
    QCOMPARE(spy.count(), 1);

    QPointer<FormatPNG> replacement = new FormatPNG();
    output.setFormat(replacement);
    QCOMPARE(spy.count(), 2);
    output.setFormat(replacement);
    // Setting the format that is already in place is no change.
    QCOMPARE(spy.count(), 2);
    // 20 differs from the 90 set before, so the silence shows that the output no longer listens to
    // the replaced format, not that the value stayed the same.
    static_cast<FormatJPEG *>(original.data())->setQuality(20);
    QCOMPARE(spy.count(), 2);
    replacement->setIncludeTransparency(false);
    QCOMPARE(spy.count(), 3);

    // Replaced settings stay alive for undo; a null format is refused.
    QVERIFY(original);
    output.setFormat(nullptr);
    // The refused null leaves the current format in place, so format() can still be used without a
    // null check.
    QCOMPARE(output.format(), replacement.data());
}

void BatchOutputTest::clipboardBytes()
{
    BatchOutput output(800, 600);
    const QByteArray bytes = record(output);

    // A record opens with its number of entries, nine here: the settings that clipboardRoundTrip
    // compares. A setting added to or removed from the record changes this number.
    QByteArray expectedStart = QByteArray::fromHex("00000009");
    expectedStart += utf16("name");
    // The header of a QVariant holding a string: type id 10, a null flag of 0, then the text
    // length of 14 bytes, seven characters of two bytes each.
    expectedStart += QByteArray::fromHex("0000000a" "00" "0000000e");
    // The length is given because the text contains zero bytes, and the first of them would
    // otherwise end it.
    expectedStart += QByteArray("\0D\0e\0f\0a\0u\0l\0t", 14);
    QVERIFY2(bytes.startsWith(expectedStart), bytes.left(expectedStart.size()).toHex().constData());

    // The size mode goes as a bare number, without a QVariant header.
    const QByteArray sizeMode = utf16("sizeMode") + QByteArray::fromHex("00000000") + utf16("width");
    QVERIFY(bytes.contains(sizeMode));
}

void BatchOutputTest::clipboardRoundTrip_data()
{
    // Fills the table of the test that is running, so its rows appear under clipboardRoundTrip as
    // well.
    jsonRoundTrip_data();
}

void BatchOutputTest::clipboardRoundTrip()
{
    QFETCH(std::function<void(BatchOutput &)>, change);

    BatchOutput output(640, 480);
    change(output);

    QDataStream::Status status = QDataStream::Ok;
    const auto pasted = paste(record(output), &status);
    QCOMPARE(status, QDataStream::Ok);
    QCOMPARE(pasted->name(), output.name());
    QCOMPARE(pasted->filenamePattern(), output.filenamePattern());
    QCOMPARE(pasted->sizeMode(), output.sizeMode());
    QCOMPARE(QSize(pasted->width(), pasted->height()), QSize(output.width(), output.height()));
    // Compared with the output itself, as a paste keeps the selection that loading from JSON
    // clears.
    QCOMPARE(pasted->selected(), output.selected());
    QCOMPARE(pasted->expanded(), output.expanded());
    QCOMPARE(pasted->format()->properties(), output.format()->properties());
    QCOMPARE(pasted->format()->toJson(), output.format()->toJson());
    QCOMPARE(pasted->destination()->type(), output.destination()->type());
    if (output.destination()->type() == Destination::Local) {
        QCOMPARE(pasted->destination()->toJson(), output.destination()->toJson());
    } else {
        // Printer and page do not travel: the paste has a fresh print destination.
        QCOMPARE(pasted->destination()->toJson(), DestinationPrint().toJson());
    }
}

void BatchOutputTest::clipboardSeveralRecords()
{
    BatchOutput first(1, 2);
    first.setName(QStringLiteral("first"));
    BatchOutput second(3, 4);
    second.setName(QStringLiteral("second"));
    second.setFormat(new FormatTIFF());

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Records simply follow one another with no count in front, so each read must consume exactly
    // its own bytes for the next one to start in the right place.
    out << first << second;

    QDataStream in(bytes);
    QStringList names;
    while (!in.atEnd()) {
        // A new output for each record, so nothing from the first can show up in the second.
        BatchOutput pasted;
        in >> pasted;
        // Also ends the loop on a failed read, which might otherwise never reach the end of the
        // data.
        QCOMPARE(in.status(), QDataStream::Ok);
        names.append(pasted.name() + QLatin1Char(':') + pasted.format()->extension());
    }
    QCOMPARE(names, (QStringList{"first:jpg", "second:tiff"}));
}

void BatchOutputTest::clipboardRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = record(BatchOutput(5, 5));
    // Three bytes short, so the record breaks off inside its last entry after the earlier ones
    // have been read.
    QTest::newRow("truncated") << good.left(good.size() - 3);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("negative count") << handMade([](QDataStream &s) { s << qint32(-1); });
    // Promises a million entries and supplies none.
    QTest::newRow("too many entries") << handMade([](QDataStream &s) { s << qint32(1000000); });
    QTest::newRow("unknown property") << handMade([](QDataStream &s) {
        // A count of 1 and a complete entry, so the key alone is at fault: objectName is a real
        // QObject property, but not a setting of an output.
        s << qint32(1) << QStringLiteral("objectName") << QVariant(QStringLiteral("x"));
    });
    QTest::newRow("meta-object name") << handMade([](QDataStream &s) {
        s << qint32(1) << QStringLiteral("parent") << QVariant(0);
    });
    QTest::newRow("format code") << handMade([](QDataStream &s) {
        s << qint32(1) << QStringLiteral("format") << qint32(7) << QVariantMap();
    });
    QTest::newRow("format setting of another kind") << handMade([](QDataStream &s) {
        // quality is a JPEG setting, here offered to a TIFF format. The map itself is well formed,
        // so the names have to be checked against the chosen format.
        s << qint32(1) << QStringLiteral("format") << qint32(Format::Tiff)
          << QVariantMap{{"quality", 50}};
    });
    QTest::newRow("format setting count") << handMade([](QDataStream &s) {
        // A QVariantMap is streamed as a count followed by its pairs; -4 stands where that count
        // belongs.
        s << qint32(1) << QStringLiteral("format") << qint32(Format::Png) << qint32(-4);
    });
    QTest::newRow("destination code") << handMade([](QDataStream &s) {
        s << qint32(1) << QStringLiteral("destination") << qint32(2) << qint32(0);
    });
    QTest::newRow("print destination setting") << handMade([](QDataStream &s) {
        // The print destination takes no settings from a record, so even one well-formed printer
        // entry is refused.
        s << qint32(1) << QStringLiteral("destination") << qint32(Destination::Print) << qint32(1)
          << QStringLiteral("printer") << QVariant(QStringLiteral("Office"));
    });
    QTest::newRow("size mode") << handMade([](QDataStream &s) {
        s << qint32(1) << QStringLiteral("sizeMode") << qint32(9);
    });
    QTest::newRow("value that cannot convert") << handMade([](QDataStream &s) {
        // The key is valid and the QVariant can be read, but a list does not convert to a number.
        s << qint32(1) << QStringLiteral("width") << QVariant(QVariantList{1, 2});
    });
}

void BatchOutputTest::clipboardRefused()
{
    QFETCH(QByteArray, bytes);

    QDataStream::Status status = QDataStream::Ok;
    const auto pasted = paste(bytes, &status);
    // The status starts as Ok, so anything else was set by the read. Callers learn of a refusal
    // through the stream alone.
    QVERIFY(status != QDataStream::Ok);
    // After a refusal the output still has the JPEG format and local destination it was created
    // with, even where the bad entry named another format or destination.
    QCOMPARE(pasted->format()->type(), Format::Jpeg);
    QCOMPARE(pasted->destination()->type(), Destination::Local);
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, BatchOutputTest)
#include "tst_batchoutput.moc"
