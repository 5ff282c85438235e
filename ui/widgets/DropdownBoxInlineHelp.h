#pragma once

#include "ui/widgets/DropdownBox.h"

#include <QPair>
#include <QVector>

// A dropdown whose menu shows a disabled help line under each option.
class DropdownBoxInlineHelp : public DropdownBox
{
    Q_OBJECT

public:
    explicit DropdownBoxInlineHelp(QWidget *parent = nullptr);

    using DropdownBox::addOption;
    void addOption(const QVariant &value, const QString &text, const QString &helpText);
    // The help line under the option with that value; nothing for an option added without one.
    void setHelpText(const QVariant &value, const QString &helpText);
    QString helpText(const QVariant &value) const;

private:
    QAction *helpLine(const QVariant &value) const;

    QVector<QPair<QVariant, QAction *>> m_helpLines;
};
