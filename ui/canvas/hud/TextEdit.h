#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTextCursor>
#include <QWidget>

class QLabel;
class QTextEdit;

namespace Hud {

// The in-place editor of a text layer's text, embedded in the layer's box: the text in the layer's
// font, colour, alignment and line spacing at the current zoom. The keypad's Enter or a loss of
// focus accepts, Escape rejects; Return inserts a line break.
class TextEdit : public QWidget
{
    Q_OBJECT

public:
    TextEdit();
    ~TextEdit() override;

    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode);
    QString toPlainText() const;
    bool isValid() const { return m_valid; }
    int mode() const { return m_mode; }
    QTextEdit *innerEdit() const { return m_innerEdit; }
    QLabel *overflowIcon() const { return m_overflowIcon; }
    int paragraphSpacing() const { return m_paragraphSpacing; }

signals:
    void mustResize(QSize newSize);
    void acceptChanges();
    void rejectChanges();
    void validityChanged(bool isValid);

public slots:
    void setFocus();
    void setAlignment(int newAlignment);
    void setColor(const QColor &color);
    void setFont(const QFont &font);
    void setMode(int newMode);
    void setText(const QString &text);
    void setLineSpacing(double newSpacing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateValidity();
    void requestResize();
    void updateStyleSheet();

    bool m_valid = true;
    int m_mode = 0;
    QTextEdit *m_innerEdit = nullptr;
    QLabel *m_overflowIcon = nullptr;
    QString m_alignmentName = QStringLiteral("left");
    QColor m_color = Qt::white;
    int m_paragraphSpacing = 0;
    int m_savedCursorFlashTime = 0;
};

} // namespace Hud
