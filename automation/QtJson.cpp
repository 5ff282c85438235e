#include "automation/QtJson.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Deeper nesting than any command needs would only let a hostile frame exhaust the stack when
// the value is written back or destroyed, both of which recurse.
const std::size_t qtJsonMaxDepth = 1024;

// Builds the variant while the library walks the text, because its own document keeps no
// record of how a number was written, and the value rules depend on that.
class QtJsonVariantBuilder
{
public:
    using Json = nlohmann::json;

    QVariant takeResult() { return std::move(m_result); }

    bool null() { return add(QVariant()); }
    bool boolean(bool value) { return add(value); }

    // The library reports non-negative integers here and negative ones in number_integer.
    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (value <= Json::number_unsigned_t(std::numeric_limits<int>::max()))
            return add(int(value));
        return add(qulonglong(value));
    }
    bool number_integer(Json::number_integer_t value)
    {
        if (value >= std::numeric_limits<int>::min())
            return add(int(value));
        return add(qlonglong(value));
    }

    // Reached for a fraction, an exponent, or an integer too large for 64 bits. Only a number
    // written with a point is a double; the others stay the text the client sent. The library
    // writes the point into the lexeme as the decimal character of the C library's current
    // locale, which Qt takes from the environment, so it is recognised as "anything but digits,
    // sign and e".
    bool number_float(Json::number_float_t value, const Json::string_t &lexeme)
    {
        const bool hasPoint = std::any_of(lexeme.begin(), lexeme.end(), [](char c) {
            return !((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E');
        });
        if (hasPoint)
            return add(double(value));
        return add(QString::fromStdString(lexeme));
    }

    bool string(Json::string_t &value) { return add(QString::fromStdString(value)); }

    // JSON text has no binary values; only the library's binary formats produce them.
    bool binary(Json::binary_t &) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool key(Json::string_t &key)
    {
        m_stack.back().key = QString::fromStdString(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct Container
    {
        bool isObject = false;
        QString key;
        QVariantMap map;
        QVariantList list;
    };

    bool add(QVariant value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        Container &top = m_stack.back();
        // A repeated key keeps its last value.
        if (top.isObject)
            top.map.insert(top.key, std::move(value));
        else
            top.list.append(std::move(value));
        return true;
    }

    bool open(bool isObject)
    {
        if (m_stack.size() >= qtJsonMaxDepth)
            return false;
        m_stack.emplace_back();
        m_stack.back().isObject = isObject;
        return true;
    }

    bool close()
    {
        Container done = std::move(m_stack.back());
        m_stack.pop_back();
        if (done.isObject)
            return add(std::move(done.map));
        return add(std::move(done.list));
    }

    std::vector<Container> m_stack;
    QVariant m_result;
};

void qtJsonWriteString(const QString &text, QByteArray &out)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control characters are not allowed raw inside a JSON string; a client
            // parser would reject the whole reply.
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

bool qtJsonWrite(const QVariant &value, QByteArray &out)
{
    if (!value.isValid()) {
        out += "null";
        return true;
    }
    const int type = value.userType();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        out += "[ ";
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ", ";
            if (!qtJsonWrite(list.at(i), out))
                return false;
        }
        out += " ]";
        return true;
    }
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        out += "{ ";
        bool first = true;
        auto writePair = [&](const QString &key, const QVariant &item) {
            if (!first)
                out += ", ";
            first = false;
            qtJsonWriteString(key, out);
            out += " : ";
            return qtJsonWrite(item, out);
        };
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (!writePair(it.key(), it.value()))
                    return false;
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.begin(); it != hash.end(); ++it)
                if (!writePair(it.key(), it.value()))
                    return false;
        }
        out += " }";
        return true;
    }
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        qtJsonWriteString(value.toString(), out);
        return true;
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        QByteArray text = QByteArray::number(number, 'g', 6);
        if (!text.contains('.') && !text.contains('e'))
            text += ".0";
        out += text;
        return true;
    }
    if (type == QMetaType::Bool) {
        out += value.toBool() ? "true" : "false";
        return true;
    }
    if (type == QMetaType::QColor) {
        qtJsonWriteString(value.value<QColor>().name(QColor::HexRgb), out);
        return true;
    }
    if (type == QMetaType::ULongLong) {
        out += QByteArray::number(value.toULongLong());
        return true;
    }
    if (value.canConvert<qlonglong>()) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok) {
            out += QByteArray::number(number);
            return true;
        }
    }
    if (type == QMetaType::QDateTime) {
        qtJsonWriteString(value.toDateTime().toString(Qt::TextDate), out);
        return true;
    }
    if (type == QMetaType::QDate) {
        qtJsonWriteString(value.toDate().toString(Qt::TextDate), out);
        return true;
    }
    if (value.canConvert<QString>()) {
        qtJsonWriteString(value.toString(), out);
        return true;
    }
    return false;
}

// A number in JSON's grammar without a fraction whose value lies beyond the range of a double.
bool qtJsonIsHugeWholeNumber(const QByteArray &token)
{
    int i = token.startsWith('-') ? 1 : 0;
    const auto isDigit = [&token](int at) { return at < token.size() && token.at(at) >= '0' && token.at(at) <= '9'; };
    if (!isDigit(i) || (token.at(i) == '0' && isDigit(i + 1)))
        return false;
    while (isDigit(i))
        ++i;
    if (i < token.size()) {
        if (token.at(i) != 'e' && token.at(i) != 'E')
            return false;
        ++i;
        if (i < token.size() && (token.at(i) == '+' || token.at(i) == '-'))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    return i == token.size() && std::isinf(std::strtod(token.constData(), nullptr));
}

// The library refuses a number beyond the range of a double outright, but one written without a
// point arrives as the text the client sent, so such numbers are quoted before it reads them.
QByteArray qtJsonQuoteHugeWholeNumbers(const QByteArray &json)
{
    QByteArray out;
    int copied = 0;
    bool inString = false;
    int i = 0;
    while (i < json.size()) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            ++i;
        } else if (c == '"') {
            inString = true;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            int end = i;
            while (end < json.size() && std::strchr("0123456789+-eE.", json.at(end)) && json.at(end) != '\0')
                ++end;
            const QByteArray token = json.mid(i, end - i);
            if (qtJsonIsHugeWholeNumber(token)) {
                out += json.mid(copied, i - copied);
                out += '"' + token + '"';
                copied = end;
            }
            i = end;
        } else {
            ++i;
        }
    }
    if (copied == 0)
        return json;
    out += json.mid(copied);
    return out;
}

} // namespace

namespace QtJson {

QVariant parse(const QByteArray &json, bool *ok)
{
    // The library checks the UTF-8 of every string and refuses text after the value; its
    // errors arrive as parse_error calls, so nothing is thrown here.
    QtJsonVariantBuilder builder;
    const QByteArray text = qtJsonQuoteHugeWholeNumbers(json);
    *ok = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &builder);
    return *ok ? builder.takeResult() : QVariant();
}

QByteArray serialize(const QVariant &value, bool *ok)
{
    QByteArray out;
    *ok = qtJsonWrite(value, out);
    if (!*ok)
        out.clear();
    return out;
}

} // namespace QtJson
