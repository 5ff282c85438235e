/*
 * Lays out a panel's header row from left to right: toggle, heading, a stretch, then the buttons
 * added later. It only builds the row; folding is left to whoever listens to the toggle.
 */
#include "ui/widgets/PanelHeader.h"

#include "ui/widgets/ToggleButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVariant>

PanelHeader::PanelHeader(const QString &heading, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_toggle(new ToggleButton(this)), m_heading(new QLabel(heading, this))
{
    setObjectName(QStringLiteral("header"));
    setProperty("type", QStringLiteral("tltoolwidget-header"));
    m_layout->setSpacing(5);
    m_layout->setContentsMargins(5, 0, 5, 0);

    m_toggle->setObjectName(QStringLiteral("toggle"));
    m_toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_toggle->setCheckable(true);
    // The toggle starts checked, before anyone outside can connect to it.
    m_toggle->setChecked(true);
    m_layout->addWidget(m_toggle);

    m_heading->setObjectName(QStringLiteral("label"));
    m_heading->setProperty("type", QStringLiteral("tlheadinglabel"));
    m_layout->addWidget(m_heading);
    // The stretch takes the spare width. Whatever addButton appends comes after it and is thus
    // pushed to the right end.
    m_layout->addStretch();
}

void PanelHeader::addButton(QWidget *button)
{
    button->setParent(this);
    m_layout->addWidget(button);
}

QIcon PanelHeader::addIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/add-normal.png"), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/add-disabled.png"), QSize(), QIcon::Disabled);
    return icon;
}
