#pragma once

#include "ui/panels/PropertyRowItem.h"

#include <QPointer>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TextValidator;

namespace Project {
class Maskable;
class Project;
namespace Masks {
class Mask;
}
}

// One row of a mask list: the header of one mask (on/off and expand toggles, the name with its
// in-place editor, the three modes that combine it with the masks before it) over the controls of
// its mask type. Every edit is an undo command on the project's stack; the row follows the mask's
// stateChanged (header) and renderChanged (controls).
class MaskItem : public PropertyRowItem
{
    Q_OBJECT

public:
    MaskItem(Project::Project *project, Project::Maskable *owner, Project::Masks::Mask *mask,
             QWidget *parent = nullptr);
    ~MaskItem() override;

    QUuid uuid() const override;
    Project::Masks::Mask *mask() const;
    // Null once the owner has been destroyed.
    Project::Maskable *owner() const;

    bool startEditingName();
    void setModeButtonsEnabled(bool enabled);

public slots:
    void updateControls();
    void stopEditingName(bool acceptChanges = true);
    void restyleNameEditor(bool isValid);
    void toggleActive(bool newState);
    void togglePropertyControls(bool visible);
    void generatePropertyControls();
    void generateAlphaMaskControls();
    void generateColorMaskControls();
    void generateEdgeMaskControls();
    void generateGradientMaskControls();
    void generateLuminanceMaskControls();
    void generateVectorMaskControls();
    void generateAreaMaskControls();
    void updateLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgetTree();
    void pushValue(const QString &propertyName, const QVariant &newValue, bool closing) override;
    void pushMultiPropertyChange(const QVariantMap &values, bool closing);
    QLabel *propertyLabel(const QString &text, const QString &property, const QString &toolTip = QString());
    void setColorPicking(bool picking);

    QPointer<Project::Project> m_project;
    Project::Maskable *m_owner;
    QPointer<QObject> m_ownerObject;
    QPointer<Project::Masks::Mask> m_mask;
    bool m_modeButtonsEnabled = true;
    bool m_pickingColor = false;

    QCheckBox *m_activeToggle = nullptr;
    QLineEdit *m_maskName = nullptr;
    QWidget *m_modes = nullptr;
    QHBoxLayout *m_modesLayout = nullptr;
    QPushButton *m_union = nullptr;
    QPushButton *m_subtract = nullptr;
    QPushButton *m_intersect = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    TextValidator *m_validator = nullptr;
};
