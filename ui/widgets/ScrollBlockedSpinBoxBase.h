#pragma once

#include "ui/widgets/UndoLineEdit.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMargins>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QSignalBlocker>
#include <QSize>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QValidator>
#include <QVariant>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <type_traits>

// What the integer and floating-point inner fields share: read-only at rest and scrubbed by vertical
// drags, edited as text after a plain click; the wheel only while focused so unfocused fields let
// panels scroll. Subclasses turn a drag into a value of their type.
//
// A number typed past either end of the range is taken as typed and becomes that end when the value
// is finished (Return, Tab, leaving the field), so the field shows what became of it: refusing the
// key that crosses the end, or going back to the old value, would leave the user guessing. While it is
// typed the field widens as far as it needs to show every digit.
template <class SpinBase, class Value>
class ScrollBlockedSpinBoxBase : public SpinBase
{
public:
    explicit ScrollBlockedSpinBoxBase(QWidget *parent)
        : SpinBase(parent)
    {
        auto *edit = new UndoLineEdit(this);
        this->setLineEdit(edit);
        edit->installEventFilter(this);
        edit->setProperty("qaid", "lineedit");
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { followTypedText(); });
    }

    // The base class sizes the field for the widest text of its range with room of a space's width for
    // the editor's margins and cursor, which a narrow font's space does not hold; the field widens to what
    // its editor needs around that text in the font it draws with, and around a number typed wider than
    // that (past an end, or with more digits than either end).
    QSize sizeHint() const override { return widenedForText(SpinBase::sizeHint()); }
    QSize minimumSizeHint() const override { return widenedForText(SpinBase::minimumSizeHint()); }

    void setSmartStep(Value step) { m_smartStep = step; }
    Value smartStep() const { return m_smartStep; }

    // The field's text editor, for owners and automation.
    using SpinBase::lineEdit;

    // One step of a drag from startingPoint (global) to the event's position.
    virtual void handleScrubMove(QMouseEvent *event, QPoint startingPoint) = 0;

    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = SpinBase::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
        Value typed;
        return typedNumber(input, typed) ? QValidator::Intermediate : QValidator::Invalid;
    }

    void fixup(QString &input) const override
    {
        Value typed;
        if (typedNumber(input, typed) && (typed < this->minimum() || typed > this->maximum())) {
            input = this->prefix() + this->textFromValue(qBound(this->minimum(), typed, this->maximum())) +
                    this->suffix();
            return;
        }
        SpinBase::fixup(input);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == this->lineEdit() && this->isEnabled()) {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                this->setFocus(Qt::OtherFocusReason);
                if (this->isReadOnly() && mouse->button() == Qt::LeftButton) {
                    m_dragged = false;
                    m_scrubValue = this->value();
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
                    if (!m_dragged && this->isReadOnly()) {
                        if (this->hasFocus())
                            startEditing();
                        else
                            this->setFocus(Qt::OtherFocusReason);
                    }
                    m_dragged = false;
                } else {
                    event->ignore();
                }
                return true;
            }
            case QEvent::MouseMove: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                if (this->isReadOnly() && (mouse->buttons() & Qt::LeftButton)) {
                    handleScrubMove(mouse, m_lastDragPoint);
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::Enter:
                if (this->isReadOnly())
                    this->lineEdit()->setCursor(Qt::SizeVerCursor);
                break;
            case QEvent::Leave:
                this->lineEdit()->unsetCursor();
                break;
            default:
                break;
            }
        }
        return SpinBase::eventFilter(watched, event);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        this->lineEdit()->deselect();
        if (this->hasFocus())
            SpinBase::wheelEvent(event);
        else
            event->ignore();
    }

    void focusInEvent(QFocusEvent *event) override
    {
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason) {
            startEditing();
            SpinBase::focusInEvent(event);
            return;
        }
        if (this->isReadOnly())
            event->accept();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // What was typed counts, brought into the range, before the field shows its value at rest.
        if (!this->isReadOnly())
            this->interpretText();
        const QSignalBlocker blocker(this);
        this->setReadOnly(true);
        this->setValue(this->value());
        followTypedText();
        SpinBase::focusOutEvent(event);
    }

    // Leaves the scrubbing state for text editing with the whole value selected.
    virtual void startEditing()
    {
        this->setReadOnly(false);
        this->selectAll();
    }

    // The text of a value as the base class measures it for the size hints.
    virtual QString measuredText(Value value) const { return this->textFromValue(value); }

    // Starts one drag step: the upward distance moved since startingPoint (negative when down).
    int takeScrubDelta(QMouseEvent *event, QPoint startingPoint)
    {
        const int delta = startingPoint.y() - event->globalPos().y();
        m_lastDragPoint = event->globalPos();
        m_dragged = true;
        return delta;
    }

    // A drag further past the end the value already sits at changes nothing.
    bool scrubPastLimit(int delta) const
    {
        const Value current = this->value();
        return (current == this->minimum() && delta < 0) || (current == this->maximum() && delta > 0);
    }

    // With the smart step held, a scrubbed value between two multiples snaps to the one in the
    // direction of the drag: the number of multiples to add to the truncated quotient.
    int smartSnapOffset(int delta) const
    {
        if (m_scrubValue >= 0)
            return delta > 0 ? 1 : 0;
        return delta > 0 ? 0 : -1;
    }

    Value m_scrubValue = 0;
    Value m_smartStep = 10;

