#pragma once

// What a keyboard-only user meets in the side panels: Tab and Shift+Tab pressed one by one on the window,
// the control that holds the keys after each, whether it shows and has a frame in the focus colour, and
// the inputs that Tab never reached.

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/SidePanelColumn.h"
#include "ui/widgets/WidgetListItem.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTransform>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QtTest>

#include <algorithm>
#include <cstdlib>

namespace KeyboardWalk {

// Whether Tab may give the widget the keys: its focus policy takes Tab, and its focus does not go on to
// a widget around it (the viewport of a view).
inline bool takesTab(const QWidget *widget)
{
    QWidget *proxy = widget->focusProxy();
    return (widget->focusPolicy() & Qt::TabFocus) && (!proxy || widget->isAncestorOf(proxy));
}

// The control of the region that holds the focus widget: the outermost widget that takes Tab and holds
// it, inside the nearest list row; or that row when the row holds it itself. Null outside the region.
inline QWidget *controlHolding(QWidget *focus, QWidget *region)
{
    if (!focus || !region->isAncestorOf(focus))
        return nullptr;
    QWidget *control = nullptr;
    for (QWidget *widget = focus; widget && widget != region; widget = widget->parentWidget()) {
        if (qobject_cast<WidgetListItem *>(widget))
            return control ? control : widget;
        if (takesTab(widget))
            control = widget;
    }
    return control;
}

inline QString describe(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char(' ') + widget->objectName();
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(button->text());
    return text;
}

// Whether the pixel of a control's own picture, laid over the panels' background as the window shows
// it, is of the focus colour.
inline bool nearFocusColor(const QColor &pixel)
{
    const qreal alpha = pixel.alphaF();
    const auto shown = [alpha](int channel) { return qRound(channel * alpha + 48 * (1 - alpha)); };
    return std::abs(shown(pixel.red()) - 50) <= 40 && std::abs(shown(pixel.green()) - 132) <= 40 &&
           std::abs(shown(pixel.blue()) - 230) <= 40;
}

// Whether the control's picture with the keyboard shows lines in the focus colour that its picture
// without it lacks, at the top and the bottom of a middle that they do not fill.
inline bool showsFocusLines(const QImage &focused, const QImage &unfocused, qreal ratio)
{
    const auto lit = [&](int x, int y) {
        return nearFocusColor(focused.pixelColor(x, y)) && !nearFocusColor(unfocused.pixelColor(x, y));
    };
    const int shortest = qRound(6 * ratio);
    int top = -1, bottom = -1, left = 0, right = 0;
    for (int y = 0; y < focused.height(); ++y) {
        int runStart = 0;
        for (int x = 0; x <= focused.width(); ++x) {
            if (x < focused.width() && lit(x, y))
                continue;
            if (x - runStart >= shortest) {
                if (top < 0) {
                    top = y;
                    left = runStart;
                    right = x - 1;
                }
                bottom = y;
            }
            runStart = x + 1;
        }
    }
    if (top < 0 || bottom - top < qRound(4 * ratio))
        return false;
    int filled = 0;
    const int middle = (top + bottom) / 2;
    for (int x = left; x <= right; ++x)
        filled += lit(x, middle) ? 1 : 0;
    return filled * 2 < right - left + 1;
}

// Whether the control with the keyboard shows a frame in the focus colour: lines above and below it, or
// beside it (a list row's header covers the top of the row's frame). An editor that shows only while it
// has the keyboard is compared with nothing.
inline bool showsFocusFrame(const QImage &focused, QImage unfocused, qreal ratio)
{
    if (focused.isNull())
        return false;
    if (unfocused.size() != focused.size()) {
        unfocused = QImage(focused.size(), QImage::Format_ARGB32_Premultiplied);
        unfocused.fill(Qt::transparent);
    }
    QTransform quarterTurn;
    quarterTurn.rotate(90);
    return showsFocusLines(focused, unfocused, ratio) ||
           showsFocusLines(focused.transformed(quarterTurn), unfocused.transformed(quarterTurn), ratio);
}

// Whether the control follows the one before it as a reader goes: inside it (a list row's controls), on
// its line to its right, or on a later line.
inline bool readsAfter(const QRect &before, const QRect &control)
{
    if (before.contains(control))
        return true;
    const auto within = [](int y, const QRect &rect) { return y >= rect.top() && y <= rect.bottom(); };
    if (within(control.center().y(), before) || within(before.center().y(), control))
        return control.left() >= before.right() - 2;
    return control.center().y() > before.center().y();
}

struct Walk
{
    // The controls that held the keys, in the order Tab reached them, and how each looked then.
    QList<QWidget *> controls;
    QList<QImage> looks;
    QStringList faults;

