#pragma once

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class AlphaSlider;
class BicolorButton;
class ColorExplorer;
class ColorPickerBoard;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class SpinBox;

// The program's colour chooser: a saturation x value board, hue and alpha sliders, hex and channel
// fields, the screen eye-dropper, a reset button showing the new and previous colour, a live-preview
// switch and Cancel / OK. It edits one colour in HSV terms.
//
// Each showing is one edit of that colour and ends in exactly one report, whatever closes it:
// colorChangeAccepted (OK, Return in any input but the hex field, whose Return applies its text, or
// a button, which Return presses as Space does, a click elsewhere, its owner accepting or hiding
// it) or colorChangeCancelled (Cancel, Escape, the window's close button), the selected colour having
// gone back to the previous one first. The previous colour is the one accepted last.
class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPicker(const QColor &initialColor = QColor(), QWidget *parent = nullptr);
    ~ColorPicker() override;

    QColor selectedColor() const { return m_selectedColor; }
    QColor previousColor() const { return m_previousColor; }
    bool livePreview() const { return m_livePreview; }

    // The control that opened the picker and ends the pick itself when it is clicked again: the
    // click on it that takes the activation away does not close the picker.
    void setOpener(QWidget *opener);

    // Places the corner of the picker's frame at the point (global), or as near as keeps its whole window,
    // the frame and whatever else the window manager keeps about it, within the window it opens over (with
    // at least room for a frame 20 wide and 40 high there) and on the screen. Once the window manager has
    // framed it the picker places itself again, where that takes other room than it allowed.
    void moveWithinWindow(const QPoint &point);
    void moveWithinWindow(int x, int y);
    // Refreshes every input from the selected colour.
    void updateFields();

    ColorExplorer *colorExplorer() const { return m_explorer; }

signals:
    void colorChanged(QColor newColor);
    void colorChangeAccepted(QColor newColor);
    void colorChangeCancelled();
    void pickingStarted();
    void pickingEnded();

public slots:
    void setLivePreviewSupported(bool enabled);
    void setIncludeAlpha(bool alpha);
    void setPreviousColor(const QColor &newColor);
    void setSelectedColor(const QColor &newColor);
    void setSelectedColor(const QColor &newColor, bool hasAlpha);
    void updateHexValue();
    void updateColorFromRGBA();
    void updateColorFromHex();
    void updateColorFromHue(int value);
    void updateColorToAlpha(int percent);
    void resetSelectedColor();
    void showColorExplorer();
    void setLivePreview(bool enabled);
    void acceptAndClose();
    void rejectAndClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    // A colour from the board, the hue slider or the eye-dropper arrives opaque and keeps the alpha
    // of the A field.
    void selectWithFieldAlpha(QColor color);
    QString hexText() const;
    // Where moveWithinWindow asked for the picker, with what the window manager keeps about it now.
    void placeAsAsked();

    ColorPickerBoard *m_board;
    QPushButton *m_explorerButton;
    QSlider *m_hueSlider;
    AlphaSlider *m_alphaSlider;
    QLineEdit *m_hexInput;
    SpinBox *m_red;
    SpinBox *m_green;
    SpinBox *m_blue;
    SpinBox *m_alpha;
    QLabel *m_alphaLabel;
    BicolorButton *m_resetButton;
    QCheckBox *m_livePreviewInput;
    QPushButton *m_cancelButton;
    QPushButton *m_acceptButton;

    ColorExplorer *m_explorer;
    QPointer<QWidget> m_opener;
    QColor m_selectedColor;
    QColor m_previousColor;
    bool m_livePreview = true;
    bool m_includeAlpha = true;
    // Shown for an edit that has not ended yet: each showing ends in exactly one report, accepted or
    // cancelled, whatever closes the picker.
    bool m_open = false;
    // The point moveWithinWindow asked for this showing, and the window the picker opens over.
    std::optional<QPoint> m_askedAt;
    QPointer<QWidget> m_askedOver;
    // The frame the window manager draws about the picker, and all that its window keeps about it, as the
    // picker last stood framed.
    QMargins m_drawnFrame;
    QMargins m_frame;
    // Shown where asked, the picker has not stood framed yet this showing.
    bool m_placeWhenFramed = false;
};
