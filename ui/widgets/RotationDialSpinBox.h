/*
 * Pairs a dial and a number field behind one integer value, with separate signals for a value on
 * the move and a settled one.
 */
#pragma once

#include <QWidget>

class QHBoxLayout;
class RotationDial;
class SpinBox;

// A rotation dial beside a number field in degrees.
class RotationDialSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit RotationDialSpinBox(QWidget *parent = nullptr);
    ~RotationDialSpinBox() override;

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setValue(int value);
    int value() const;

    RotationDial *dial() const { return m_dial; }
    SpinBox *spinBox() const { return m_spinBox; }

    QSize sizeHint() const override;

signals:
    void valueChanging(int value);
    // Emitted when a drag or an edit ends, if the dial's value differs from the last one reported
    // here.
    void valueChanged(int value);

private:
    void emitIfFinal();

    QHBoxLayout *m_layout;
    RotationDial *m_dial;
    SpinBox *m_spinBox;
    int m_lastFinalValue = 0;
};
