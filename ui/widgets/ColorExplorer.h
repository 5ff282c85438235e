#pragma once

#include <QColor>
#include <QDialog>
#include <QGraphicsScene>

class ColorExplorerPreview;
class QGraphicsView;
class QTimer;

// The screen eye-dropper: a small frameless window that follows the mouse, shows the pixels around
// the cursor magnified ten times and reports the centre pixel converted from the monitor's profile
// to sRGB. A release reports it as colorChanged, a double click as colorAccepted; Escape rejects.
class ColorExplorer : public QDialog
{
    Q_OBJECT

public:
    explicit ColorExplorer(QWidget *parent = nullptr);
    ~ColorExplorer() override;

    // Shows the window and grabs the mouse; nothing happens when there is no screen for it.
    void start();
    QColor selectedColor() const { return m_selectedColor; }

    // The rendering intent of the open project for screen conversions, perceptual without one.
    static int currentRenderingIntent();

signals:
    void colorChanged(QColor selectedColor);
    void colorAccepted(QColor selectedColor);

public slots:
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish();

    int m_centerColumn = 6;
    int m_centerRow = 6;
    QColor m_centerOutlineColor{255, 0, 0, 255};
    QColor m_gridColor{0, 0, 0, 75};
    QGraphicsView *m_preview;
    QGraphicsScene m_scene;
    ColorExplorerPreview *m_previewItem;
    QColor m_selectedColor;
    QTimer *m_refreshTimer;
};
