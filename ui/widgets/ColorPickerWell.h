#pragma once

#include <QColor>
#include <QWidget>

class ColorPicker;

// The colour input of forms: a swatch that opens its own picker next to it.
//
// Each opening is one pick, which the well reports as editStarted when the picker opens, valueChanging
// with each live colour while it is open, and editEnded exactly once with the colour the pick ends on,
// whatever ends it (OK, Cancel, Escape, Return, a click elsewhere, the well clicked again or hidden): the
// colour accepted, or after a cancel the colour accepted last. Setting the colour from outside reports
// nothing. While the picker's eye-dropper is out, between pickingStarted and pickingEnded, the user
// picks from the screen.
class ColorPickerWell : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPickerWell(QWidget *parent = nullptr);
    ~ColorPickerWell() override;

    QColor color() const { return m_color; }
    bool isPickerVisible() const;
    void showPicker();
    ColorPicker *picker() const { return m_picker; }
    // Ends a pick in progress keeping the colour shown, as a click elsewhere does.
    void acceptPick();

    // A swatch twice as wide as the style sheet makes it high; never narrower than a square.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editStarted();
    void valueChanging(QColor color);
    void editEnded(QColor color);
    void pickingStarted();
    void pickingEnded();

public slots:
    void setColor(const QColor &newColor);
    void setSelectedColor(const QColor &newColor);
    void setIncludeAlpha(bool alpha);
    void setLivePreviewSupported(bool enabled);

protected:
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static void enableGlobalUndo(bool enabled);
    void endEdit();
    void endPicking();

    QColor m_color{255, 0, 0, 255};
    ColorPicker *m_picker;
    bool m_includeAlpha = true;
    bool m_editing = false;
    // The picker's eye-dropper is out.
    bool m_picking = false;
    // The key that opens the picker, while it is held down on the well.
    int m_openingKey = 0;
};
