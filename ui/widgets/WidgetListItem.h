#pragma once

#include <QUuid>
#include <QWidget>

// The base of every row of a WidgetList; styled through "type" = "tllist-item" and "selected".
class WidgetListItem : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetListItem(QWidget *parent = nullptr);

    virtual QUuid uuid() const;
    bool isSelected() const { return m_selected; }

public slots:
    virtual void setSelected(bool state);
    void repolish();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUuid m_identity;
    bool m_selected = false;
};
