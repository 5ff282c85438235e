#include "ui/widgets/TabButton.h"

#include <QFontMetrics>
#include <QVariant>

#include <algorithm>

namespace {

// The label has the button's width less this.
const int tabButtonLabelInset = 20;

} // namespace

TabButton::TabButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_fullText(text)
{
    setProperty("type", QStringLiteral("tltabber-button"));
    setCheckable(true);
    // A bar too narrow for every whole title gives its tabs less than they ask for.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QString TabButton::fullText() const
{
    return m_fullText;
}

QSize TabButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize labelHint = QPushButton::sizeHint();
    const int full = metrics.horizontalAdvance(m_fullText);
    return QSize(std::max(labelHint.width() - metrics.horizontalAdvance(text()) + full, full + tabButtonLabelInset),
                 labelHint.height());
}

QSize TabButton::minimumSizeHint() const
{
    const int ellipsis = QFontMetrics(font()).horizontalAdvance(QChar(0x2026));
    return QSize(ellipsis + tabButtonLabelInset, QPushButton::minimumSizeHint().height());
}

void TabButton::paintEvent(QPaintEvent *event)
{
    const int available = width() - tabButtonLabelInset;
    const QFontMetrics metrics(font());
    // A tab that was cut and has since been widened shows its whole label again.
    const QString label = metrics.horizontalAdvance(m_fullText) > available
                              ? metrics.elidedText(m_fullText, Qt::ElideRight, available)
                              : m_fullText;
    if (label != text())
        setText(label);
    QPushButton::paintEvent(event);
}
