#pragma once

#include "ui/widgets/PickEdit.h"

#include <QColor>
#include <QWidget>

class ColorPicker;

// The colour input of forms: a swatch that opens its own picker next to it.
//
// Each opening is one pick, the well's edit (see PickEdit): it opens with the picker, shows each live
// colour while the picker is open, and ends exactly once whatever ends it, accepted on the colour shown
// (OK, Return, a click elsewhere, the well clicked again or hidden) or cancelled back to the colour
// accepted last (Cancel, Escape, the picker's close button). Setting the colour from outside is no
// pick. While the picker's eye-dropper is out, between pickingStarted and pickingEnded, the user picks
// from the screen.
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
    PickEdit *pickEdit() { return &m_pickEdit; }
    // Ends a pick in progress keeping the colour shown, as a click elsewhere does.
    void acceptPick();

    // A swatch twice as wide as the style sheet makes it high; never narrower than a square.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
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
    void endEdit(bool accepted);
    void endPicking();

    QColor m_color{255, 0, 0, 255};
    ColorPicker *m_picker;
    PickEdit m_pickEdit;
    bool m_includeAlpha = true;
    bool m_editing = false;
    // The picker's eye-dropper is out.
    bool m_picking = false;
    // The key that opens the picker, while it is held down on the well.
    int m_openingKey = 0;
};
