#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QScopedValueRollback>

#include <cmath>

ScrollBlockedDoubleSpinBox::ScrollBlockedDoubleSpinBox(QWidget *parent)
    : ScrollBlockedSpinBoxBase<QDoubleSpinBox, double>(parent)
{
}

void ScrollBlockedDoubleSpinBox::startEditing()
{
    setReadOnly(false);
    // Re-format for editing: trailing zeros go.
    setValue(value());
    selectAll();
}

void ScrollBlockedDoubleSpinBox::handleScrubMove(QMouseEvent *event, QPoint startingPoint)
{
    const int delta = takeScrubDelta(event, startingPoint);
    if (!scrubPastLimit(delta)) {
        double step = singleStep();
        if (event->modifiers() & Qt::ControlModifier)
            step = m_smallStep == 0.0 ? singleStep() * 0.1 : m_smallStep;
        else if (event->modifiers() & Qt::ShiftModifier)
            step = m_bigStep == 0.0 ? singleStep() * 10.0 : m_bigStep;
        m_scrubValue += step * delta;
    }

    double shown = m_scrubValue;
    if ((event->modifiers() & Qt::AltModifier) && m_smartStep != 0.0) {
        double q = m_scrubValue / m_smartStep;
        if (!qFuzzyCompare(q, std::trunc(q)))
            q = std::trunc(q + smartSnapOffset(delta));
        shown = q * m_smartStep;
    }
    setValue(shown);
}

QString ScrollBlockedDoubleSpinBox::textFromValue(double value) const
{
    const bool allDecimals = isReadOnly() || m_measuring;
    return formatTrimmedNumber(value, decimals(), allDecimals ? decimals() : 0);
}

// The base class measures the texts of the minimum and the maximum, and measures again whenever the
// focus repolishes the field. Measured as they read at rest, with all decimals, they are as wide as
// any value typed and the field keeps one width: in their editing form, without trailing zeros, a
// focused field would narrow and cut off its own value.
QSize ScrollBlockedDoubleSpinBox::sizeHint() const
{
    const QScopedValueRollback<bool> measuring(m_measuring, true);
    return ScrollBlockedSpinBoxBase::sizeHint();
}

QSize ScrollBlockedDoubleSpinBox::minimumSizeHint() const
{
    const QScopedValueRollback<bool> measuring(m_measuring, true);
    return ScrollBlockedSpinBoxBase::minimumSizeHint();
}

QString ScrollBlockedDoubleSpinBox::measuredText(double value) const
{
    return formatTrimmedNumber(value, decimals(), decimals());
}

QString ScrollBlockedDoubleSpinBox::formatTrimmedNumber(double value, int maxDecimals, int minDecimals)
{
    const QString s = QString::number(value, 'f', qMax(0, maxDecimals));
    const int p = s.indexOf(QLatin1Char('.'));
    int n = -1;
    for (int i = s.size() - 1; i >= 0; --i) {
        if (s.at(i) >= QLatin1Char('1') && s.at(i) <= QLatin1Char('9')) {
            n = i;
            break;
        }
    }
    if (n < p) {
        if (minDecimals <= 0)
            return s.left(p);
        return QString::number(value, 'f', minDecimals);
    }
    if (maxDecimals <= 0)
        return p < 0 ? s : s.left(p);
    if (n == -1 || p >= n)
        return s;
    if (minDecimals == maxDecimals)
        return s.left(p + maxDecimals + 1);
    QString result = s.left(p + qMax(minDecimals, n - p) + 1);
    while (result.endsWith(QLatin1Char('0')) && result.size() - p - 1 > minDecimals)
        result.chop(1);
    return result;
}
