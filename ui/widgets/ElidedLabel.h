#pragma once

#include <QLabel>
#include <QString>

// A label that shortens its text with an ellipsis to the space it has, and by default shows only
// the first line of its text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool isSingleLine READ isSingleLine WRITE setSingleLine)
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Hides QLabel::setText: the full text is kept and what is shown derives from it.
    void setText(const QString &text);
    QString fullText() const;
    QString elidedText() const;

    bool isSingleLine() const;
    void setSingleLine(bool singleLine);
    Qt::TextElideMode elideMode() const;
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElidedText();

    bool m_singleLine = true;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    QString m_elidedText;
    QString m_fullText;
};
