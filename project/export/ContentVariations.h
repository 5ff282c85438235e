#pragma once

#include "project/export/BatchItem.h"

#include <QList>

namespace Project {

class Project;

namespace Export {

class BatchItem;

// One export item per combination of the contents of the project's multi-item layers; a layer in
// Single export mode contributes its export item to every combination. The layer visited last (the
// top one) changes slowest; entries run from the bottom layer to the top. The items are children
// of the project but are not in its export list; the caller deletes them.
QList<BatchItem *> contentVariations(Project *project);

// The entries of the first of those combinations, without making the others.
QList<BatchItemEntry> firstContentVariation(const Project *project);

} // namespace Export
} // namespace Project
