#pragma once

#include <QWidget>

class DoubleSlider;
class DoubleSpinBox;
class QHBoxLayout;

// A slider beside a number field. valueChanging reports every intermediate value; valueChanged
// reports the final value once, when a slider drag ends or Return is pressed, if it changed.
class DoubleSliderSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit DoubleSliderSpinBox(QWidget *parent = nullptr);
    ~DoubleSliderSpinBox() override;

    void setDecimals(int decimals);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setSingleStep(double step);
    void setSmallStep(double step);
    void setBigStep(double step);
    void setSmartStep(double step);
    void setPrefix(const QString &prefix);
    void setSuffix(const QString &suffix);
    void setUnit(const QString &unit);
    void setTrackBackground(const QString &name);
    void setValue(double value);
    double value() const;

    DoubleSlider *slider() const { return m_slider; }
    DoubleSpinBox *spinBox() const { return m_spinBox; }

    QSize sizeHint() const override;

signals:
    void valueChanging(double value);
    void valueChanged(double value);
    void editingStarted();
    void editingFinished();

public slots:
    void setSliderValue(double value);
    void setSpinnerFocus();
    void emitValueChanged();

private:
    int scaled(double value) const;

    QHBoxLayout *m_layout;
    DoubleSlider *m_slider;
    DoubleSpinBox *m_spinBox;
    double m_lastFinalValue = 0.0;
    QString m_trackBackground;
};