    // Whether the walk reached the widget, or a control on it (a list row that hands the focus on to its
    // open editor is reached there).
    bool reached(QWidget *widget) const
    {
        return std::any_of(controls.begin(), controls.end(),
                           [widget](QWidget *control) { return control == widget || widget->isAncestorOf(control); });
    }
};

// Presses Tab on the window until the focus leaves the region, the first press from where the focus is;
// notes each control reached, out of sight in the scroll area, out of reading order or reached twice.
inline Walk walkWithTab(QWindow *keyboard, QWidget *region, QScrollArea *scroller)
{
    Walk walk;
    const auto rectIn = [region](QWidget *widget) { return QRect(widget->mapTo(region, QPoint(0, 0)), widget->size()); };
    for (int step = 0; step < 400; ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        QWidget *control = controlHolding(QApplication::focusWidget(), region);
        if (!control)
            break;
        if (walk.controls.contains(control)) {
            walk.faults << QStringLiteral("%1 reached twice").arg(describe(control));
            break;
        }
        const QRect shown(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
        const QRect view = scroller->viewport()->rect();
        if (!view.contains(shown.topLeft()) || (shown.height() <= view.height() && !view.contains(shown)))
            walk.faults << QStringLiteral("%1 out of sight").arg(describe(control));
        if (!walk.controls.isEmpty() && !readsAfter(rectIn(walk.controls.last()), rectIn(control)))
            walk.faults << QStringLiteral("%1 before %2").arg(describe(control), describe(walk.controls.last()));
        walk.controls << control;
        walk.looks << control->grab().toImage();
    }
    return walk;
}

// The inputs of the region shown and enabled that the walk did not reach: each that takes Tab, and each
// button, number, text field or colour well but those meant for the mouse alone, which take no focus (the
// reset buttons). Of the buttons of an exclusive group, Tab reaches one and the arrow keys the others.
inline QStringList unreached(QWidget *region, const Walk &walk)
{
    const auto groupReached = [&walk](QWidget *widget) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        QButtonGroup *group = button ? button->group() : nullptr;
        if (!group || !group->exclusive())
            return false;
        const QList<QAbstractButton *> buttons = group->buttons();
        return std::any_of(buttons.begin(), buttons.end(), [&walk](QAbstractButton *b) { return walk.controls.contains(b); });
    };
    QStringList missed;
    for (QWidget *widget : region->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        const bool input = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
                           qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget) ||
                           qobject_cast<ColorPickerWell *>(widget);
        if (!takesTab(widget) && !(input && widget->focusPolicy() != Qt::NoFocus))
            continue;
        QWidget *holder = controlHolding(widget, region);
        const bool partOfReached = holder && holder != widget && walk.controls.contains(holder);
        if (!partOfReached && !walk.reached(widget) && !groupReached(widget))
            missed << describe(widget);
    }
    return missed;
}

// Presses Shift+Tab once per control walked: each must give the keys back to the controls in the
// reverse order. The faults found.
inline QStringList walkBack(QWindow *keyboard, QWidget *region, const Walk &walk)
{
    QStringList faults;
    for (int i = walk.controls.size() - 1; i >= 0; --i) {
        QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *control = controlHolding(QApplication::focusWidget(), region);
        if (control != walk.controls.at(i)) {
            faults << QStringLiteral("Shift+Tab gave %1 for %2").arg(describe(control), describe(walk.controls.at(i)));
            break;
        }
    }
    return faults;
}

