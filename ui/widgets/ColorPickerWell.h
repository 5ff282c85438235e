#pragma once

#include <QColor>
#include <QWidget>

class ColorPicker;

// The colour input of forms: a swatch that opens its own picker next to it and reports the edit as
// valueChanging while the user works and valueChanged when the user accepts.
//
// A pick has an explicit lifetime for owners that make it one step of their own: editStarted when
// the picker opens, valueChanging with each live colour, and editEnded exactly once with the colour
// the pick ends on, whatever ends it (OK, Cancel, Escape, Return, a click elsewhere, the well clicked
// again or hidden): the colour accepted, or after a cancel the colour accepted last.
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
    void valueChanging(QColor color);
    void valueChanged(QColor color);
    void changeCancelled();
    void pickingStarted();
    void pickingEnded();
    void editStarted();
    void editEnded(QColor color);

public slots:
    void updateColor(const QColor &newColor);
    void setColor(const QColor &newColor, bool forceEmit);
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

    QColor m_color{255, 0, 0, 255};
    ColorPicker *m_picker;
    bool m_includeAlpha = true;
    bool m_editing = false;
    // The key that opens the picker, while it is held down on the well.
    int m_openingKey = 0;
};
