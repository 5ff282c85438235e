#pragma once

#include "project/commands/CustomExportItemListing.h"

namespace Project {
namespace Commands {

// Adds a custom export item at the end of the project's export list. Undo takes the same object
// out again.
class CustomExportItemAdd : public CustomExportItemListing
{
public:
    CustomExportItemAdd(Export::BatchItem *item, Project *project);

    int id() const override { return int(CommandId::CustomExportItemAdd); }
};

} // namespace Commands
} // namespace Project
