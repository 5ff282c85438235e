#pragma once

#include <QString>

namespace Project {

class Project;

namespace Export {

// The line the batch panel shows before a run: how many images the content variations
// (contentVariations true) or the custom export list would give through all outputs.
QString batchSummary(const Project *project, bool contentVariations);

} // namespace Export
} // namespace Project
