#pragma once

#include <QLabel>
#include <QPixmap>

// A label that shows a picture whole in the room its layout gives it: drawn at its own size where
// that fits, else scaled down to fit, its proportions kept; never scaled up. It asks for the
// picture's size but needs none of it, so a wide picture never widens the window it is in.
class FittedPixmapLabel : public QLabel
{
public:
    explicit FittedPixmapLabel(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }
    // Where the picture is drawn, in the label's coordinates.
    QRect pictureRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
