#pragma once

#include <QString>

namespace Project {

class Project;

namespace Export {

// How many export items a batch over the content variations (contentVariations true) or over the
// custom export list would render through each output; 0 when it has nothing to export.
qint64 batchItemCount(const Project *project, bool contentVariations);

// The line the batch panel shows before a run: how many images the content variations
// (contentVariations true) or the custom export list would give through all outputs.
QString batchSummary(const Project *project, bool contentVariations);

} // namespace Export
} // namespace Project
