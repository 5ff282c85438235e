#pragma once

#include <QPointer>
#include <QWidget>

class OutputList;
class QPushButton;
class ToggleButton;

namespace Project {
class Project;
}

// The batch tab's "Output" panel: a header with collapse toggle and add button over the list of
// the project's outputs. While active it is the target of the main window's edit commands.
class OutputControls : public QWidget
{
    Q_OBJECT

public:
    explicit OutputControls(QWidget *parent = nullptr);
    ~OutputControls() override;

    OutputList *list() const { return m_list; }
    QPushButton *addButton() const { return m_addButton; }
    ToggleButton *toggle() const { return m_toggle; }

signals:
    void activated();

public slots:
    void setProject(Project::Project *newProject);
    // Which batch the outputs' file-name previews stand for: over the content variations or the
    // custom export list.
    void setContentVariations(bool contentVariations);
    void deleteItems();
    void cutItems();
    void copyItems();
    void pasteItems();
    void duplicateItems();
    bool isActive();
    void activate();
    void deactivate();
    void addOutput();
    void toggleContents(bool newState);
    void updateLayout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<Project::Project> m_project;
    bool m_active = false;
    ToggleButton *m_toggle;
    QPushButton *m_addButton;
    QWidget *m_contents;
    OutputList *m_list;
};
