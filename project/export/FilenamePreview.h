#pragma once

#include "project/export/BatchItem.h"

#include <QList>
#include <QString>

namespace Project {

class Layer;
class Project;

namespace Export {

class BatchOutput;

// The name of the first file an output would write in the batch the project would run now, over its
// content variations or over its custom export list: what the output's file-name choices show before
// a run. The names come from the rules a run names its files by.
class FilenamePreview
{
public:
    FilenamePreview(const Project &project, bool contentVariations);

    // The file name, extension included, for the output (one of the project's) with that pattern.
    QString firstFileName(const BatchOutput &output, const QString &pattern) const;

private:
    const Project &m_project;
    // The first export item's entries, and the layers they show.
    QList<BatchItemEntry> m_entries;
    QList<Layer *> m_jobLayers;
    int m_totalJobs = 0;
};

} // namespace Export
} // namespace Project
