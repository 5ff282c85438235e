#pragma once

#include <QGraphicsRectItem>
#include <QPixmap>

// The magnified screen area of the eye-dropper, drawn at whole-pixel positions.
class ColorExplorerPreview : public QGraphicsRectItem
{
public:
    explicit ColorExplorerPreview(const QRectF &rect, QGraphicsItem *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_pixmap;
};
