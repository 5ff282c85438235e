#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

namespace Project {
class Project;
}

// The rows of the project's custom export items, rebuilt whenever its batch items change.
class CustomExportList : public WidgetList
{
    Q_OBJECT

public:
    explicit CustomExportList(QWidget *parent = nullptr);

public slots:
    void setProject(Project::Project *newProject);
    void updateItems();

private:
    QPointer<Project::Project> m_project;
};
