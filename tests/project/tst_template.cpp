/*
 * Checks the fixed set of project templates against literal expectations: what an id yields as an
 * object, how ids, keys and labels map to each other, and how pixel sizes respond to a requested
 * dpi. Each data-driven test takes its rows from its data slot and asks ProjectTemplate for the
 * same facts. Lookups that fall back are tested too, and for keys the shared application log is
 * read before and after the call to see whether a warning was written.
 */
#include "app/LoggerThread.h"
#include "project/ProjectTemplate.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QtTest/QTest>

using Project::ProjectTemplate;

namespace {

// Flushes the logger before reading, so that messages still queued are in the text; without that a
// count taken right after a call could miss its warning.
QString loggedText()
{
    App::LoggerThread::instance().flush();
    return App::LoggerThread::instance().readAll();
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// "_data", so both names of a pair must change together.
class TemplateTest : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void keyLookups_data();
    void keyLookups();
    void sizeAtDpi_data();
    void sizeAtDpi();
    void unknownIdGivesCustom();
};

void TemplateTest::table_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("scales");

    // width/height are at the template's own dpi, as projects get them (divide first, truncate).
    QTest::newRow("custom") << 1000 << "Manual" << "Custom" << 800 << 600 << 300 << false;
    QTest::newRow("2x2.5") << 2000 << "Photo2x2_5Inch" << "2 x 2.5 inch" << 600 << 750 << 300 << true;
    QTest::newRow("2.5x3.5") << 2001 << "Photo2_5x3_5Inch" << "2.5 x 3.5 inch" << 750 << 1050 << 300 << true;
    QTest::newRow("3x7") << 2002 << "Photo3x7Inch" << "3 x 7 inch" << 900 << 2100 << 300 << true;
    QTest::newRow("4x6") << 2003 << "Photo4x6Inch" << "4 x 6 inch" << 1200 << 1800 << 300 << true;
    QTest::newRow("5x7") << 2004 << "Photo5x7Inch" << "5 x 7 inch" << 1500 << 2100 << 300 << true;
    QTest::newRow("8x10") << 2005 << "Photo8x10Inch" << "8 x 10 inch" << 2400 << 3000 << 300 << true;
    QTest::newRow("8.5x11") << 2006 << "Photo8_5x11Inch" << "8.5 x 11 inch" << 2550 << 3300 << 300 << true;
    QTest::newRow("10x15") << 3000 << "Photo10x15Cm" << "10 x 15 cm" << 1181 << 1772 << 300 << true;
    QTest::newRow("11x15") << 3001 << "Photo11x15Cm" << "11 x 15 cm" << 1299 << 1772 << 300 << true;
    // 13 / 2.54 * 300 is about 1535.4, yet the expected width is 1534. The row pins the size
    // projects get, so don't replace it with a figure worked out from the centimetres.
    QTest::newRow("13x18") << 3002 << "Photo13x18Cm" << "13 x 18 cm" << 1534 << 2126 << 300 << true;
    QTest::newRow("20x30") << 3003 << "Photo20x30Cm" << "20 x 30 cm" << 2362 << 3543 << 300 << true;
    QTest::newRow("A4") << 4000 << "PrintA4" << "A4" << 2480 << 3508 << 300 << true;
    QTest::newRow("A5") << 4001 << "PrintA5" << "A5" << 1748 << 2480 << 300 << true;
    QTest::newRow("yt") << 5000 << "SocialYouTubeBanner" << "YouTube channel banner" << 2560 << 1440 << 75 << false;
    QTest::newRow("fbc") << 5001 << "SocialFacebookCover" << "Facebook page cover" << 828 << 315 << 75 << false;
    QTest::newRow("fbp") << 5002 << "SocialFacebookProfile" << "Facebook profile image" << 340 << 340 << 75 << false;
    QTest::newRow("twc") << 5003 << "SocialTwitterCover" << "Twitter profile cover" << 1500 << 500 << 75 << false;
    QTest::newRow("twp") << 5004 << "SocialTwitterProfile" << "Twitter profile image" << 400 << 400 << 75 << false;
    QTest::newRow("fhd") << 6000 << "VideoFHD1080p" << "Full HD 1080P (1920x1080)" << 1920 << 1080 << 75 << false;
    QTest::newRow("uhd") << 6001 << "VideoUHD2160p" << "Ultra HD 2160P (3840x2160)" << 3840 << 2160 << 75 << false;
}