private:
    QSize widenedForText(QSize hint) const
    {
        QStyleOptionSpinBox option;
        this->initStyleOption(&option);
        option.rect = QRect(QPoint(0, 0), hint);
        const int editor =
            this->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this).width();
        hint.rwidth() += qMax(0, editorWidthForText() - editor);
        return hint;
    }

    // The width of editor that shows the widest text of the range, and the text being typed, whole: the
    // text in the field's font (which its editor is kept in, and whose changes the base class follows
    // with new hints), the editor's fixed margin of two pixels a side, its text margins, the cursor, and
    // the pixel that a right-aligned text keeps after the cursor.
    int editorWidthForText() const
    {
        const QLineEdit *edit = this->lineEdit();
        const QFontMetricsF metrics(this->font());
        const QString fixed = this->prefix() + this->suffix();
        qreal text = qMax(metrics.horizontalAdvance(measuredText(this->minimum()).left(18) + fixed),
                          metrics.horizontalAdvance(measuredText(this->maximum()).left(18) + fixed));
        if (!this->isReadOnly())
            text = qMax(text, metrics.horizontalAdvance(edit->text()));
        const QMargins margins = edit->textMargins();
        const int cursor = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit);
        return int(std::ceil(text)) + 2 * 2 + margins.left() + margins.right() + cursor + 1;
    }

    // The layouts are asked again only when the width needed changes: a drag changes the text at every
    // step. (The base class asks them itself when the range or the font changes.)
    void followTypedText()
    {
        const int width = editorWidthForText();
        if (width == m_editorWidth)
            return;
        m_editorWidth = width;
        this->updateGeometry();
    }

    // Reads the text between prefix and suffix as a number of the field's kind, in or out of the
    // range: for the floating-point field with no more decimals than it keeps.
    bool typedNumber(const QString &input, Value &number) const
    {
        QString text = input;
        if (!this->prefix().isEmpty() && text.startsWith(this->prefix()))
            text.remove(0, this->prefix().size());
        if (!this->suffix().isEmpty() && text.endsWith(this->suffix()))
            text.chop(this->suffix().size());
        text = text.trimmed();
        if (text.isEmpty())
            return false;
        bool ok = false;
        if constexpr (std::is_integral_v<Value>) {
            const qlonglong wide = this->locale().toLongLong(text, &ok);
            if (!ok)
                return false;
            number = Value(qBound<qlonglong>(std::numeric_limits<Value>::lowest(), wide, std::numeric_limits<Value>::max()));
        } else {
            const int point = text.indexOf(this->locale().decimalPoint());
            if (point >= 0 && text.size() - point - 1 > this->decimals())
                return false;
            number = this->locale().toDouble(text, &ok);
            ok = ok && std::isfinite(number);
        }
        return ok;
    }

    bool m_dragged = false;
    QPoint m_lastDragPoint;
    int m_editorWidth = 0;
};
