#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPen>
#include <QVariantList>

class QGraphicsPathItem;
class SaturationEditorBoard;
class SaturationEditorHandle;

// Edits a saturation shift (-1..1) per hue as a smooth periodic curve through control points on a
// hue spectrum. The whole state travels as one list ("saturation-editor").
class SaturationEditor : public QGraphicsView
{
    Q_OBJECT

public:
    explicit SaturationEditor(QWidget *parent = nullptr);
    ~SaturationEditor() override;

    void setMaxHandles(int maxHandles);
    void setValues(const QVariantList &values);
    QVariantList values() const;

    int hueAt(double x) const;
    double shiftAt(double y) const;
    QPointF pointFor(int hue, double shift) const;
    // Called by the board when the left button is released on it.
    void addHandleAt(const QPointF &point);
    // The x range a moved handle may take: between its neighbours.
    void dragRange(const SaturationEditorHandle *handle, double *lower, double *upper) const;
    QPainterPath curvePath() const;

signals:
    void valuesChanging(QVariantList);
    void valuesChanged(QVariantList);

protected slots:
    void handleDelete(SaturationEditorHandle *handle);
    void handleMoved(SaturationEditorHandle *handle, QPointF newPos);
    void handleReleased();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SaturationEditorHandle *createHandle(int hue, double shift, const QPointF &point);
    void insertHandle(SaturationEditorHandle *handle);
    void updateCurve();

    QPen m_curvePen{QColor(219, 219, 219), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    QGraphicsScene *m_scene = nullptr;
    bool m_dragging = false;
    SaturationEditorBoard *m_board = nullptr;
    int m_maxHandles = 64;
    QList<SaturationEditorHandle *> m_handles;
    QGraphicsPathItem *m_curve = nullptr;
};
