#pragma once

#include <QVariantMap>
#include <QWidget>

class DoubleSpinBox;
class GradientSlider;
class QLabel;
class RotationDialSpinBox;

// Edits a radial gradient property: the colour stops on a bar, the centre and size in percent and
// the rotation in whole degrees. The whole state travels as one map ("gradient-editor-radial").
class RadialGradientEditor : public QWidget
{
    Q_OBJECT

public:
    explicit RadialGradientEditor(QWidget *parent = nullptr);
    ~RadialGradientEditor() override;

    void setValues(const QVariantMap &values);
    QVariantMap values() const;
    void setMaxStops(int maxStops);

signals:
    void valuesChanging(QVariantMap);
    void valuesChanged(QVariantMap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startChange();
    void finishChange();

    GradientSlider *m_slider = nullptr;
    QLabel *m_labelCenter = nullptr;
    QLabel *m_labelSize = nullptr;
    QLabel *m_labelRotation = nullptr;
    DoubleSpinBox *m_centerX = nullptr;
    DoubleSpinBox *m_centerY = nullptr;
    DoubleSpinBox *m_width = nullptr;
    DoubleSpinBox *m_height = nullptr;
    RotationDialSpinBox *m_rotation = nullptr;
    bool m_changing = false;
};
