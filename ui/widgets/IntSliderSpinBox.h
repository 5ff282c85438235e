#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;
class SpinBox;

// A slider beside an integer number field, with the signal protocol of DoubleSliderSpinBox.
// Subclasses may put their own slider in place of the default one (see m_slider).
class IntSliderSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit IntSliderSpinBox(QWidget *parent = nullptr);
    ~IntSliderSpinBox() override;

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setSuffix(const QString &suffix);
    void setValue(int value);
    int value() const;

    QSlider *slider() const { return m_slider; }
    SpinBox *spinBox() const { return m_spinBox; }

    QSize sizeHint() const override;

signals:
    void valueChanging(int value);
    void valueChanged(int value);
    void editingStarted();
    void editingFinished();

public slots:
    void setSliderValue(int value);
    void setSpinnerFocus();
    void emitValueChanged();

protected:
    QHBoxLayout *m_layout;
    QSlider *m_slider;
    SpinBox *m_spinBox;
    int m_lastFinalValue = 0;
};