// The controls of the walk that showed no focus frame, looked at now that the keys are elsewhere.
inline QStringList withoutFrame(const Walk &walk, qreal ratio)
{
    QStringList faults;
    for (int i = 0; i < walk.controls.size(); ++i) {
        QWidget *control = walk.controls.at(i);
        if (!showsFocusFrame(walk.looks.at(i), control->isVisible() ? control->grab().toImage() : QImage(), ratio))
            faults << describe(control);
    }
    return faults;
}

// What a Tab walk over the region left wrong once it has gone past the region's end: the inputs it did
// not reach, Shift+Tab not giving the keys back control by control and then to the control before the
// region, and the controls that showed no frame while they held the keys.
inline QStringList faultsAfterWalk(QWindow *keyboard, QWidget *region, const Walk &walk, QWidget *before, qreal ratio)
{
    QStringList faults;
    for (const QString &missed : unreached(region, walk))
        faults << missed + QStringLiteral(" not reached");
    faults << walkBack(keyboard, region, walk);
    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    if (QApplication::focusWidget() != before)
        faults << QStringLiteral("the first control handed the keys back to %1").arg(describe(QApplication::focusWidget()));
    for (const QString &frameless : withoutFrame(walk, ratio))
        faults << QStringLiteral("no focus frame on ") + frameless;
    return faults;
}

// The side panels' column in its scroll area between two buttons, in the program's style, as the window
// holds it: Tab and Shift+Tab go from the button before the column into it and out of it to the button
// after it as the window's own order goes.
class ColumnHost : public QWidget
{
public:
    ColumnHost()
        : m_before(new QPushButton(QStringLiteral("Before"), this))
        , m_scroller(new QScrollArea(this))
        , m_column(new SidePanelColumn)
        , m_after(new QPushButton(QStringLiteral("After"), this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_before);
        m_scroller->setWidgetResizable(true);
        m_scroller->setWidget(m_column);
        (new QVBoxLayout(m_column))->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroller);
        layout->addWidget(m_after);
        setStyleSheet(StyleHelper::shared()->styleSheet());
    }

    QPushButton *before() const { return m_before; }
    QPushButton *after() const { return m_after; }
    QScrollArea *scroller() const { return m_scroller; }
    QWidget *column() const { return m_column; }
    // Adds the panel at the column's end.
    void addPanel(QWidget *panel) { m_column->layout()->addWidget(panel); }

protected:
    bool focusNextPrevChild(bool next) override
    {
        const QList<QWidget *> order{m_before, m_column, m_after};
        int at = -1;
        for (QWidget *widget = QApplication::focusWidget(); widget && at < 0; widget = widget->parentWidget())
            at = order.indexOf(widget);
        const int to = at + (next ? 1 : -1);
        if (at < 0 || to < 0 || to >= order.size())
            return false;
        order.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    QPushButton *m_before;
    QScrollArea *m_scroller;
    QWidget *m_column;
    QPushButton *m_after;
};

// Walks the host's column from its button before to its button after and back, and looks at each
// control's frame: the faults found.
inline QStringList walkColumn(ColumnHost &host, Walk *walked = nullptr)
{
    QWindow *keyboard = host.windowHandle();
    host.before()->setFocus(Qt::OtherFocusReason);
    const Walk walk = walkWithTab(keyboard, host.column(), host.scroller());
    if (walked)
        *walked = walk;
    QStringList faults = walk.faults;
    if (QApplication::focusWidget() != host.after())
        faults << QStringLiteral("the last control handed the keys to %1").arg(describe(QApplication::focusWidget()));
    faults << faultsAfterWalk(keyboard, host.column(), walk, host.before(), host.devicePixelRatioF());
    return faults;
}

} // namespace KeyboardWalk
