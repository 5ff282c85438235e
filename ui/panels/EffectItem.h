#pragma once

#include "project/effects/EffectPropertyInfo.h"
#include "ui/panels/PropertyRowItem.h"

#include <QPointer>
#include <QVariant>

#include <functional>

class ElidedLabel;
class MaskList;
class PickEdit;
class QHBoxLayout;
class QMenu;
class QPushButton;
class VisibilityButton;

namespace Project {
class Project;
namespace Effects {
class Effect;
}
}

// One row of the effects panel: the header of one effect (on/off and expand toggles, its name,
// automatic mode, presets, reset, add-mask and mask display buttons), the effect's own mask list
// and one editor per property its plug-in declares. Every edit is an undo command; the row follows
// the effect's signals and hands the effect's values to its plug-in after every change.
class EffectItem : public PropertyRowItem
{
    Q_OBJECT

public:
    EffectItem(Project::Project *project, Project::Effects::Effect *effect, QWidget *parent = nullptr);
    ~EffectItem() override;

    QUuid uuid() const override;
    QPointer<Project::Effects::Effect> effect() const { return m_effect; }
    MaskList *maskList() const { return m_masksList; }
    bool hasSelectedMasks() const;

signals:
    void sizeChanged();
    void masksSelected();

public slots:
    void pasteMask();
    void setSelected(bool state) override;
    void showAddMaskMenu();
    void updateDisplayMode();
    void showMaskDisplayMenu();
    void addMask(int type);
    void updateMasks();
    void resizeMasksList();
    void toggleEffectActive(bool newState);
    void toggleEffectProperties(bool newState);
    void showPresetsMenu();
    void applyPreset();
    void toggleResetButton();
    void resetValues();
    void syncStateToPlugin();
    void updateLayout();

public:
    void generatePropertyControls();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildForm();
    void pushValue(const QString &propertyName, const QVariant &newValue, bool closing) override;
    // Sets the effect's render flags of the modifier keys its plug-in asks for to those held.
    void followHeldKeys(Qt::KeyboardModifiers held);
    void showMenuUnder(QMenu *menu, QPushButton *button);

    // Property editors, one per control type.
    void generateSeparatorControl(EffectPropertyInfo info);
    void generateTabsControl(EffectPropertyInfo info);
    void generateCheckboxControl(EffectPropertyInfo info);
    void generateDropdownControl(EffectPropertyInfo info);
    void generateNumberSliderControl(EffectPropertyInfo info);
    void generateNumberPairControl(EffectPropertyInfo info);
    void generateNumberControl(EffectPropertyInfo info);
    void generateAngleControl(EffectPropertyInfo info);
    void generateBlendModeControl(EffectPropertyInfo info);
    void generateFilePickerControl(EffectPropertyInfo info);
    void generateColorPickerWellControl(EffectPropertyInfo info);
    void generateColorExplorerButtonControl(EffectPropertyInfo info);
    // The linear and radial gradient editors share one interface.
    template <class GradientEditor>
    void generateGradientControl(EffectPropertyInfo info);
    void generateSaturationEditorControl(EffectPropertyInfo info);
    void generateToneColoringEditorControl(EffectPropertyInfo info);
    void generateColorSelectorControl(EffectPropertyInfo info);
    void generateCurvesEditorControl(EffectPropertyInfo info);
    void generateLevelsEditorControl(EffectPropertyInfo info);
    void generateQuadEditorControl(EffectPropertyInfo info);
    void generateOpenGLViewControl(EffectPropertyInfo info);

    // The common steps of every editor.
    int placeEditor(const EffectPropertyInfo &info, QWidget *editor, QWidget *toolTipTarget);
    void placeSpanning(QWidget *editor);
    void followRowVisibility(QWidget *tagged, int row);
    void followEditorVisibility(QWidget *tagged);
    template<typename Setter>
    void followValue(QWidget *tagged, Setter setter);
    // Each pick on an editor is one undo entry of the property (see PickEdit); stored turns the editor's
    // value into the property's.
    void editPicks(PickEdit *edit, const QString &name, std::function<QVariant(const QVariant &)> stored = {});
    void attachTextures(QWidget *editor, bool histogram);

    QPointer<Project::Project> m_project;
    QPointer<Project::Effects::Effect> m_effect;
    bool m_syncing = false;
    // The property of the live edit whose final value is still to come.
    QString m_liveProperty;
    // The render flags of the modifier keys held while the keys are in the row.
    int m_heldModifierFlags = 0;
    QPointer<QMenu> m_presetsMenu;

    VisibilityButton *m_activeToggle = nullptr;
    ElidedLabel *m_effectName = nullptr;
    QWidget *m_effectTools = nullptr;
    QHBoxLayout *m_toolsLayout = nullptr;
    QPushButton *m_auto = nullptr;
    QPushButton *m_presets = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_mask = nullptr;
    QPushButton *m_maskDisplay = nullptr;
    QWidget *m_masksContainer = nullptr;
    QWidget *m_maskDropIndicator = nullptr;
    MaskList *m_masksList = nullptr;
};
