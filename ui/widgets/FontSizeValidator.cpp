/*
 * Judges text while it is typed and repairs it when editing ends. A size with a unit is kept
 * Intermediate on purpose: the line edit lets it be typed but does not accept it, and so calls
 * fixup(), which leaves a plain number of points.
 */
#include "ui/widgets/FontSizeValidator.h"

#include "app/Log.h"

#include <QRegularExpression>

#include <algorithm>

FontSizeValidator::FontSizeValidator(QObject *parent)
    : QValidator(parent)
{
}

void FontSizeValidator::setDpi(int dpi)
{
    // A resolution of zero or less leaves the former one in force.
    if (dpi <= 0) {
        LOG_WARNING("ui_fontsize") << QStringLiteral("FontSizeValidator::setDpi() ignoring resolution") << dpi;
        return;
    }
    m_dpi = dpi;
}

double FontSizeValidator::pixelsToPoints(double pixels, int dpi)
{
    // A fractional factor: whole-number division made 96 dpi equal to 72 dpi and divided by 0 below 72.
    if (dpi <= 0)
        return pixels;
    // At 96 dpi the factor is 1.333, so 24 pixels are 18 points.
    return pixels / (dpi / 72.0);
}

QValidator::State FontSizeValidator::validate(QString &input, int &pos) const
{
    if (input.isEmpty())
        return Intermediate;
    if (pos > input.length())
        return Acceptable;
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.?[0-9]*")));
    static const QRegularExpression withUnit(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.?[0-9]*\\s*(p|px|pt)?")));
    if (number.match(input).hasMatch()) {
        const double size = input.toDouble();
        // Out of range is Invalid rather than Intermediate, so the editor refuses the keystroke
        // that would make "6001".
        return size >= minimumSize && size <= maximumSize ? Acceptable : Invalid;
    }
    if (withUnit.match(input).hasMatch())
        return Intermediate;
    return Invalid;
}

void FontSizeValidator::fixup(QString &input) const
{
    if (input.contains(QLatin1String("px"))) {
        QString stripped = input;
        stripped.remove(QStringLiteral("px"), Qt::CaseInsensitive);
        // Text that is no number reads as 0 and counts as one pixel.
        const double pixels = std::max(1.0, stripped.trimmed().toDouble());
        // Bounded like a typed size, so that the converted text is one the editor accepts and commits.
        const double points = std::clamp(pixelsToPoints(pixels, m_dpi), minimumSize, maximumSize);
        // Six significant digits hold the largest size without an exponent, which validate() would
        // refuse; 10 pixels at 96 dpi become "7.5".
        input = QString::number(points, 'g', 6);
        return;
    }
    static const QRegularExpression notNumber(QStringLiteral("[^0-9\\.]+"));
    QString stripped = input;
    // "12 pt" becomes "12". Text with no digits, empty text included, reads as 0 and ends as "1".
    stripped.remove(notNumber);
    stripped = stripped.trimmed();
    const double size = stripped.toDouble();
    if (size < minimumSize)
        input = QStringLiteral("1");
    else if (size > maximumSize)
        input = QStringLiteral("6000");
    else
        input = stripped;
}
