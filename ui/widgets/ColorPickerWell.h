#pragma once

#include <QColor>
#include <QWidget>

class ColorPicker;

// The colour input of forms: a swatch that opens its own picker next to it and reports the edit as
// valueChanging while the user works and valueChanged when the user accepts.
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

    bool eventFilter(QObject *watched, QEvent *event) override;
    // A swatch twice as wide as the style sheet makes it high; never narrower than a square.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanging(QColor color);
    void valueChanged(QColor color);
    void changeCancelled();
    void pickingStarted();
    void pickingEnded();

public slots:
    void updateColor(const QColor &newColor);
    void setColor(const QColor &newColor, bool forceEmit);
    void setColor(const QColor &newColor);
    void setSelectedColor(const QColor &newColor);
    void setIncludeAlpha(bool alpha);
    void setLivePreviewSupported(bool enabled);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static void enableGlobalUndo(bool enabled);

    QColor m_color{255, 0, 0, 255};
    ColorPicker *m_picker;
    bool m_includeAlpha = true;
};
