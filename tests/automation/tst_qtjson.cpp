/*
 * Fixes the behaviour of the JSON writer and reader with tables of values and texts. Serializing
 * and parsing both report success through a flag, and the table tests set that flag to the
 * opposite of what they expect, so a call that leaves it untouched fails. Numbers get the most
 * rows: the reader chooses a variant type from the spelling and the range of a number, and
 * sameValue() compares types as well as values to catch a wrong choice. A last test sends one
 * value through both directions.
 */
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

    // Equal values of the same type at every level: QVariant's own comparison converts
    // numbers, which would hide a double read as an integer.
    static bool sameValue(const QVariant &a, const QVariant &b)
    {
        // For example 1.0 against 1 stops here, as a double against an int, although QVariant's
        // operator== calls them equal.
        if (a.userType() != b.userType())
            return false;
        // Lists are walked by hand because their own operator== would compare the elements with
        // the converting comparison again.
        if (a.userType() == QMetaType::QVariantList) {
            const QVariantList left = a.toList();
            const QVariantList right = b.toList();
            if (left.size() != right.size())
                return false;
            for (int i = 0; i < left.size(); ++i)
                if (!sameValue(left.at(i), right.at(i)))
                    return false;
            return true;
        }
        if (a.userType() == QMetaType::QVariantMap) {
            const QVariantMap left = a.toMap();
            const QVariantMap right = b.toMap();
            // Map keys come out sorted, so insertion order plays no part. Equal key lists also
            // make sure that the lookup below finds an entry; a missing key would give an invalid
            // variant, which equals a JSON null.
            if (left.keys() != right.keys())
                return false;
            for (auto it = left.begin(); it != left.end(); ++it)
                if (!sameValue(it.value(), right.value(it.key())))
                    return false;
            return true;
        }
        return a == b;
    }

    // Puts the type name before the text, as in "double 1.0", since two values that differ just in
    // type could otherwise print alike. The flag is ignored: a refused value leaves the text
    // empty.
    static QString describe(const QVariant &value)
    {
        bool ok = false;
        return QString::fromLatin1(value.typeName()) + QLatin1Char(' ')
               + QString::fromUtf8(QtJson::serialize(value, &ok));
    }

    static QVariant nestedLists(int depth)
    {
        // Depth counts the innermost empty list too: nestedLists(1) is [] and nestedLists(3) is
        // [[[]]].
        QVariant value = QVariantList();
        for (int i = 1; i < depth; ++i)
            value = QVariantList{value};
        return value;
    }

