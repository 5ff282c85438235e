/*
 * Builds the shared skeleton of a foldable property row and forwards editor values to the
 * subclass's pushValue. A subclass assembles the row in its constructor: buildHeader has to run
 * before buildContentsToggle, which puts the toggle into the header's layout, and the toggle and
 * properties area must both exist before showProperties is called. updateRowLayout can then be run
 * again whenever the style's unit changes, since it only resets margins, spacing and icon sizes.
 */
#include "ui/panels/PropertyRowItem.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ToggleButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PropertyRowItem::PropertyRowItem(QWidget *parent)
    : WidgetListItem(parent)
{
}

void PropertyRowItem::changingValue(const QString &propertyName, const QVariant &newValue)
{
    pushValue(propertyName, newValue, false);
}

void PropertyRowItem::changedValue(const QString &propertyName, const QVariant &newValue)
{
    pushValue(propertyName, newValue, true);
}

QVBoxLayout *PropertyRowItem::buildRowLayout(int spacing, const QMargins &margins)
{
    auto *rowLayout = new QVBoxLayout(this);
    rowLayout->setObjectName(QStringLiteral("verticalLayout"));
    rowLayout->setSpacing(spacing);
    rowLayout->setContentsMargins(margins);
    return rowLayout;
}

QHBoxLayout *PropertyRowItem::buildHeader(int spacing)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->setMinimumSize(0, 32);
    // 16777215 is Qt's QWIDGETSIZE_MAX, so the width stays unlimited while equal minimum and
    // maximum heights pin the header at 32 pixels.
    header->setMaximumSize(16777215, 32);
    m_headerLayout = new QHBoxLayout(header);
    m_headerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_headerLayout->setSpacing(spacing);
    return m_headerLayout;
}

ToggleButton *PropertyRowItem::buildContentsToggle()
{
    m_contentsToggle = new ToggleButton(m_headerLayout->parentWidget());
    m_contentsToggle->setObjectName(QStringLiteral("contentsToggle"));
    m_contentsToggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_contentsToggle->setCheckable(true);
    m_contentsToggle->setChecked(true);
    m_contentsToggle->setToolTip(QString());
    m_headerLayout->addWidget(m_contentsToggle);
    return m_contentsToggle;
}

QWidget *PropertyRowItem::buildPropertiesArea(const QString &objectName, const QString &gridObjectName)
{
    m_properties = new QWidget(this);
    m_properties->setObjectName(objectName);
    m_properties->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *outerLayout = new QVBoxLayout(m_properties);
    outerLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    outerLayout->setSpacing(0);
    // Created without a parent; addLayout below hands the grid to the outer layout, which then
    // owns it.
    m_propertiesLayout = new QGridLayout();
    m_propertiesLayout->setObjectName(gridObjectName);
    m_propertiesLayout->setSpacing(5);
    m_propertiesLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addLayout(m_propertiesLayout);
    return m_properties;
}

void PropertyRowItem::setCheckedSilently(QAbstractButton *button, bool checked)
{
    // The earlier blocking state is put back rather than set to false, so a caller that had
    // already blocked the button keeps it blocked.
    const bool blocked = button->blockSignals(true);
    button->setChecked(checked);
    button->blockSignals(blocked);
}

void PropertyRowItem::showProperties(bool visible)
{
    setCheckedSilently(m_contentsToggle, visible);
    m_properties->setVisible(visible);
}

void PropertyRowItem::updateRowLayout(QHBoxLayout *buttonsLayout, const QList<QPushButton *> &iconButtons, double bottomUnits)
{
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    // The cast drops the fraction: a scaled size of 10.9 becomes 10 pixels.
    auto unit = [&styleHelper](double units) { return int(styleHelper->size(units)); };
    m_headerLayout->setContentsMargins(unit(0.6875), 0, unit(0.6875), 0);
    buttonsLayout->setSpacing(unit(0.375));
    // These margins go to the outer layout around the grid, so the grid's own margins stay at zero
    // and the two do not add up.
    m_properties->layout()->setContentsMargins(unit(0.8), 0, unit(0.8), unit(bottomUnits));
    m_propertiesLayout->setContentsMargins(0, 0, 0, 0);
    const QSize iconSize(unit(0.75), unit(0.75));
    for (QPushButton *button : iconButtons)
        button->setIconSize(iconSize);
}
