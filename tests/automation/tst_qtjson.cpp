#include "automation/QtJson.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QRect>
#include <QUrl>

#include <limits>

class TestQtJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("invalid") << QVariant() << QByteArray("null");
        QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a")}) << QByteArray("[ 1, \"a\" ]");
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")})
                                     << QByteArray("[ \"x\", \"y\" ]");
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("b"), true}, {QStringLiteral("a"), 2}})
                             << QByteArray("{ \"a\" : 2, \"b\" : true }");
        QTest::newRow("escapes") << QVariant(QStringLiteral("q\"b\\\b\f\n\r\t"))
                                 << QByteArray("\"q\\\"b\\\\\\b\\f\\n\\r\\t\"");
        QTest::newRow("other control character") << QVariant(QStringLiteral("a\x01z")) << QByteArray("\"a\\u0001z\"");
        QTest::newRow("non-ASCII as UTF-8") << QVariant(QStringLiteral("\u00e9")) << QByteArray("\"\xc3\xa9\"");
        QTest::newRow("byte array") << QVariant(QByteArray("raw")) << QByteArray("\"raw\"");
        QTest::newRow("whole double") << QVariant(1.0) << QByteArray("1.0");
        QTest::newRow("fraction") << QVariant(2.5) << QByteArray("2.5");
        QTest::newRow("six digits") << QVariant(3.14159265) << QByteArray("3.14159");
        QTest::newRow("exponent") << QVariant(1e20) << QByteArray("1e+20");
        QTest::newRow("bool") << QVariant(false) << QByteArray("false");
        QTest::newRow("colour") << QVariant(QColor(255, 0, 16)) << QByteArray("\"#ff0010\"");
        QTest::newRow("unsigned 64") << QVariant(std::numeric_limits<quint64>::max())
                                     << QByteArray("18446744073709551615");
        QTest::newRow("signed 64") << QVariant(qlonglong(-5000000000)) << QByteArray("-5000000000");
        QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << QByteArray("\"Wed Mar 4 2026\"");
        QTest::newRow("text conversion") << QVariant(QUrl(QStringLiteral("http://x/"))) << QByteArray("\"http://x/\"");
    }
    void writesValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, json);
        bool ok = false;
        QCOMPARE(QtJson::serialize(value, &ok), json);
        QVERIFY(ok);
    }

    void refusesWhatItCannotExpress_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("icon") << QVariant(QIcon());
        QTest::newRow("inside a map") << QVariant(QVariantMap{{QStringLiteral("r"), QRect()}});
    }
    void refusesWhatItCannotExpress()
    {
        QFETCH(QVariant, value);
        bool ok = true;
        QVERIFY(QtJson::serialize(value, &ok).isEmpty());
        QVERIFY(!ok);
    }

    void readsValues()
    {
        bool ok = false;
        const QVariantMap map = QtJson::parse(R"({"i":7,"big":5000000000,"d":2.5,"s":"t","n":null,"b":true,"l":[1,"x"]})",
                                              &ok).toMap();
        QVERIFY(ok);
        QCOMPARE(map.value("i").userType(), int(QMetaType::Int));
        QCOMPARE(map.value("big").userType(), int(QMetaType::LongLong));
        QCOMPARE(map.value("big").toLongLong(), qlonglong(5000000000));
        QCOMPARE(map.value("d").userType(), int(QMetaType::Double));
        QCOMPARE(map.value("s"), QVariant(QStringLiteral("t")));
        QVERIFY(map.contains("n"));
        QVERIFY(!map.value("n").isValid());
        QCOMPARE(map.value("b"), QVariant(true));
        QCOMPARE(map.value("l").toList().size(), 2);

        QtJson::parse("{\"a\":", &ok);
        QVERIFY(!ok);
        QtJson::parse("{\"a\":\"\xff\xfe\"}", &ok);
        QVERIFY(!ok);
    }

    void roundTripsThroughTheWriter()
    {
        const QVariantMap original{{QStringLiteral("text"), QStringLiteral("line\nbreak \"quoted\" \x02")},
                                   {QStringLiteral("list"), QVariantList{1, 2.5, QVariant()}}};
        bool ok = false;
        const QByteArray json = QtJson::serialize(original, &ok);
        QVERIFY(ok);
        const QVariantMap back = QtJson::parse(json, &ok).toMap();
        QVERIFY(ok);
        QCOMPARE(back.value("text"), original.value("text"));
        QCOMPARE(back.value("list").toList().at(1).toDouble(), 2.5);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestQtJson)
#include "tst_qtjson.moc"
