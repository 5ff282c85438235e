#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include "ui/widgets/UndoLineEdit.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVariant>

#include <cmath>

ScrollBlockedDoubleSpinBox::ScrollBlockedDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    auto *edit = new UndoLineEdit(this);
    setLineEdit(edit);
    edit->installEventFilter(this);
    edit->setProperty("qaid", "lineedit");
}

void ScrollBlockedDoubleSpinBox::startEditing()
{
    setReadOnly(false);
    // Re-format for editing: trailing zeros go.
    setValue(value());
    selectAll();
}

bool ScrollBlockedDoubleSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            setFocus(Qt::OtherFocusReason);
            if (isReadOnly() && mouse->button() == Qt::LeftButton) {
                m_dragged = false;
                m_scrubValue = value();
                m_lastDragPoint = mouse->globalPos();
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            event->accept();
            if (mouse->button() == Qt::LeftButton) {
                if (!m_dragged && isReadOnly()) {
                    if (hasFocus())
                        startEditing();
                    else
                        setFocus(Qt::OtherFocusReason);
                }
                m_dragged = false;
            } else {
                event->ignore();
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (isReadOnly() && (mouse->buttons() & Qt::LeftButton)) {
                handleScrubMove(mouse, m_lastDragPoint);
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::Enter:
            if (isReadOnly())
                lineEdit()->setCursor(Qt::SizeVerCursor);
            break;
        case QEvent::Leave:
            lineEdit()->unsetCursor();
            break;
        default:
            break;
        }
    }
    return QDoubleSpinBox::eventFilter(watched, event);
}

void ScrollBlockedDoubleSpinBox::handleScrubMove(QMouseEvent *event, QPoint startingPoint)
{
    const int delta = startingPoint.y() - event->globalPos().y();
    m_lastDragPoint = event->globalPos();
    m_dragged = true;

    const double current = value();
    if (!((current == minimum() && delta < 0) || (current == maximum() && delta > 0))) {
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
        if (!qFuzzyCompare(q, std::trunc(q))) {
            int k;
            if (m_scrubValue >= 0)
                k = delta > 0 ? 1 : 0;
            else
                k = delta > 0 ? 0 : -1;
            q = std::trunc(q + k);
        }
        shown = q * m_smartStep;
    }
    setValue(shown);
}

void ScrollBlockedDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    lineEdit()->deselect();
    if (hasFocus())
        QDoubleSpinBox::wheelEvent(event);
    else
        event->ignore();
}

void ScrollBlockedDoubleSpinBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason) {
        setReadOnly(false);
        setValue(value());
        selectAll();
        QDoubleSpinBox::focusInEvent(event);
        return;
    }
    if (isReadOnly())
        event->accept();
}

void ScrollBlockedDoubleSpinBox::focusOutEvent(QFocusEvent *event)
{
    const QSignalBlocker blocker(this);
    setReadOnly(true);
    setValue(value());
    QDoubleSpinBox::focusOutEvent(event);
}

QString ScrollBlockedDoubleSpinBox::textFromValue(double value) const
{
    return formatTrimmedNumber(value, decimals(), isReadOnly() ? decimals() : 0);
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
