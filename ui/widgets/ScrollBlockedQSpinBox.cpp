#include "ui/widgets/ScrollBlockedQSpinBox.h"

#include "ui/widgets/UndoLineEdit.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVariant>

ScrollBlockedQSpinBox::ScrollBlockedQSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    auto *edit = new UndoLineEdit(this);
    setLineEdit(edit);
    edit->installEventFilter(this);
    edit->setProperty("qaid", "lineedit");
}

bool ScrollBlockedQSpinBox::eventFilter(QObject *watched, QEvent *event)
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
                    if (hasFocus()) {
                        setReadOnly(false);
                        selectAll();
                    } else {
                        setFocus(Qt::OtherFocusReason);
                    }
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
    return QSpinBox::eventFilter(watched, event);
}

void ScrollBlockedQSpinBox::handleScrubMove(QMouseEvent *event, QPoint startingPoint)
{
    const int delta = startingPoint.y() - event->globalPos().y();
    m_lastDragPoint = event->globalPos();
    m_dragged = true;

    const int current = value();
    if (!((current == minimum() && delta < 0) || (current == maximum() && delta > 0))) {
        const int step = (event->modifiers() & Qt::ShiftModifier) ? singleStep() * 10 : singleStep();
        m_scrubValue = int(double(m_scrubValue) + double(step) * delta);
    }

    int shown = m_scrubValue;
    if ((event->modifiers() & Qt::AltModifier) && m_smartStep != 0) {
        if (m_scrubValue % m_smartStep != 0) {
            int k;
            if (m_scrubValue >= 0)
                k = delta > 0 ? 1 : 0;
            else
                k = delta > 0 ? 0 : -1;
            shown = (m_scrubValue / m_smartStep + k) * m_smartStep;
        }
    }
    setValue(shown);
}

void ScrollBlockedQSpinBox::wheelEvent(QWheelEvent *event)
{
    lineEdit()->deselect();
    if (hasFocus())
        QSpinBox::wheelEvent(event);
    else
        event->ignore();
}

void ScrollBlockedQSpinBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason) {
        setReadOnly(false);
        selectAll();
        QSpinBox::focusInEvent(event);
        return;
    }
    if (isReadOnly())
        event->accept();
}

void ScrollBlockedQSpinBox::focusOutEvent(QFocusEvent *event)
{
    const QSignalBlocker blocker(this);
    setReadOnly(true);
    setValue(value());
    QSpinBox::focusOutEvent(event);
}
