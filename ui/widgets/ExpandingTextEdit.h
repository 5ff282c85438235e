#pragma once

#include <QTextEdit>

// A rich-text edit that grows with its contents, in the directions asked for, instead of scrolling.
class ExpandingTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    enum ExpandMode { None = 0, Horizontal = 1, Vertical = 2 };
    Q_DECLARE_FLAGS(ExpandModes, ExpandMode)
    Q_FLAG(ExpandModes)

    explicit ExpandingTextEdit(QWidget *parent = nullptr);

    ExpandModes expandMode() const;

signals:
    void sizeChanged();

public slots:
    void setExpandMode(ExpandingTextEdit::ExpandModes expandMode);
    void expandToContents();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ExpandModes m_expandMode = None;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ExpandingTextEdit::ExpandModes)
