#pragma once

#include <QMenu>

namespace Project {
class Project;
}

// The add-image button's menu: each entry names a folder (the last import folder, quick folders,
// every ready drive) in which the owner then opens its image file dialog.
class ImageImportMenu : public QMenu
{
    Q_OBJECT

public:
    ImageImportMenu(Project::Project *project, QWidget *parent);

    // Where images are looked for: the folder images were last imported from, else picturesFolder.
    static QString importFolder();
    // The user's Pictures folder, or the home folder where there is no Pictures folder.
    static QString picturesFolder();

signals:
    void openDirectory(const QString &path);

private:
    void addFolder(const QString &text, const QString &folder);
    void addHeading(const QString &text);
};
