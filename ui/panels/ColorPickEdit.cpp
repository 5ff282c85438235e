#include "ui/panels/ColorPickEdit.h"

#include "ui/widgets/ColorPickerWell.h"

#include <utility>

ColorPickEdit::ColorPickEdit(ColorPickerWell *well, std::function<Target()> start,
                             std::function<QVariant(const QColor &)> value)
    : QObject(well)
    , m_start(std::move(start))
    , m_value(std::move(value))
{
    connect(well, &ColorPickerWell::editStarted, this, [this] { m_target = m_start(); });
    connect(well, &ColorPickerWell::valueChanging, this, &ColorPickEdit::show);
    connect(well, &ColorPickerWell::editEnded, this, &ColorPickEdit::end);
}

void ColorPickEdit::show(const QColor &color)
{
    if (!m_target.write)
        return;
    m_target.write(m_value(color));
    m_shown = true;
}

void ColorPickEdit::end(const QColor &color)
{
    const Target target = std::exchange(m_target, Target());
    const bool shown = std::exchange(m_shown, false);
    if (!target.write)
        return;
    // The history's one step of the pick goes from the value kept to the final one: the document is
    // back at the kept value when it is pushed, and an undo gives that value back as it was stored.
    if (shown)
        target.write(target.kept);
    const QVariant final = m_value(color);
    if (final != target.kept)
        target.push(target.kept, final);
}
