/*
 * Declares a side panel that edits one layer at a time through spin boxes, drop-downs, buttons and
 * a popup. The layer comes in through updateSelectedLayer() and is held in a guarded pointer,
 * while the public slots take the new values as plain ints, doubles and bools. Private push
 * helpers stand between those slots and the layer, two of them taking a flag for the axis. The
 * widget pointers start out null, so code that uses them depends on the form having been built.
 */
#pragma once

#include "ui/panels/LayerPropertyPanel.h"

#include <QColor>
#include <QList>
#include <QPointer>

// Pointers to these types are all the header needs, so declarations are enough. A source file that
// calls into one of them must include its full header.
class AlphaSliderSpinBox;
class BlendModePicker;
class ColorPickerWell;
class DoubleSpinBox;
class DropdownBox;
class PositionOrigin;
class QButtonGroup;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace Project {
class Layer;
// The class has the same name as its namespace, so code outside the namespace has to write
// Project::Project.
class Project;
}

// The side panel that shows and edits how the selected layer is placed and composited: blend mode,
// opacity, colour, scale with fill mode and aspect lock, position with its origin, anchor, rotation
// and flips. Every edit is an undo command; the panel follows the layer's state.
class TransformControls : public LayerPropertyPanel
{
    Q_OBJECT

public:
    explicit TransformControls(QWidget *parent = nullptr);
    ~TransformControls() override;

    // Qt calls this for objects on which the panel was installed as event filter. Returning true
    // stops the event before the watched object sees it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Null until the popup has been set, so callers need to check the result.
    PositionOrigin *originPopup() const { return m_originPopup; }

public slots:
    void setProject(Project::Project *project);
    void updateSelectedLayer(Project::Layer *newLayer);
    void updateLayerProperties();
    bool isLayerClean();
    void resetAdjustments();
    void blendModeChanged(int newBlendMode);
    void opacityChanging(int newOpacity);
    void opacityChanged(int newOpacity);
    void originChanged(int newOrigin);
    void translateXChanged(double newPos);
    void translateYChanged(double newPos);
    void fillModeChanged(int newFillMode);
    void scaleXChanged(double newScale);
    void scaleYChanged(double newScale);
    void scaleLockToggled(bool isNowToggled);
    void anchorXChanged(double newPercentage);
    void anchorYChanged(double newPercentage);
    void rotationChanged(double newRotation);
    void rotateClockwise();
    void rotateCounterClockwise();
    void flipHToggled();
    void flipVToggled();
    void showRow(int rowIndex);
    void hideRow(int rowIndex);
    void updateLayout();

private:
    void buildForm();
    void connectControls();
    void pushProperty(const char *property, const QVariant &value, bool closing);
    void pushAnchor(bool xAxis, double newPercentage);
    void pushScale(bool xAxis, double newScale);
    // Takes a QObject, the type in which eventFilter() receives its watched object, so that
    // pointer can be passed on without a cast.
    void resetRow(QObject *label);
    void originPressed();
    void originReleased();
    void setRowVisible(int rowIndex, bool visible);

    // Turns null by itself when the layer is destroyed elsewhere, so test it before each use
    // instead of caching the raw pointer.
    QPointer<Project::Layer> m_layer;
    PositionOrigin *m_originPopup = nullptr;
    bool m_popupWasOpen = false;

    // The form.
    QGridLayout *m_blendingGrid = nullptr;
    QGridLayout *m_transformGrid = nullptr;
    QLabel *m_labelBlend = nullptr;
    BlendModePicker *m_blendMode = nullptr;
    QLabel *m_labelOpacity = nullptr;
    AlphaSliderSpinBox *m_opacity = nullptr;
    QLabel *m_labelColor = nullptr;
    ColorPickerWell *m_color = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_flipContainer = nullptr;
    QPushButton *m_flipVertical = nullptr;
    QPushButton *m_flipHorizontal = nullptr;
    QWidget *m_scaleContainer = nullptr;
    DropdownBox *m_fillMode = nullptr;
    QWidget *m_scaleXY = nullptr;
    DoubleSpinBox *m_scaleX = nullptr;
    QToolButton *m_scaleLock = nullptr;
    DoubleSpinBox *m_scaleY = nullptr;
    QWidget *m_rotateContainer = nullptr;
    DoubleSpinBox *m_rotate = nullptr;
    QPushButton *m_rotateClockwise = nullptr;
    QPushButton *m_rotateCounterClockwise = nullptr;
    QWidget *m_anchorContainer = nullptr;
    DoubleSpinBox *m_anchorX = nullptr;
    DoubleSpinBox *m_anchorY = nullptr;
    QWidget *m_labelScaleContainer = nullptr;
    QLabel *m_labelScale = nullptr;
    QWidget *m_positionContainer = nullptr;
    QWidget *m_translateContainer = nullptr;
    DoubleSpinBox *m_translateX = nullptr;
    DoubleSpinBox *m_translateY = nullptr;
    QPushButton *m_origin = nullptr;
    QButtonGroup *m_originGroup = nullptr;
    QLabel *m_labelAnchor = nullptr;
    QLabel *m_labelRotation = nullptr;
    QLabel *m_labelFlip = nullptr;
    QLabel *m_labelPosition = nullptr;
};