void TemplateTest::table()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dpi);
    QFETCH(bool, scales);

    const Project::ProjectTemplatePtr projectTemplate = ProjectTemplate::forId(id);
    QCOMPARE(projectTemplate->id(), id);
    QCOMPARE(projectTemplate->label(), label);
    // -1 asks for the size at the template's own dpi, which is what the rows list.
    QCOMPARE(projectTemplate->width(-1), width);
    QCOMPARE(projectTemplate->height(-1), height);
    QCOMPARE(projectTemplate->dpi(), dpi);
    QCOMPARE(projectTemplate->scalesWithDpi(), scales);
    // Only the physical sizes can be turned.
    QCOMPARE(projectTemplate->orientable(), scales);
    QCOMPARE(projectTemplate->background(), QColor(0, 0, 0, 0));
    QCOMPARE(ProjectTemplate::labelForId(id), label);
    QCOMPARE(ProjectTemplate::keyForId(id), key);
    QCOMPARE(ProjectTemplate::idForKey(key), id);
    QVERIFY(ProjectTemplate::ids().contains(id));
}

void TemplateTest::keyLookups_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("id");
    // A refused key gives 1000, the same id as the valid key "Manual", so only the warning tells
    // the two apart.
    QTest::addColumn<bool>("warns");

    QTest::newRow("manual") << "Manual" << 1000 << false;
    QTest::newRow("unknown") << "Photo9x9Inch" << 1000 << true;
    QTest::newRow("empty") << "" << 1000 << true;
    // Keys match by exact case: "PrintA4" would give 4000.
    QTest::newRow("other case") << "printa4" << 1000 << true;
}

void TemplateTest::keyLookups()
{
    QFETCH(QString, key);
    QFETCH(int, id);
    QFETCH(bool, warns);

    const QString line = QStringLiteral("[ project ] \"Unrecognised size mode key\" \"%1\"").arg(key);
    // The log may already hold this line from earlier calls, so the test compares the growth in
    // its count, not the count itself.
    const int before = loggedText().count(line);
    QCOMPARE(ProjectTemplate::idForKey(key), id);
    QCOMPARE(loggedText().count(line) - before, warns ? 1 : 0);
    // An unknown id gives an empty key and label here, whereas forId() falls back to the custom
    // template.
    QCOMPARE(ProjectTemplate::keyForId(1234), QString());
    QCOMPARE(ProjectTemplate::labelForId(1234), QString());
}

void TemplateTest::sizeAtDpi_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("A4 150") << 4000 << 150 << 1240 << 1754;
    // Twice the template's own 300 dpi doubles both sides: 2480 x 3508 becomes 4960 x 7016.
    QTest::newRow("A4 600") << 4000 << 600 << 4960 << 7016;
    QTest::newRow("4x6 72") << 2003 << 72 << 288 << 432;
    // The fraction is dropped: 1181 * 72 / 300 is 283.44 and 1772 * 72 / 300 is 425.28.
    QTest::newRow("10x15 72") << 3000 << 72 << 283 << 425;
    QTest::newRow("13x18 300") << 3002 << 300 << 1534 << 2126;
    // A template that doesn't scale ignores the dpi asked for; scaled from its own 75, the width
    // would be 7680.
    QTest::newRow("fhd 300") << 6000 << 300 << 1920 << 1080;
    QTest::newRow("custom 72") << 1000 << 72 << 800 << 600;
}

void TemplateTest::sizeAtDpi()
{
    QFETCH(int, id);
    QFETCH(int, dpi);
    QFETCH(int, width);
    QFETCH(int, height);

    const Project::ProjectTemplatePtr projectTemplate = ProjectTemplate::forId(id);
    QCOMPARE(projectTemplate->width(dpi), width);
    QCOMPARE(projectTemplate->height(dpi), height);
}

void TemplateTest::unknownIdGivesCustom()
{
    const Project::ProjectTemplatePtr projectTemplate = ProjectTemplate::forId(1234);
    QCOMPARE(projectTemplate->id(), 1000);
    QCOMPARE(projectTemplate->width(), 800);
    // Equals the number of rows in table_data(), so a new template needs a row there and a higher
    // count here.
    QCOMPARE(ProjectTemplate::ids().size(), 21);
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, TemplateTest)
#include "tst_template.moc"
