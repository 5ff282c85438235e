#pragma once

#include <QString>

namespace Project {
class Project;
namespace Export {
class Format;
}
}

// Gives the project one batch output in place of a new project's default one: the format at the
// canvas's size, writing files named by the pattern into the folder's "batch" folder.
void journeyUseOneBatchOutput(Project::Project &project, Project::Export::Format *format, const QString &folder,
                              const QString &pattern);
