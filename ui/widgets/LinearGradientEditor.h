#pragma once

#include "ui/widgets/GradientPropertyEditor.h"

class DoubleSpinBox;
class QLabel;

// Edits a linear gradient property: the colour stops on a bar and the start and end points in
// percent. The whole state travels as one map ("gradient-editor-linear").
class LinearGradientEditor : public GradientPropertyEditor
{
    Q_OBJECT

public:
    explicit LinearGradientEditor(QWidget *parent = nullptr);
    ~LinearGradientEditor() override;

protected:
    QVariantMap formValues() const override;
    void showFormValues(const QVariantMap &values) override;
    void resetInputsOf(QLabel *label) override;

private:
    void showPoints();

    QLabel *m_labelFrom = nullptr;
    QLabel *m_labelTo = nullptr;
    DoubleSpinBox *m_fromX = nullptr;
    DoubleSpinBox *m_fromY = nullptr;
    DoubleSpinBox *m_toX = nullptr;
    DoubleSpinBox *m_toY = nullptr;
    double m_from[2] = {0.0, 0.0};
    double m_to[2] = {0.0, 0.0};
};
