#pragma once

#include <QApplication>
#include <QPixmap>
#include <QString>

#include <memory>

class ActionController;
class StyleHelper;
class ValueFinishTracker;

namespace Project {
class Project;
}

namespace App {

class ImageCache;
class ProjectCache;

// The program's application object: identity, command line, the process-wide services and the
// current project. Every other module reaches it through the application instance.
class Application : public QApplication
{
    Q_OBJECT
    // Widgets that cannot link the application object find the open project through this property.
    Q_PROPERTY(QObject *currentProject READ currentProjectObject)

public:
    // Command-line help, version and errors are printed here and end the process.
    Application(int &argc, char **argv);
    ~Application() override;

    std::shared_ptr<ActionController> actionController() const { return m_actionController; }
    std::shared_ptr<ImageCache> imageCache() const { return m_imageCache; }
    ProjectCache *projectCache() const { return m_projectCache; }
    std::shared_ptr<StyleHelper> styleHelper() const { return m_styleHelper; }
    // The home-screen logo at the monitor's scale: the user's own picture when one is set and loads.
    QPixmap logo() const;

    Project::Project *currentProject() const { return m_currentProject; }
    QObject *currentProjectObject() const;
    // Takes ownership; the previous project is deleted and its settings overrides cleared.
    void setCurrentProject(Project::Project *project);
    void resetCurrentProject();

    // Carries out the start-up options once the receivers of the open requests are connected.
    void processStartupOptions();
    bool startupTestRequested() const { return m_startupTest; }
    bool benchmarkRequested() const { return m_benchmark; }
    bool newProjectRequested() const { return m_newProject; }
    QString fileArgument() const { return m_file; }

    bool notify(QObject *receiver, QEvent *event) override;

    // How long shut-down waits for the project index to be written before it leaves it behind.
    static constexpr int projectCacheStopMilliseconds = 2000;

signals:
    void nonExistingFileRequest(QString filePath);
    void badOpenRequest(QString filePath);
    void imageOpenRequest(QString filePath);
    void projectOpenRequest(QString filePath);
    void newProjectRequest();
    void benchmarkRequest();

public slots:
    void openFile(const QString &filePath);

private:
    QString m_file;
    bool m_newProject = false;
    bool m_startupTest = false;
    bool m_benchmark = false;
    std::shared_ptr<ActionController> m_actionController;
    std::shared_ptr<ImageCache> m_imageCache;
    ProjectCache *m_projectCache = nullptr;
    std::shared_ptr<StyleHelper> m_styleHelper;
    Project::Project *m_currentProject = nullptr;
    ValueFinishTracker *m_valueFinishes = nullptr;
};

} // namespace App
