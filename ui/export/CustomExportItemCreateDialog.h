#pragma once

#include <QDialog>
#include <QPointer>

class DialogFrame;
class QLineEdit;
class QPushButton;
class TextValidator;

namespace Project {
class Project;
}

// "Add batch item": records the project's current look under a name as a new custom export item.
class CustomExportItemCreateDialog : public QDialog
{
    Q_OBJECT

public:
    CustomExportItemCreateDialog(Project::Project *project, QWidget *parent = nullptr);
    ~CustomExportItemCreateDialog() override;

    QLineEdit *nameField() const { return m_inputName; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void addBatchItem();
    void restyleNameEditor(bool isValid);
    void updateLayout();

private:
    QPointer<Project::Project> m_project;
    TextValidator *m_validator;
    DialogFrame *m_frame;
    QLineEdit *m_inputName;
    QPushButton *m_cancel;
    QPushButton *m_ok;
};
