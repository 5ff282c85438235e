#include "ui/export/ExportResources.h"

#include <QtGlobal>

static void initExportResources()
{
    Q_INIT_RESOURCE(export);
}

void registerExportResources()
{
    static const bool registered = (initExportResources(), true);
    Q_UNUSED(registered)
}
