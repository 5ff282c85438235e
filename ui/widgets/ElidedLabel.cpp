/*
 * Keeps the full text apart from the text given to QLabel, and caches a one-line shortened form of
 * the latter. Changes of text, mode or size refresh that cache through updateElidedText. Painting
 * takes one of three routes: QLabel's own when nothing is elided, the cached string for a single
 * line, or a line-by-line layout that shortens the last line that fits.
 */
#include "ui/widgets/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    m_fullText = text;
    if (m_singleLine) {
        static const QRegularExpression lineBreak(QStringLiteral("\n|\r\n|\r"));
        // For "a\r\nb" QLabel receives "a". split() returns at least one piece, so first() also
        // holds for an empty text.
        QLabel::setText(text.split(lineBreak).first());
    } else {
        QLabel::setText(text);
    }
    updateElidedText();
}

QString ElidedLabel::fullText() const
{
    return m_fullText;
}

QString ElidedLabel::elidedText() const
{
    return m_elidedText;
}

bool ElidedLabel::isSingleLine() const
{
    return m_singleLine;
}

void ElidedLabel::setSingleLine(bool singleLine)
{
    m_singleLine = singleLine;
    // Starts again from the full text, so lines cut off in single-line mode come back when it is
    // turned off.
    setText(m_fullText);
}

Qt::TextElideMode ElidedLabel::elideMode() const
{
    return m_elideMode;
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    updateElidedText();
}

QSize ElidedLabel::sizeHint() const
{
    if (!m_singleLine)
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // Height is that of one line whatever the text: a 16 pixel font with margins of 2 above and
    // below gives 20.
    return QSize(QLabel::sizeHint().width(), QFontMetrics(font()).height() + margins.top() + margins.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }

    QPainter painter(this);
    if (m_singleLine) {
        const QMargins margins = contentsMargins();
        const QRect area(margins.left(), margins.top(), width() - margins.left() - margins.right(),
                         height() - margins.top() - margins.bottom());
        painter.drawText(area, static_cast<int>(alignment()), m_elidedText);
        return;
    }

    const QFontMetrics metrics = painter.fontMetrics();
    const int lineSpacing = metrics.lineSpacing();
    QTextLayout layout(text(), painter.font());
    QString lastLine;
    int lastLineY = -1;
    int y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        // True when no further full line fits below this one. With height 50 and spacing 16, the
        // lines at y = 0 and 16 pass (32 and 48), and the one at y = 32 needs 64, so it becomes
        // the last.
        if (height() < y + 2 * lineSpacing) {
            // The last line that fits carries the ellipsis for everything after it.
            lastLine = metrics.elidedText(text().mid(line.textStart()), m_elideMode, width());
            lastLineY = y;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += lineSpacing;
    }
    layout.endLayout();

    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The layout's final line is the one replaced by lastLine; drawing both would overlap
        // them.
        if (lastLineY >= 0 && i == layout.lineCount() - 1)
            break;
        line.draw(&painter, QPointF(0, 0));
    }
    if (lastLineY >= 0)
        painter.drawText(QPoint(0, lastLineY + metrics.ascent()), lastLine);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateElidedText();
}

void ElidedLabel::updateElidedText()
{
    const QMargins margins = contentsMargins();
    // Elides text(), which in single-line mode is already just the first line, to the width inside
    // the margins.
    m_elidedText = QFontMetrics(font()).elidedText(text(), m_elideMode, width() - margins.left() - margins.right());
}
