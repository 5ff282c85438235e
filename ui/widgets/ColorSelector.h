#pragma once

#include "ui/widgets/PickEdit.h"

#include <QList>
#include <QPointF>
#include <QVariantMap>
#include <QWidget>

class ColorExplorer;
class ColorSelectorBoard;
class ColorSelectorHandle;
class ColorSelectorInvertOverlay;
class ColorSelectorRange;
class CheckBox;
class IntSliderSpinBox;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QGridLayout;
class QLabel;
class QPushButton;

// Edits a range of colours by hue and saturation: a rectangle in the middle of a board showing every
// hue; the band scrolls under it to choose the centre hue, its sides set the hue span and its top and
// bottom the saturation limits; plus softness, invert and preview. The whole state travels as one
// value map (values / setValues). A hue taken with the eye-dropper is the selector's pick (see
// PickEdit), with the whole map as its value: accepted on the colour taken, cancelled when the
// eye-dropper is dismissed.
class ColorSelector : public QWidget
{
    Q_OBJECT

public:
    explicit ColorSelector(QWidget *parent = nullptr);
    ~ColorSelector() override;

    // Fractions 0..1; they report nothing unless stated.
    void setHue(double hue);
    void setHueSpan(double span);
    void setMaxSaturation(double maximum);
    void setMinSaturation(double minimum);
    void setInvert(bool invert);
    void setSoftness(double softness);
    void setPreviewVisible(bool visible);

    QVariantMap values() const;
    PickEdit *pickEdit() { return &m_pickEdit; }
    void setValues(const QVariantMap &values);
    QList<QWidget *> inputWidgets() const;
    // Moves the softness label and slider into columns 0 and 1 of the grid's row, so that the slider
    // lines up with the grid's other controls; the grid's widget holds them from then on, and the
    // selector keeps driving them.
    void placeSoftnessRow(QGridLayout *grid, int row);

    double hueOffset() const { return m_hueOffset; }
    double hueSpan() const { return m_hueSpan; }
    double minSaturation() const { return m_minSaturation; }
    double maxSaturation() const { return m_maxSaturation; }
    double softness() const { return m_softness; }
    bool invert() const { return m_invert; }
    bool preview() const { return m_preview; }

    ColorSelectorRange *range() const { return m_range; }
    ColorSelectorBoard *board() const { return m_board; }
    QGraphicsView *boardView() const { return m_view; }
    const QList<ColorSelectorHandle *> &handles() const { return m_handles; }
    QGraphicsRectItem *disabledOverlay() const { return m_disabledOverlay; }

    double hueFractionAt(double x) const;
    double saturationAt(double y) const;
    void setHueOffset(double offset);
    void updateRange();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void isEditing(bool editing);
    void valuesChanging(QVariantMap values);
    void valuesChanged(QVariantMap values);

public slots:
    void showColorExplorer();
    void handleMoved(int role, QPointF newPos);
    void handleReleased();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void boardDragged(QPointF delta, bool inX, bool inY, bool inRange);
    void boardClicked(QPointF pos);
    void setMaximumFraction(double maximum);
    void setMinimumFraction(double minimum);
    void dropColorExplorer();
    // Moves the hue band without a report; false when it is there already.
    bool placeHueOffset(double offset);

    QPushButton *m_pickButton;
    CheckBox *m_invertInput;
    CheckBox *m_previewInput;
    QWidget *m_previewWrapper;
    QWidget *m_softnessWrapper;
    QGraphicsView *m_view;
    QLabel *m_softnessLabel;
    IntSliderSpinBox *m_softnessInput;

    QGraphicsScene *m_scene;
    ColorSelectorRange *m_range;
    ColorSelectorBoard *m_board;
    ColorSelectorInvertOverlay *m_invertOverlay;
    QList<ColorSelectorHandle *> m_handles;
    QGraphicsRectItem *m_disabledOverlay;
    ColorExplorer *m_explorer = nullptr;
    PickEdit m_pickEdit;
    double m_hueOffset = 0;
    bool m_invert = false;
    bool m_preview = true;
    double m_softness = 0.2;
    double m_softnessResetValue = 0.3;
    double m_minSaturation = 0.1;
    double m_maxSaturation = 1.0;
    double m_hueSpan = 0.16667;
};
