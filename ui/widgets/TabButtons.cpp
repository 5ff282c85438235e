/*
 * Builds a row of checkable buttons whose exclusive group holds the selection, so no separate
 * current value is stored. Each button carries its value as a property, which setValue() searches
 * and a release reads back for selectedChanged().
 */
#include "ui/widgets/TabButtons.h"

#include "ui/widgets/TabButton.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVariant>

TabButtons::TabButtons(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QHBoxLayout(this))
{
    setProperty("type", QStringLiteral("tltabber-bar"));
    setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // Releases are reported, not changes of the checked button: setValue() stays silent, and
    // clicking the tab already checked emits its value again.
    connect(m_group, qOverload<QAbstractButton *>(&QButtonGroup::buttonReleased), this,
            &TabButtons::buttonReleased);
}

TabButtons::~TabButtons() = default;

void TabButtons::addButton(const QString &value, const QString &text, const QString &toolTip, bool checked)
{
    auto *button = new TabButton(text, this);
    button->setProperty("value", value);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setChecked(checked);
    m_group->addButton(button);
    m_layout->addWidget(button);
    VisualTabOrder::makeOneStop(m_group);
}

void TabButtons::setValue(const QString &value)
{
    // With no match the loop falls through and the checked tab stays as it was.
    const auto buttons = m_group->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->property("value").toString() == value) {
            button->setChecked(true);
            return;
        }
    }
}

void TabButtons::buttonReleased(QAbstractButton *button)
{
    emit selectedChanged(button->property("value").toString());
}
