/*
 * Wraps a QTextEdit whose events pass first through an event filter that turns keys and focus
 * changes into accept and reject signals. In mode 0 a text change asks the owner for a new size;
 * in other modes the size stays and text that does not fit clears the validity flag and shows an
 * icon. Colour, alignment and line spacing reach the text through the document's default style
 * sheet, which Qt applies only to HTML inserted later. So set the font before the line spacing,
 * and all of these before the text.
 */
#include "ui/canvas/hud/TextEdit.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/widgets/HighDpiPixmap.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

// Q_INIT_RESOURCE does not work inside a namespace, so this wrapper stands outside Hud.
static void textEditInitResources()
{
    Q_INIT_RESOURCE(hud);
}

namespace Hud {

TextEdit::TextEdit()
    : QWidget(nullptr)
{
    textEditInitResources();
    setStyleSheet(QStringLiteral("background-color: transparent"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_innerEdit = new QTextEdit(this);
    m_innerEdit->setContentsMargins(0, 0, 0, 0);
    m_innerEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Pasted text arrives plain; setHtml in setText still works.
    m_innerEdit->setAcceptRichText(false);
    m_innerEdit->setStyleSheet(QStringLiteral("background-color: transparent; border: 0; color: %1")
                                   .arg(handlePen(Normal).color().name()));
    m_innerEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_innerEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_innerEdit->setMinimumSize(5, 10);
    m_innerEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_innerEdit->document()->setDocumentMargin(0);
    m_innerEdit->installEventFilter(this);
    connect(m_innerEdit, &QTextEdit::textChanged, this, [this] {
        if (m_mode == 0)
            requestResize();
        else
            updateValidity();
    });
    layout->addWidget(m_innerEdit);

    // The caret does not blink while text is edited on the canvas.
    m_savedCursorFlashTime = QApplication::cursorFlashTime();
    // The setting is application-wide, so the destructor has to put the saved value back.
    QApplication::setCursorFlashTime(0);

    // Left out of the layout and created after the inner edit, so it floats above the text.
    m_overflowIcon = new QLabel(this);
    m_overflowIcon->setMargin(0);
    m_overflowIcon->setPixmap(highDpiPixmap(QStringLiteral(":/images/icon/hud-textbox-overflow.png"),
                                            m_overflowIcon->devicePixelRatioF()));
    m_overflowIcon->setFixedSize(16, 16);
    m_overflowIcon->move(width() - 32, height() - 32);
    m_overflowIcon->hide();
}

TextEdit::~TextEdit()
{
    QApplication::setCursorFlashTime(m_savedCursorFlashTime);
    // The inner edit is a child and is destroyed only in the QWidget destructor, when this class's
    // members are gone; nothing may call back by then.
    m_innerEdit->removeEventFilter(this);
    disconnect(m_innerEdit, nullptr, this, nullptr);
}

bool TextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_innerEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Enter) {
            event->accept();
            emit acceptChanges();
            return true;
        }
        if (key == Qt::Key_Escape) {
            event->accept();
            emit rejectChanges();
            return true;
        }
        // Other keys, Return included, go on to the inner edit.
        return false;
    }
    case QEvent::FocusOut:
        event->accept();
        emit acceptChanges();
        return true;
    case QEvent::DragLeave:
        return true;
    case QEvent::Show:
        updateValidity();
        return false;
    default:
        return false;
    }
}

void TextEdit::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    m_innerEdit->moveCursor(operation, mode);
}

QString TextEdit::toPlainText() const
{
    return m_innerEdit->toPlainText();
}

void TextEdit::setFocus()
{
    // The inner edit takes the keys, so it needs the focus rather than this widget.
    m_innerEdit->setFocus(Qt::OtherFocusReason);
    if (m_mode == 0)
        requestResize();
}

void TextEdit::setAlignment(int newAlignment)
{
    // Compares the whole value, so anything but these three lone flags gives left.
    if (newAlignment == Qt::AlignRight)
        m_alignmentName = QStringLiteral("right");
    else if (newAlignment == Qt::AlignHCenter)
        m_alignmentName = QStringLiteral("center");
    else if (newAlignment == Qt::AlignJustify)
        m_alignmentName = QStringLiteral("justify");
    else
        m_alignmentName = QStringLiteral("left");
    updateStyleSheet();
}

void TextEdit::setColor(const QColor &color)
{
    m_color = color;
    updateStyleSheet();
}

void TextEdit::setFont(const QFont &font)
{
    m_innerEdit->setFont(font);
    m_innerEdit->setMinimumSize(5, QFontMetrics(font).height());
    updateValidity();
}

void TextEdit::setMode(int newMode)
{
    m_mode = newMode;
    if (newMode != 0) {
        m_innerEdit->setLineWrapMode(QTextEdit::WidgetWidth);
        // Freezes the inner edit at the widget's current size, so size the widget before entering
        // such a mode.
        m_innerEdit->setFixedSize(width(), height());
    } else {
        m_innerEdit->setLineWrapMode(QTextEdit::NoWrap);
        m_innerEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    updateGeometry();
    updateValidity();
}

void TextEdit::setText(const QString &text)
{
    QString html;
    // Each line becomes a paragraph of its own, so the top margin acts as line spacing. "a\n\nb"
    // gives three, the middle one marked empty to keep the blank line. Escaping makes typed markup
    // appear literally.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            html += QStringLiteral("<p style=\"-qt-paragraph-type:empty; -qt-block-indent:0; text-indent:0px;\"><br /></p>");
        else
            html += QStringLiteral("<p style=\"-qt-block-indent:0; text-indent:0px;\">") + line.toHtmlEscaped()
                + QStringLiteral("</p>");
    }
    m_innerEdit->setHtml(html);
    updateValidity();
}

void TextEdit::setLineSpacing(double newSpacing)
{
    const int h = QFontMetrics(m_innerEdit->font()).height();
    // The extra pixels above each paragraph: a font height of 20 with spacing 1.5 gives 10, and
    // spacing 1 gives 0.
    m_paragraphSpacing = int(h * newSpacing - h);
    updateStyleSheet();
}

void TextEdit::requestResize()
{
    const QSizeF s = m_innerEdit->document()->size();
    const double m = m_innerEdit->document()->documentMargin();
    // Leaves a little room around the text: a document of 120.4 by 36 with margin 0 asks for 123
    // by 40.
    emit mustResize(QSize(int(s.width() + 3) + 2 * int(m), int(s.height() + 4) + 2 * int(m)));
}

void TextEdit::updateValidity()
{
    QSizeF size = m_innerEdit->document()->size();
    size.setHeight(size.height() - 2.0 * m_innerEdit->document()->documentMargin());
    // Mode 0 always counts as valid, because there the box follows the text. Otherwise a text 50
    // high in a widget 48 high is invalid.
    const bool valid = m_mode == 0 || (size.width() <= width() && size.height() <= height());
    // Icon and signal change only when the state flips, not on every keystroke.
    if (valid == m_valid)
        return;
    m_valid = valid;
    m_overflowIcon->move(width() - 32, height() - 32);
    m_overflowIcon->setVisible(!valid);
    emit validityChanged(valid);
}

void TextEdit::updateStyleSheet()
{
    m_innerEdit->document()->setDefaultStyleSheet(
        QStringLiteral("* {margin: 0; padding: 0; spacing: 0; } p { text-align: %1; color: %2; margin-top: %3px; "
                       "white-space: pre-wrap; } p:last-child { margin-bottom: 0; }")
            .arg(m_alignmentName, m_color.name())
            .arg(m_paragraphSpacing));
}

} // namespace Hud
