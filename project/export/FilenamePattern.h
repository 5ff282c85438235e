#pragma once

#include "project/export/BatchItem.h"

#include <QList>
#include <QString>

namespace Project {

class Layer;

namespace Export {

// Expands an output's file-name pattern for one batch job. Token values come from project files
// and are cleaned so that they can never name another folder.
class FilenamePattern
{
public:
    // layers: the project's layer list; entries: the job's; sequence: jobs of the run already
    // named; totalJobs: jobs of the run.
    FilenamePattern(const QList<Layer *> &layers, const QList<BatchItemEntry> &entries, int sequence, int totalJobs);

    QString expand(const QString &pattern) const;
    QString token(const QString &text) const;

    // A value with every character a file name must not hold replaced by "_".
    static QString cleanValue(const QString &value);
    // The absolute path of baseName + "." + extension in the folder, with the leading dots of the
    // name removed. Empty, with *error set, when the name is empty or the path would leave the folder.
    static QString targetPath(const QString &directory, const QString &baseName, const QString &extension,
                              QString *error);
    // Whether a job's layers include one with more than one item.
    static bool hasMultiItemLayer(const QList<Layer *> &layers);
    // The pattern a job's file is named by: the output's own, or "{sequence}" when none of the job's
    // layers holds more than one item, since no content then tells its files apart.
    static QString patternFor(const QString &outputPattern, const QList<Layer *> &jobLayers);

private:
    QString rawToken(const QString &text) const;
    QString contentName(const BatchItemEntry &entry) const;

    QList<Layer *> m_layers;
    QList<BatchItemEntry> m_entries;
    int m_sequence;
    int m_totalJobs;
};

} // namespace Export
} // namespace Project
