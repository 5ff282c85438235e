/*
 * Declares a row of two number fields whose setters take the side to act on and whose signals
 * carry both numbers together.
 */
#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class DoubleSpinBox;
class QHBoxLayout;

// Two number fields exchanged as one value {"left", "right"}.
class DoubleSpinBoxPair : public QWidget
{
    Q_OBJECT

public:
    // Plain numbers, not bit flags: LEFT | RIGHT gives 1, which is RIGHT, so pass BOTH to reach
    // both fields.
    enum Side { LEFT = 0, RIGHT = 1, BOTH = 2 };

    explicit DoubleSpinBoxPair(QWidget *parent = nullptr);

    void setMinimum(double minimum, Side side);
    void setMaximum(double maximum, Side side);
    void setSingleStep(double step, Side side);
    void setDecimals(int decimals, Side side);
    void setSmallStep(double step, Side side);
    void setBigStep(double step, Side side);
    void setSmartStep(double step, Side side);
    void setPrefix(const QString &prefix, Side side);
    void setSuffix(const QString &suffix, Side side);
    void setUnit(const QString &unit, Side side);
    // Hides QWidget::setToolTip, so a call on the pair has to name a side.
    void setToolTip(const QString &toolTip, Side side);
    void setValue(double value, Side side);

    QVariantMap values() const;
    // Left field first; both remain children of the pair, which deletes them.
    QList<DoubleSpinBox *> inputWidgets() const;

signals:
    // Sent while a field changes; valueChanged waits for the edit to finish.
    void valueChanging(const QVariantMap &value);
    void valueChanged(const QVariantMap &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    template <typename Apply>
    void applyTo(Side side, Apply apply);
    void handleFinished();

    QHBoxLayout *m_layout;
    DoubleSpinBox *m_left;
    DoubleSpinBox *m_right;
    QVariantMap m_lastFinalValue;
};
