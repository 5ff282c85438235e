#pragma once

#include "ui/widgets/CurvesEditorToneHandle.h"
#include "ui/widgets/PickEdit.h"

#include <QList>
#include <QMap>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class ColorExplorer;
class CurvesEditorBackground;
class CurvesEditorGraphPoint;
class CurvesEditorHistogram;
class QButtonGroup;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QOpenGLTexture;
class QPushButton;

// The editor of a tone curve per channel (composite, red, green, blue, alpha): control points on a
// graph over the layer's histogram, black and white point handles under it and eye-droppers that
// take a tone, a black point or a white point from the screen. Its whole state is one value map. A tone
// or point taken with an eye-dropper is the editor's pick (see PickEdit), with the whole map as its
// value: accepted on the colour taken, cancelled when the eye-dropper is dismissed.
class CurvesEditor : public QWidget
{
    Q_OBJECT

public:
    enum Channel { All = 0, Red = 1, Green = 2, Blue = 3, Alpha = 4 };
    Q_ENUM(Channel)

    enum PickMode { PickBlack = 0, PickTone = 1, PickWhite = 2 };

    explicit CurvesEditor(QWidget *parent = nullptr);
    ~CurvesEditor() override;

    void setMaxPointsPerChannel(int maximum);
    void setValues(const QVariantMap &values);
    QVariantMap values() const;

    static Channel channelFromName(const QString &name);
    static QString channelName(int channel);
    static int toneOfColor(const QColor &color);

    Channel channel() const { return m_channel; }
    bool isDragging() const { return m_dragging; }

    // Geometry and point access for the graph items.
    QGraphicsScene *scene() const { return m_scene; }
    QGraphicsView *graphicsView() const { return m_view; }
    QRectF graphRect() const;
    double toneToX(int tone) const;
    double shiftToY(int shift) const;
    int xToTone(double x) const;
    int yToShift(double y) const;
    const QList<CurvesEditorGraphPoint *> &currentPoints() const;
    const QList<CurvesEditorGraphPoint *> &channelPoints(int channel) const;
    CurvesEditorGraphPoint *firstPoint() const;
    CurvesEditorGraphPoint *lastPoint() const;
    CurvesEditorGraphPoint *nextPoint(const CurvesEditorGraphPoint *point) const;
    CurvesEditorGraphPoint *activePoint() const { return m_activePoint; }
    void clearActivePoint() { m_activePoint = nullptr; }
    CurvesEditorToneHandle *blackHandle() const { return m_blackHandle; }
    CurvesEditorToneHandle *whiteHandle() const { return m_whiteHandle; }
    QGraphicsPathItem *curveItem() const { return m_curve; }
    QGraphicsRectItem *disabledOverlay() const { return m_disabledOverlay; }
    CurvesEditorHistogram *histogram() const { return m_histogram; }
    ColorExplorer *eyeDropper() const { return m_eyeDropper; }
    PickEdit *pickEdit() { return &m_pickEdit; }

    void pickColor(int mode);
    void applyPickedColor(int mode, const QColor &color);
    void updateCurve();
    void updatePointPositions();
    void updateToneHandles();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valuesChanging(QVariantMap values);
    void valuesChanged(QVariantMap values);
    void pickingColor();
    void pickedColor();

public slots:
    void setChannel(CurvesEditor::Channel newChannel);
    void updateHistogram(std::shared_ptr<QOpenGLTexture> texture);
    void uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);

protected slots:
    void addPoint(QPointF coord);
    void addPointAtTone(int tone, int shift, QPointF coord);
    void pointMoved(CurvesEditorGraphPoint *point, QPointF pos);
    void removePoint(CurvesEditorGraphPoint *point);
    void pointReleased();
    void toneHandleMoved(CurvesEditorToneHandle::Role role, QPointF pos);
    void toneHandleReleased();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void fitGraphToContainer();
    void createDefaultPoints();
    CurvesEditorGraphPoint *createPoint(int tone, int shift, const QPointF &position);
    void insertPoint(QList<CurvesEditorGraphPoint *> &list, CurvesEditorGraphPoint *point);
    // Adds a point of the current channel without a report; false when the channel is full or has a
    // point of that tone already, which is then selected.
    bool placePointAtTone(int tone, int shift, const QPointF &coord);
    void emitValuesChanged();
    QPushButton *pickButton(int mode) const;

    QPen m_allPen;
    QPen m_redPen;
    QPen m_greenPen;
    QPen m_bluePen;

    QWidget *m_graphContainer;
    CurvesEditorHistogram *m_histogram;
    QGraphicsView *m_view;
    QButtonGroup *m_channelButtons;
    QList<QPushButton *> m_channelButtonList;
    QPushButton *m_toneButton;
    QPushButton *m_blackButton;
    QPushButton *m_whiteButton;

    ColorExplorer *m_eyeDropper = nullptr;
    PickEdit m_pickEdit;
    bool m_dragging = false;
    Channel m_channel = All;
    QGraphicsScene *m_scene;
    CurvesEditorGraphPoint *m_activePoint = nullptr;
    CurvesEditorBackground *m_background;
    CurvesEditorToneHandle *m_whiteHandle;
    CurvesEditorToneHandle *m_blackHandle;
    int m_maxPointsPerChannel = 32;
    QMap<int, QList<CurvesEditorGraphPoint *>> m_points;
    QGraphicsPathItem *m_curve;
    QGraphicsRectItem *m_disabledOverlay;
};
