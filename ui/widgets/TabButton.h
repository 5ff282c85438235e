#pragma once

#include <QPushButton>
#include <QString>

// One tab of a TabButtons bar. Its label is cut with an ellipsis when the button is too narrow.
class TabButton : public QPushButton
{
public:
    TabButton(const QString &text, QWidget *parent = nullptr);

    QString fullText() const;

    // Room for the whole title, whatever the label was cut to at the width the button had; narrower
    // than that down to an ellipsis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fullText;
};
