#include "ui/widgets/TabButton.h"

#include <QFontMetrics>
#include <QVariant>

TabButton::TabButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_fullText(text)
{
    setProperty("type", QStringLiteral("tltabber-button"));
    setCheckable(true);
}

QString TabButton::fullText() const
{
    return m_fullText;
}

void TabButton::paintEvent(QPaintEvent *event)
{
    const int available = width() - 20;
    const QFontMetrics metrics(font());
    // A tab that was cut and has since been widened shows its whole label again.
    const QString label = metrics.horizontalAdvance(m_fullText) > available
                              ? metrics.elidedText(m_fullText, Qt::ElideRight, available)
                              : m_fullText;
    if (label != text())
        setText(label);
    QPushButton::paintEvent(event);
}
