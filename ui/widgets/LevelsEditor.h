#pragma once

#include "ui/widgets/LevelsEditorHandle.h"
#include "ui/widgets/PickEdit.h"

#include <QMap>
#include <QPointer>
#include <QUuid>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class ColorExplorer;
class DoubleSpinBox;
class LevelsEditorBackground;
class LevelsEditorHistogram;
class QButtonGroup;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QOpenGLTexture;
class QPushButton;

// Edits a levels property: per channel an input black, white and gamma and an output black and
// white, over the effect's histogram, with handles, numeric inputs and screen eye-droppers for the
// input points. The whole state travels as one map ("levels-editor"), read with the same keys by
// the levels effect. A point taken with an eye-dropper is the editor's pick (see PickEdit), with the
// whole map as its value: accepted on the colour taken, cancelled when the eye-dropper is dismissed.
class LevelsEditor : public QWidget
{
    Q_OBJECT

public:
    enum Channel { All = 0, Red = 1, Green = 2, Blue = 3 };
    Q_ENUM(Channel)

    explicit LevelsEditor(QWidget *parent = nullptr);
    ~LevelsEditor() override;

    void setValues(const QVariantMap &values);
    QVariantMap values() const;
    PickEdit *pickEdit() { return &m_pickEdit; }

    // Geometry the handles clamp themselves by.
    double sceneWidth() const;
    double handleX(LevelsEditorHandle::Role role) const;

signals:
    void valuesChanging(QVariantMap values);
    void valuesChanged(QVariantMap values);
    void pickingColor();
    void pickedColor();

public slots:
    void setChannel(LevelsEditor::Channel newChannel);
    void updateHistogram(std::shared_ptr<QOpenGLTexture> texture);
    void uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);
    void handleMoved(LevelsEditorHandle::Role role, QPointF pos);
    void handleReleased();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum Quantity { InputBlackValue, InputWhiteValue, OutputGammaValue, OutputBlackValue, OutputWhiteValue };
    enum Point { BlackPoint, WhitePoint };

    void buildForm();
    void configureInputs();
    void selectChannel(Channel channel);
    void updateHandles();
    void placeGammaHandle();
    void updateSpinners();
    void updateInputLimits();
    void fitGraph();
    void pickPoint(Point point);
    void applyPickedColor(Point point, const QColor &color);
    float entry(Quantity quantity, int channel) const;
    double valueX(double value) const;
    double inputRowY() const;

    // Widget tree.
    QWidget *m_containerGraphs = nullptr;
    LevelsEditorHistogram *m_glGraph = nullptr;
    QGraphicsView *m_graphicsView = nullptr;
    DoubleSpinBox *m_inputBlack = nullptr;
    DoubleSpinBox *m_inputWhite = nullptr;
    DoubleSpinBox *m_outputBlack = nullptr;
    DoubleSpinBox *m_outputWhite = nullptr;
    DoubleSpinBox *m_outputGamma = nullptr;
    QPushButton *m_channelButtons[4] = {};
    QButtonGroup *m_channelGroup = nullptr;
    QPushButton *m_pickBlack = nullptr;
    QPushButton *m_pickWhite = nullptr;

    QPointer<ColorExplorer> m_eyeDropper;
    PickEdit m_pickEdit;
    bool m_dragging = false;
    Channel m_channel = All;
    QMap<int, float> m_tables[5];
    QGraphicsScene *m_scene = nullptr;
    LevelsEditorBackground *m_background = nullptr;
    LevelsEditorHandle *m_handles[5] = {};
    QGraphicsRectItem *m_disabledOverlay = nullptr;
};
