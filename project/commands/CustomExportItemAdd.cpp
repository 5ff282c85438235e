/*
 * Passes true for adds, so redo lists the item and undo takes it out.
 */
#include "project/commands/CustomExportItemAdd.h"

namespace Project {
namespace Commands {

CustomExportItemAdd::CustomExportItemAdd(Export::BatchItem *item, Project *project)
    : CustomExportItemListing(item, project, true, QStringLiteral("Add custom export item: %1"))
{
}

} // namespace Commands
} // namespace Project
