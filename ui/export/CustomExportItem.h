/*
 * Declares a list row that edits one batch item through the project's undo stack, with its widgets
 * created once and reachable through accessors.
 */
#pragma once

#include "ui/widgets/WidgetListItem.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TextValidator;
class ToggleButton;

namespace Project {
class Project;
namespace Export {
class BatchItem;
}
}

// One custom export item: its name, edited in place, the layers and items it records (shown on
// demand) and a button that removes it.
class CustomExportItem : public WidgetListItem
{
    Q_OBJECT

public:
    CustomExportItem(Project::Export::BatchItem *batchItem, Project::Project *project, QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *nameField() const { return m_inputName; }
    ToggleButton *toggleButton() const { return m_toggleContents; }
    QPushButton *deleteButton() const { return m_delete; }
    QLabel *contentsLabel() const { return m_labelContents; }
    QWidget *contentsWidget() const { return m_containerContents; }

public slots:
    void startEditingName();
    // Ends the edit either way; false puts the item's stored name back.
    void stopEditingName(bool acceptChanges);
    void restyleNameEditor(bool isValid);
    void deleteItem();
    void toggleContents();
    void updateFromModel();

private:
    // These two guarded pointers turn null when their object is destroyed, so the slots test them
    // before use.
    QPointer<Project::Project> m_project;
    QPointer<Project::Export::BatchItem> m_batchItem;
    // From here on the objects have Qt parents, which free them along with the row.
    TextValidator *m_validator;
    ToggleButton *m_toggleContents;
    QLineEdit *m_inputName;
    QPushButton *m_delete;
    QWidget *m_containerContents;
    QLabel *m_labelContents;
};
