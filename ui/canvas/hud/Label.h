#pragma once

#include <QFont>
#include <QGraphicsItem>
#include <QSize>
#include <QString>

namespace Hud {

// The small rounded read-out shown for a moment beside a dragged handle (a scale, an angle, a
// position). The scene owns one and shows it through Scene::showLabel.
class Label : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };

    explicit Label(QGraphicsItem *parent = nullptr);
    ~Label() override;

    void setText(const QString &text);
    QString text() const { return m_text; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

private:
    int m_textMargin = 2;
    QFont m_font{QStringLiteral("Verdana"), 12};
    QSize m_textSize{-1, -1};
    QString m_text;
};

} // namespace Hud
