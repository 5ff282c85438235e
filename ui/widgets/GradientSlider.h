#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QList>
#include <QPair>

class ColorPicker;
class GradientSliderBoard;
class GradientSliderHandle;

// The colour-stop bar of the gradient editors: a click adds a stop (and opens the colour popup for
// it), interior stops are dragged along the bar or deleted with the right button, a double click
// edits a stop's colour. The owner reads the whole list after each signal.
//
// Each opening of the popup is one pick of a stop's colour: pickStarted as it opens, handleColorChanging
// with each live colour the popup shows (a stop added for the pick is the first, with live preview on),
// and then exactly once handleAdded or handleColorChanged as it is accepted, or pickCancelled with the
// added stop gone again or the stop back at its colour.
class GradientSlider : public QGraphicsView
{
    Q_OBJECT

public:
    using Stop = QPair<double, QColor>;

    explicit GradientSlider(QWidget *parent = nullptr);
    ~GradientSlider() override;

    void setMaxStops(int maxStops);
    void setStops(const QList<Stop> &stops);
    QList<Stop> stops() const;

    // A bar position (0..1) for a scene x.
    double positionAt(double x) const;
    // Called by the board when the left button is released on it.
    void addStopAt(const QPointF &scenePoint);
    // The x range a dragged interior stop may take: between its neighbours.
    void dragRange(const GradientSliderHandle *handle, double *lower, double *upper) const;
    ColorPicker *colorPicker() const { return m_picker; }

    // The gradient's colour at t (0..1) as drawn on the board.
    static QColor colorAt(const QList<Stop> &stops, double t);
    // The colour of a stop added at weight c (0..1) between two stops: alpha by c, colour leaning
    // towards the more opaque neighbour.
    static QColor newStopColor(const QColor &before, const QColor &after, double c);

signals:
    void pickStarted();
    void handleAdded();
    void handleRemoved();
    void handlePressed();
    void handleDragged();
    void handleReleased();
    void handleColorChanging();
    void handleColorChanged();
    void pickCancelled();

protected slots:
    void showColorPicker(GradientSliderHandle *handle, QColor initialColor, bool isInitialInsert);
    void pickerColorChanged(QColor color);
    void pickerColorAccepted(QColor color);
    void pickerCancelled();
    void hideColorPicker();
    void handleMoved();
    void handleDelete(GradientSliderHandle *handle);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    GradientSliderHandle *createHandle(const QColor &color, double position, bool endStop);
    void placeHandle(GradientSliderHandle *handle) const;
    double handleX(const GradientSliderHandle *handle) const;
    void removeHandle(GradientSliderHandle *handle);

    ColorPicker *m_picker = nullptr;
    int m_maxStops = 64;
    GradientSliderBoard *m_board = nullptr;
    QList<GradientSliderHandle *> m_handles;
    GradientSliderHandle *m_pickerTarget = nullptr;
    bool m_initialInsert = false;
    int m_handleWidth = 10;
    int m_handleHeight = 26;
};
