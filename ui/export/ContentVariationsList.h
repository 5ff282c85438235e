#pragma once

#include <QListWidget>
#include <QPointer>

namespace Project {
class Project;
}

// The batch panel's list of content-variation rows; as tall as all its rows, so it never scrolls.
class ContentVariationsList : public QListWidget
{
    Q_OBJECT

public:
    explicit ContentVariationsList(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QPointer<Project::Project> project;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
