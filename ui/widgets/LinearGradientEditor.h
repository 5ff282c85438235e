#pragma once

#include <QVariantMap>
#include <QWidget>

class DoubleSpinBox;
class GradientSlider;
class QLabel;

// Edits a linear gradient property: the colour stops on a bar and the start and end points in
// percent. The whole state travels as one map ("gradient-editor-linear").
class LinearGradientEditor : public QWidget
{
    Q_OBJECT

public:
    explicit LinearGradientEditor(QWidget *parent = nullptr);
    ~LinearGradientEditor() override;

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
    void showPoints();

    GradientSlider *m_slider = nullptr;
    QLabel *m_labelFrom = nullptr;
    QLabel *m_labelTo = nullptr;
    DoubleSpinBox *m_fromX = nullptr;
    DoubleSpinBox *m_fromY = nullptr;
    DoubleSpinBox *m_toX = nullptr;
    DoubleSpinBox *m_toY = nullptr;
    bool m_changing = false;
    double m_from[2] = {0.0, 0.0};
    double m_to[2] = {0.0, 0.0};
};
