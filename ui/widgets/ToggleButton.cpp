/*
 * Builds an icon-only push button whose caret image follows the checked state and greys out when
 * disabled.
 */
#include "ui/widgets/ToggleButton.h"

#include "ui/widgets/WidgetResources.h"

#include <QIcon>
#include <QVariant>

ToggleButton::ToggleButton(QWidget *parent)
    : QPushButton(parent)
{
    setProperty("type", QStringLiteral("tltogglebutton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QSize caretSize(8, 8);
    QIcon caret;
    // The ":/" paths below name compiled-in Qt resources, so registration comes before the icon is
    // given its first file.
    registerWidgetResources();
    caret.addFile(QStringLiteral(":/images/icon/caret-right-normal.png"), caretSize, QIcon::Normal, QIcon::Off);
    caret.addFile(QStringLiteral(":/images/icon/caret-right-disabled.png"), caretSize, QIcon::Disabled, QIcon::Off);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-normal.png"), caretSize, QIcon::Normal, QIcon::On);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), caretSize, QIcon::Disabled, QIcon::On);
    setIcon(caret);
    setIconSize(caretSize);
}

ToggleButton::~ToggleButton() = default;
