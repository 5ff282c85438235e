#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

class DropdownBox;
class QLabel;
class QLineEdit;
class ToggleButton;

namespace Project {
class Project;
}

// The batch tab's metadata section: the creator and copyright exported images carry (run-time
// overrides of the settings, saved with the project) and the image layer whose source file's
// metadata the exports copy.
class MetadataControls : public QWidget
{
    Q_OBJECT

public:
    explicit MetadataControls(QWidget *parent = nullptr);
    ~MetadataControls() override;

    void setProject(Project::Project *project);

    DropdownBox *layerInput() const { return m_inputLayer; }
    QLineEdit *creatorInput() const { return m_inputCreator; }
    QLineEdit *copyrightInput() const { return m_inputCopyright; }
    QLabel *warningLabel() const { return m_warning; }
    ToggleButton *toggle() const { return m_toggle; }
    QWidget *contentsWidget() const { return m_contents; }

public slots:
    void updateFromProject();
    void updateFromLayer(const QVariant &newLayer);

private slots:
    void toggleContents(bool newState);
    void creatorUpdated(const QString &newValue);
    void copyrightUpdated(const QString &newValue);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void storeOverride(const QString &key, const QString &value);
    void showEffectiveValues();

    QPointer<Project::Project> m_project;
    ToggleButton *m_toggle;
    QWidget *m_contents;
    QLabel *m_warning;
    DropdownBox *m_inputLayer;
    QLineEdit *m_inputCreator;
    QLineEdit *m_inputCopyright;
};
