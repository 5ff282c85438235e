/*
 * Empties the project's list of batch outputs, then adds one at the project's size, fully set up
 * before it is added.
 */
#include "tests/journeys/JourneyProjects.h"

#include "project/Project.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/Format.h"

void journeyUseOneBatchOutput(Project::Project &project, Project::Export::Format *format, const QString &folder,
                              const QString &pattern)
{
    // The list is asked for afresh on each pass, since a removal changes it.
    while (!project.batchOutputs().isEmpty())
        project.removeBatchOutput(project.batchOutputs().first());
    auto *output = new Project::Export::BatchOutput(project.width(), project.height());
    output->setFormat(format);
    auto *local = new Project::Export::DestinationLocal;
    local->setDirectory(folder + QStringLiteral("/batch"));
    output->setDestination(local);
    output->setFilenamePattern(pattern);
    project.addBatchOutput(output);
}
