#pragma once

#include "ui/widgets/WidgetListItem.h"

#include <QMargins>
#include <QVariant>

class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class ToggleButton;

// One row of the effect and mask lists: a header of fixed height whose contents toggle folds away the
// row's property editors, laid out in a grid under it.
class PropertyRowItem : public WidgetListItem
{
    Q_OBJECT

public slots:
    // An editor's value while it is being dragged or typed, and its final value.
    void changingValue(const QString &propertyName, const QVariant &newValue);
    void changedValue(const QString &propertyName, const QVariant &newValue);

protected:
    explicit PropertyRowItem(QWidget *parent);

    // Pushes the value as an undo command; closing ends the live edit that earlier values made.
    virtual void pushValue(const QString &propertyName, const QVariant &newValue, bool closing) = 0;
    QVBoxLayout *buildRowLayout(int spacing, const QMargins &margins);

    // Makes the header widget and returns its layout, for the row to fill and place.
    QHBoxLayout *buildHeader(int spacing);
    // Adds the expand toggle to the header, checked.
    ToggleButton *buildContentsToggle();
    // Makes the area of property editors (not placed yet) with its grid.
    QWidget *buildPropertiesArea(const QString &objectName, const QString &gridObjectName);
    // Sets the expand toggle without its signal and shows or hides the property editors.
    void showProperties(bool visible);
    // Sizes the header, the buttons and the property area from the style's unit; the editors' area
    // keeps bottomUnits below it.
    void updateRowLayout(QHBoxLayout *buttonsLayout, const QList<QPushButton *> &iconButtons, double bottomUnits);
    static void setCheckedSilently(QAbstractButton *button, bool checked);

    ToggleButton *contentsToggle() const { return m_contentsToggle; }
    QWidget *propertiesArea() const { return m_properties; }
    QGridLayout *propertiesLayout() const { return m_propertiesLayout; }

private:
    QHBoxLayout *m_headerLayout = nullptr;
    ToggleButton *m_contentsToggle = nullptr;
    QWidget *m_properties = nullptr;
    QGridLayout *m_propertiesLayout = nullptr;
};
