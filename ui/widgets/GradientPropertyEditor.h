#pragma once

#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/PickEdit.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

class DoubleSpinBox;
class QGridLayout;
class QLabel;

// What the linear and the radial gradient editors share: the colour stop bar on top of a form of
// inputs, the property labels whose double-click resets their inputs, and the whole state sent as
// one map whose "stops" come from the bar. A stop's colour picked in the bar's popup is the editor's pick
// (see PickEdit), with the whole map as its value. While the user changes the value (a stop dragged or
// picked, an input typed into), an echo of it through setValues is ignored.
class GradientPropertyEditor : public QWidget
{
    Q_OBJECT

public:
    ~GradientPropertyEditor() override;

    void setValues(const QVariantMap &values);
    QVariantMap values() const;
    void setMaxStops(int maxStops);
    PickEdit *pickEdit() { return &m_pickEdit; }
    // Ends a pick in progress keeping the colour shown, as a click elsewhere does.
    void acceptPick();

signals:
    void valuesChanging(QVariantMap);
    void valuesChanged(QVariantMap);

protected:
    GradientPropertyEditor(const QString &defaultObjectName, QWidget *parent);

    // The form's values without the stops.
    virtual QVariantMap formValues() const = 0;
    // Shows the form's values without sending a change.
    virtual void showFormValues(const QVariantMap &values) = 0;
    // Puts back the defaults of the inputs a label stands for.
    virtual void resetInputsOf(QLabel *label) = 0;

    QGridLayout *grid() const { return m_grid; }
    // A label of the form; a double-click on it resets its inputs and sends the change.
    QLabel *addPropertyLabel(const QString &text, const char *name, const QString &toolTip);
    // A percentage input: prefix, "%" suffix, -9999..9999 with the editors' scrub steps.
    DoubleSpinBox *percentInput(const char *name, const QString &prefix, const QString &toolTip);

    void startChange();
    void finishChange();
    void endPick(bool accepted);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GradientSlider *m_slider = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QLabel *> m_labels;
    PickEdit m_pickEdit;
    bool m_changing = false;
};