private Q_SLOTS:
    void writesValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("invalid") << QVariant() << QByteArray("null");
        QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a")}) << QByteArray("[ 1, \"a\" ]");
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")})
                                     << QByteArray("[ \"x\", \"y\" ]");
        // QVariantMap sorts by key, so "a" is written first although "b" was inserted first.
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("b"), true}, {QStringLiteral("a"), 2}})
                             << QByteArray("{ \"a\" : 2, \"b\" : true }");
        QTest::newRow("escapes") << QVariant(QStringLiteral("q\"b\\\b\f\n\r\t"))
                                 << QByteArray("\"q\\\"b\\\\\\b\\f\\n\\r\\t\"");
        QTest::newRow("other control character") << QVariant(QStringLiteral("a\x01z")) << QByteArray("\"a\\u0001z\"");
        QTest::newRow("non-ASCII as UTF-8") << QVariant(QStringLiteral("\u00e9")) << QByteArray("\"\xc3\xa9\"");
        QTest::newRow("byte array") << QVariant(QByteArray("raw")) << QByteArray("\"raw\"");
        // The .0 is kept so that the reader makes a double of it again; a plain 1 would come back
        // as an int.
        QTest::newRow("whole double") << QVariant(1.0) << QByteArray("1.0");
        QTest::newRow("fraction") << QVariant(2.5) << QByteArray("2.5");
        // Six significant digits are written, so 3.14159265 loses its last digits on the way out.
        QTest::newRow("six digits") << QVariant(3.14159265) << QByteArray("3.14159");
        QTest::newRow("exponent") << QVariant(1e20) << QByteArray("1e+20");
        QTest::newRow("bool") << QVariant(false) << QByteArray("false");
        // Two hex digits for red, green and blue: 255 is ff, 0 is 00 and 16 is 10.
        QTest::newRow("colour") << QVariant(QColor(255, 0, 16)) << QByteArray("\"#ff0010\"");
        // This value does not fit a signed 64-bit integer; written through one it would come out
        // as -1.
        QTest::newRow("unsigned 64") << QVariant(std::numeric_limits<quint64>::max())
                                     << QByteArray("18446744073709551615");
        QTest::newRow("signed 64") << QVariant(qlonglong(-5000000000)) << QByteArray("-5000000000");
        QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << QByteArray("\"Wed Mar 4 2026\"");
        // A type without a rule of its own is written as its string conversion, if QVariant has
        // one. QRect and QIcon have none and appear among the refused values.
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
        // JSON has no spelling for NaN or infinity.
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("icon") << QVariant(QIcon());
        // One value that cannot be written makes the whole map fail; it is neither skipped nor
        // replaced by null.
        QTest::newRow("inside a map") << QVariant(QVariantMap{{QStringLiteral("r"), QRect()}});
    }
    void refusesWhatItCannotExpress()
    {
        QFETCH(QVariant, value);
        bool ok = true;
        // The output must be empty too, so that a caller cannot send on a half-written text.
        QVERIFY(QtJson::serialize(value, &ok).isEmpty());
        QVERIFY(!ok);
    }

    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");
        const qulonglong maxUnsigned = std::numeric_limits<qulonglong>::max();
        const qlonglong minSigned = std::numeric_limits<qlonglong>::min();
        // A decimal point makes a double, even for a whole number. Without one, the range decides:
        // int where it fits, beyond that an unsigned 64-bit type for positive numbers and a signed
        // one for negative numbers, and text when 64 bits are not enough.
        QTest::newRow("whole number with a point") << QByteArray("1.0") << QVariant(1.0);
        QTest::newRow("integer") << QByteArray("1") << QVariant(1);
        QTest::newRow("zero") << QByteArray("0") << QVariant(0);
        // The result is an int, which has no negative zero, so the sign is lost.
        QTest::newRow("negative zero") << QByteArray("-0") << QVariant(0);
        QTest::newRow("largest int") << QByteArray("2147483647") << QVariant(2147483647);
        QTest::newRow("smallest int") << QByteArray("-2147483648") << QVariant(std::numeric_limits<int>::min());
        QTest::newRow("2^31") << QByteArray("2147483648") << QVariant(qulonglong(2147483648u));
        QTest::newRow("-2^31-1") << QByteArray("-2147483649") << QVariant(qlonglong(-2147483649));
        // This would fit a signed 64-bit integer, but a positive number beyond int is read as
        // unsigned, so callers that check the type must expect qulonglong here.
        QTest::newRow("2^63-1") << QByteArray("9223372036854775807")
                                << QVariant(qulonglong(std::numeric_limits<qlonglong>::max()));
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << QVariant(qulonglong(1) << 63);
        QTest::newRow("-2^63") << QByteArray("-9223372036854775808") << QVariant(minSigned);
        QTest::newRow("2^64-1") << QByteArray("18446744073709551615") << QVariant(maxUnsigned);
        // One more than the largest unsigned value. The digits are kept as a string, where a
        // double would have rounded them.
        QTest::newRow("2^64") << QByteArray("18446744073709551616") << QVariant(QStringLiteral("18446744073709551616"));
        QTest::newRow("-2^63-1") << QByteArray("-9223372036854775809") << QVariant(QStringLiteral("-9223372036854775809"));
        QTest::newRow("far beyond 64 bits") << QByteArray("123456789012345678901234567890")
                                            << QVariant(QStringLiteral("123456789012345678901234567890"));
        // An exponent without a point stays text even when a double could hold it, as 1e5 could;
        // with a point, 1.5e3 below becomes 1500.0.
        QTest::newRow("exponent without point") << QByteArray("1e5") << QVariant(QStringLiteral("1e5"));
        QTest::newRow("signed capital exponent") << QByteArray("-2E+3") << QVariant(QStringLiteral("-2E+3"));
        QTest::newRow("exponent beyond a double") << QByteArray("1E400") << QVariant(QStringLiteral("1E400"));
        // A real string that looks like such a number stands beside it; both must come out as
        // strings with their spelling unchanged.
        QTest::newRow("negative exponent beyond a double in an object") << QByteArray(R"({"a":-1e+999,"b":"1e999"})")
                                                                        << QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("-1e+999")},
                                                                                                {QStringLiteral("b"), QStringLiteral("1e999")}});
        QTest::newRow("400-digit integer") << QByteArray(400, '9') << QVariant(QString(400, QLatin1Char('9')));
        // The string holds an escaped quote and a 9. A scan for long numbers that took the escaped
        // quote for the end of the string would treat that 9 as a number and lose its place before
        // the long one.
        QTest::newRow("400-digit integer in a list after an escaped quote")
            << QByteArray("[\"\\\"9\"," + QByteArray(400, '7') + "]")
            << QVariant(QVariantList{QStringLiteral("\"9"), QString(400, QLatin1Char('7'))});
        QTest::newRow("exponent with point") << QByteArray("1.5e3") << QVariant(1500.0);
        QTest::newRow("negative exponent with point") << QByteArray("2.5E-1") << QVariant(0.25);
        QTest::newRow("negative fraction") << QByteArray("-0.125") << QVariant(-0.125);
        QTest::newRow("true") << QByteArray("true") << QVariant(true);
        // A null gives the same invalid variant as a failed parse, so only the flag tells the two
        // apart.
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("string") << QByteArray("\"t\"") << QVariant(QStringLiteral("t"));
        QTest::newRow("unicode escape") << QByteArray("\"\\u00e9\\u4e2d\"") << QVariant(QStringLiteral("\u00e9\u4e2d"));
        // The two halves join into one character: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which
        // is f0 9f 98 80 in UTF-8.
        QTest::newRow("surrogate pair") << QByteArray("\"\\ud83d\\ude00\"")
                                        << QVariant(QString::fromUtf8("\xf0\x9f\x98\x80"));
        QTest::newRow("raw UTF-8") << QByteArray("\"\xc3\xa9\xf0\x9f\x98\x80\"")
                                   << QVariant(QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80"));
        // The expected string is built by replacing a placeholder with a NUL, giving three
        // characters; code that treats the text as a C string would stop after the "a".
        QTest::newRow("escaped NUL") << QByteArray("\"a\\u0000b\"") << QVariant(QString(QStringLiteral("a_b")).replace('_', QChar(0)));
        QTest::newRow("escapes") << QByteArray("\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << QVariant(QStringLiteral("q\"\\/\b\f\n\r\t"));
        QTest::newRow("white space around") << QByteArray(" \r\n\t{\"a\" : 1 }\n ")
                                            << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
        QTest::newRow("repeated key keeps the last") << QByteArray(R"({"a":1,"a":2.0})")
                                                     << QVariant(QVariantMap{{QStringLiteral("a"), 2.0}});
        QTest::newRow("array") << QByteArray(R"([1,"x",[true],null])")
                               << QVariant(QVariantList{1, QStringLiteral("x"), QVariantList{true}, QVariant()});
        // 5000000000 is beyond int and so is expected as qulonglong. The accented key is written
        // as an escape in the JSON below, because a raw string literal passes the backslash on to
        // the parser; keys are thus decoded like values.
        const QVariantMap inner{{QStringLiteral("b"), QVariantList{QVariantList()}},
                                {QStringLiteral("c"), QVariantMap()},
                                {QStringLiteral("\u00e9"), qulonglong(5000000000)}};
        QTest::newRow("nested") << QByteArray(R"({"a":[1,2.0,{"b":[[]],"c":{},"\u00e9":5000000000}],"d":null,"e":-1.0})")
                                << QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{1, 2.0, inner}},
                                                        {QStringLiteral("d"), QVariant()},
                                                        {QStringLiteral("e"), -1.0}});
        // 1024 levels are the limit; the same text with 1025 is among the refused ones.
        QTest::newRow("deepest nesting allowed") << QByteArray(1024, '[') + QByteArray(1024, ']')
                                                 << nestedLists(1024);
    }
    void readsValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        bool ok = false;
        const QVariant value = QtJson::parse(json, &ok);
        QVERIFY(ok);
        QVERIFY2(sameValue(value, expected), qPrintable(describe(value) + QStringLiteral(" != ") + describe(expected)));
    }

    void refusesMalformedText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only white space") << QByteArray(" \n");
        QTest::newRow("truncated") << QByteArray("{\"a\":");
        QTest::newRow("text after the value") << QByteArray("{\"a\":1} x");
        QTest::newRow("two values") << QByteArray("{}{}");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("single quotes") << QByteArray("{'a':1}");
        QTest::newRow("unquoted key") << QByteArray("{a:1}");
        QTest::newRow("comment") << QByteArray("// x\n1");
        // Here and in the next rows the number breaks the JSON grammar, however clear its value
        // may seem.
        QTest::newRow("leading zero") << QByteArray("01");
        QTest::newRow("bare point") << QByteArray("1.");
        QTest::newRow("no integer part") << QByteArray(".5");
        QTest::newRow("plus sign") << QByteArray("+1");
        QTest::newRow("NaN") << QByteArray("NaN");
        QTest::newRow("infinity") << QByteArray("Infinity");
        // With a point the number has to become a double, and this one overflows; 1E400 without a
        // point is accepted as text.
        QTest::newRow("beyond the double range") << QByteArray("1.0e400");
        // Keeping huge numbers as text must not let bad spelling through: the leading zero here,
        // and the second e in the next row, are still errors.
        QTest::newRow("beyond the double range with a leading zero") << QByteArray("01e400");
        QTest::newRow("beyond the double range without exponent digits") << QByteArray("[1e400e]");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}");
        QTest::newRow("invalid UTF-8 in a key") << QByteArray("{\"\xff\":1}");
        // c0 af is a two-byte spelling of the slash, 0x2f, which UTF-8 requires to be written in
        // one byte.
        QTest::newRow("overlong UTF-8") << QByteArray("\"\xc0\xaf\"");
        // These bytes decode to 0xd800, half of a surrogate pair, which UTF-8 does not allow as a
        // character.
        QTest::newRow("UTF-8 encoded surrogate") << QByteArray("\"\xed\xa0\x80\"");
        QTest::newRow("truncated UTF-8") << QByteArray("\"\xc3\"");
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud83d\"");
        QTest::newRow("lone low surrogate") << QByteArray("\"\\ude00\"");
        // The high half must be followed by a low half; 0x41 is outside that range, though it is a
        // valid escape by itself.
        QTest::newRow("high surrogate and a letter") << QByteArray("\"\\ud83d\\u0041\"");
        QTest::newRow("unknown escape") << QByteArray("\"\\x41\"");
        QTest::newRow("raw control character") << QByteArray("\"a\nb\"");
        QTest::newRow("unterminated string") << QByteArray("\"abc");
        QTest::newRow("too deep") << QByteArray(1025, '[') + QByteArray(1025, ']');
        // Objects count towards the depth as lists do.
        QTest::newRow("too deep in objects") << QByteArray("{\"a\":").repeated(1025) + "1" + QByteArray(1025, '}');
    }
    void refusesMalformedText()
    {
        QFETCH(QByteArray, json);
        bool ok = true;
        // An invalid variant alone would also fit a parsed null, hence the check of the flag as
        // well.
        QVERIFY(!QtJson::parse(json, &ok).isValid());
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
