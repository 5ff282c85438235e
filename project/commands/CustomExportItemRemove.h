#pragma once

#include "project/commands/CustomExportItemListing.h"

namespace Project {
namespace Commands {

// Takes a custom export item out of the project's export list. Undo appends the same object at
// the end of the list.
class CustomExportItemRemove : public CustomExportItemListing
{
public:
    CustomExportItemRemove(Export::BatchItem *item, Project *project);

    int id() const override { return int(CommandId::CustomExportItemRemove); }
};

} // namespace Commands
} // namespace Project
