#include "ui/widgets/PickEdit.h"

#include <utility>

void PickEdit::bind(std::function<Target()> start, std::function<QVariant(const QVariant &)> stored)
{
    m_start = std::move(start);
    m_stored = std::move(stored);
}

void PickEdit::open()
{
    cancel();
    m_open = true;
    if (m_start)
        m_target = m_start();
}

void PickEdit::show(const QVariant &value)
{
    if (!m_open || !m_target.write)
        return;
    m_target.write(stored(value));
    m_shown = true;
}

void PickEdit::accept(const QVariant &value)
{
    if (!m_open)
        return;
    const Target target = close();
    if (!target.write)
        return;
    const QVariant final = stored(value);
    if (final != target.kept)
        target.push(target.kept, final);
}

void PickEdit::cancel()
{
    if (m_open)
        close();
}

QVariant PickEdit::stored(const QVariant &value) const
{
    return m_stored ? m_stored(value) : value;
}

PickEdit::Target PickEdit::close()
{
    m_open = false;
    Target target = std::exchange(m_target, Target());
    // The history's one step of the pick goes from the value kept to the final one: the document is
    // back at the kept value when it is pushed, and an undo gives that value back as it was stored.
    if (std::exchange(m_shown, false) && target.write)
        target.write(target.kept);
    return target;
}
