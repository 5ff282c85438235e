#include "project/export/FilenamePreview.h"

#include "project/Layer.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/BatchSummary.h"
#include "project/export/ContentVariations.h"
#include "project/export/FilenamePattern.h"
#include "project/export/Format.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <limits>

namespace Project {
namespace Export {

FilenamePreview::FilenamePreview(const Project &project, bool contentVariations)
    : m_project(project)
{
    if (contentVariations) {
        m_entries = firstContentVariation(&project);
    } else if (!project.batchItems().isEmpty()) {
        m_entries = project.batchItems().first()->entries();
    }
    for (const BatchItemEntry &entry : qAsConst(m_entries)) {
        if (entry.layer)
            m_jobLayers.append(entry.layer.data());
    }
    // With nothing to export yet, the names are those of a run of one item.
    const qint64 items = qMax<qint64>(1, batchItemCount(&project, contentVariations));
    m_totalJobs = int(qMin<qint64>(items * project.batchOutputs().size(), std::numeric_limits<int>::max()));
}

QString FilenamePreview::firstFileName(const BatchOutput &output, const QString &pattern) const
{
    // A run goes through every output for the first item before the second: the output's place in
    // the list is the number of files named before its first one.
    const int sequence = qMax(0, m_project.batchOutputs().indexOf(const_cast<BatchOutput *>(&output)));
    const QString baseName = FilenamePattern(m_project.layers(), m_entries, sequence, m_totalJobs)
                                 .expand(FilenamePattern::patternFor(pattern, m_jobLayers));
    const QString extension = output.format() ? output.format()->extension() : QString();
    return baseName + QLatin1Char('.') + extension;
}

} // namespace Export
} // namespace Project
