/*
 * Grows a text edit's minimum size to fit its document in the directions set by the expand mode.
 * The size is worked out after each text change and again before each paint, which also picks up a
 * new layout after a resize.
 */
#include "ui/widgets/ExpandingTextEdit.h"

#include <QScrollBar>
#include <QTextDocument>

ExpandingTextEdit::ExpandingTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    document()->setDocumentMargin(6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(this, &QTextEdit::textChanged, this, &ExpandingTextEdit::expandToContents);
}

ExpandingTextEdit::ExpandModes ExpandingTextEdit::expandMode() const
{
    return m_expandMode;
}

void ExpandingTextEdit::setExpandMode(ExpandingTextEdit::ExpandModes expandMode)
{
    m_expandMode = expandMode;
    // Both bars are reset first, so a direction dropped from the mode gets its bar back. The
    // minimum size follows at the next text change or paint.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (m_expandMode.testFlag(Horizontal))
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_expandMode.testFlag(Vertical))
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ExpandingTextEdit::expandToContents()
{
    const QTextDocument *doc = document();
    int w = static_cast<int>(doc->size().width()) + 2 * static_cast<int>(doc->documentMargin());
    // The frame above and below the viewport counts too: an edit only as tall as its document would
    // scroll its lines by the frame's width.
    int h = static_cast<int>(doc->size().height()) + height() - contentsRect().height();
    if (horizontalScrollBar()->isVisible())
        h += 5;
    if (verticalScrollBar()->isVisible())
        w += 5;
    // A direction that does not expand gets 0, which lifts its minimum.
    if (!m_expandMode.testFlag(Horizontal))
        w = 0;
    if (!m_expandMode.testFlag(Vertical))
        h = 0;
    setMinimumSize(w, h);
    // Sent on every run, even if the size is the same, so a slot that repaints this edit would
    // keep triggering itself.
    emit sizeChanged();
}

void ExpandingTextEdit::paintEvent(QPaintEvent *event)
{
    expandToContents();
    QTextEdit::paintEvent(event);
}
