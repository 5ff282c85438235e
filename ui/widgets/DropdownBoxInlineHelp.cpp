/*
 * Adds a disabled menu action after an option to show its help text, and remembers the action by
 * the option's value so the text can be read or changed later.
 */
#include "ui/widgets/DropdownBoxInlineHelp.h"

#include <QAction>
#include <QMenu>

DropdownBoxInlineHelp::DropdownBoxInlineHelp(QWidget *parent)
    : DropdownBox(parent)
{
    setPartTypes("tldropdownboxinlinehelp-menu", "tldropdownboxinlinehelp-button", "tldropdownboxinlinehelp-icon");
}

void DropdownBoxInlineHelp::addOption(const QVariant &value, const QString &text, const QString &helpText)
{
    DropdownBox::addOption(value, text);
    // The help action gets no data and joins no action group, so checking an option by value
    // passes it over.
    QAction *help = menu()->addAction(helpText);
    help->setEnabled(false);
    m_helpLines.append(qMakePair(value, help));
}

void DropdownBoxInlineHelp::setHelpText(const QVariant &value, const QString &helpText)
{
    if (QAction *help = helpLine(value))
        help->setText(helpText);
}

QString DropdownBoxInlineHelp::helpText(const QVariant &value) const
{
    const QAction *help = helpLine(value);
    return help ? help->text() : QString();
}

// Searches in the order of adding, so the first line wins for a repeated value; nullptr means the
// option has no help line.
QAction *DropdownBoxInlineHelp::helpLine(const QVariant &value) const
{
    for (const auto &line : m_helpLines) {
        if (line.first == value)
            return line.second;
    }
    return nullptr;
}
