#pragma once

#include "ui/widgets/GradientPropertyEditor.h"

class DoubleSpinBox;
class QLabel;
class RotationDialSpinBox;

// Edits a radial gradient property: the colour stops on a bar, the centre and size in percent and
// the rotation in whole degrees. The whole state travels as one map ("gradient-editor-radial").
class RadialGradientEditor : public GradientPropertyEditor
{
    Q_OBJECT

public:
    explicit RadialGradientEditor(QWidget *parent = nullptr);
    ~RadialGradientEditor() override;

protected:
    QVariantMap formValues() const override;
    void showFormValues(const QVariantMap &values) override;
    void resetInputsOf(QLabel *label) override;

private:
    QLabel *m_labelCenter = nullptr;
    QLabel *m_labelSize = nullptr;
    QLabel *m_labelRotation = nullptr;
    DoubleSpinBox *m_centerX = nullptr;
    DoubleSpinBox *m_centerY = nullptr;
    DoubleSpinBox *m_width = nullptr;
    DoubleSpinBox *m_height = nullptr;
    RotationDialSpinBox *m_rotation = nullptr;
};
