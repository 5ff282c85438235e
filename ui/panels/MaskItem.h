#pragma once

#include "ui/widgets/TabChain.h"
#include "ui/widgets/WidgetListItem.h"

#include <QPointer>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TextValidator;
class ToggleButton;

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
class MaskItem : public WidgetListItem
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
    void changingProperty(const QString &propertyName, const QVariant &newValue);
    void changedProperty(const QString &propertyName, const QVariant &newValue);
    void updateLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildWidgetTree();
    void pushPropertyChange(const QString &propertyName, const QVariant &newValue, bool closing);
    void pushMultiPropertyChange(const QVariantMap &values, bool closing);
    QLabel *propertyLabel(const QString &text, const QString &property, const QString &toolTip = QString());
    void setColorPicking(bool picking);

    QPointer<Project::Project> m_project;
    Project::Maskable *m_owner;
    QPointer<QObject> m_ownerObject;
    QPointer<Project::Masks::Mask> m_mask;
    bool m_modeButtonsEnabled = true;
    bool m_pickingColor = false;
    TabChain m_focusList{TabChain::VisibleAndEnabled, 2, TabChain::HandOn};

    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerLayout = nullptr;
    QCheckBox *m_activeToggle = nullptr;
    ToggleButton *m_contentsToggle = nullptr;
    QLineEdit *m_maskName = nullptr;
    QWidget *m_modes = nullptr;
    QHBoxLayout *m_modesLayout = nullptr;
    QPushButton *m_union = nullptr;
    QPushButton *m_subtract = nullptr;
    QPushButton *m_intersect = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QWidget *m_maskProperties = nullptr;
    QVBoxLayout *m_propertiesOuterLayout = nullptr;
    QGridLayout *m_propertiesLayout = nullptr;
    TextValidator *m_validator = nullptr;
};
