/*
 * Offers folders and reports the one chosen through openDirectory; the menu itself opens no file
 * dialog. The named folders and the drives are looked up as the menu is built, while the first
 * entry asks importFolder at the moment it is clicked. That folder comes from the settings, with
 * the Pictures folder as the default.
 */
#include "ui/shell/ImageImportMenu.h"

#include "app/Settings.h"
#include "project/Project.h"
#include "ui/widgets/MenuHeading.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {

QString imageImportMenuLocation(QStandardPaths::StandardLocation location)
{
    const QStringList folders = QStandardPaths::standardLocations(location);
    return folders.isEmpty() ? QString() : folders.first();
}

} // namespace

ImageImportMenu::ImageImportMenu(Project::Project *project, QWidget *parent)
    : QMenu(parent)
{
    setProperty("qaid", QStringLiteral("image-import-menu"));
    const QString pictures = imageImportMenuLocation(QStandardPaths::PicturesLocation);

    connect(addAction(tr("Image from folder")), &QAction::triggered, this, [this] { emit openDirectory(importFolder()); });
    addSeparator();
    addHeading(tr("Quick folders"));
    const QString projectFile = project ? project->filePath() : QString();
    addFolder(tr("Project folder"), QFileInfo(projectFile).absolutePath());
    addFolder(tr("Pictures folder"), pictures);
    addFolder(tr("Desktop folder"), imageImportMenuLocation(QStandardPaths::DesktopLocation));
    addFolder(tr("Documents folder"), imageImportMenuLocation(QStandardPaths::DocumentsLocation));
    addSeparator();
    addHeading(tr("Disks & Drives"));
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // A drive without a medium can be listed as mounted yet not be ready, and gets no entry.
        if (volume.isValid() && volume.isReady())
            addFolder(volume.displayName(), volume.rootPath());
    }
}

QString ImageImportMenu::importFolder()
{
    return App::Settings::instance().value(QStringLiteral("project/importDir"), picturesFolder()).toString();
}

QString ImageImportMenu::picturesFolder()
{
    const QString pictures = imageImportMenuLocation(QStandardPaths::PicturesLocation);
    // The platform may name a Pictures folder that was never created, so its existence is tested
    // as well as its name.
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void ImageImportMenu::addFolder(const QString &text, const QString &folder)
{
    connect(addAction(text), &QAction::triggered, this, [this, folder] { emit openDirectory(folder); });
}

void ImageImportMenu::addHeading(const QString &text)
{
    addAction(new MenuHeading(text.toUpper(), this));
}
