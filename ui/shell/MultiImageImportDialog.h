#pragma once

#include "project/AssetItem.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace Project {
class Layer;
class Project;
} // namespace Project

// Asks what to make of several image files brought into a project at once: one image layer per
// file, or one image layer holding every file as an item. Either way the import, with the optional
// canvas resize to the largest image, is one undo step.
class MultiImageImportDialog : public QDialog
{
    Q_OBJECT

public:
    MultiImageImportDialog(const QStringList &files, Project::Project *project, QWidget *parent = nullptr);

    // The last size that is larger than the one picked before it in both directions, or (-1, -1).
    static QSize largestSize(const QList<QSize> &sizes);

public slots:
    void insertSingleLayer();
    void insertMultipleLayers();
    void updateLayout();

private:
    // The assets of the files whose pictures read whole (PictureImport), each refused one reported; none
    // when the project went meanwhile. `shown` tells, by a file's place, whether the canvas shows it.
    QList<Project::AssetItemPtr> readWhole(const std::function<bool(int place)> &shown);
    void reportFailure(const QString &file, const QString &message);
    // The canvas the size or, where the device draws none so large, the largest of its proportions
    // that it draws, the layers imported scaled down with it; in the import's step.
    void resizeCanvasTo(const QSize &size, const QList<Project::Layer *> &layers);

    QStringList m_files;
    QPointer<Project::Project> m_project;
    QHBoxLayout *m_headerLayout = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
    QCheckBox *m_resizeToFit = nullptr;
};
