/*
 * Loads the resources once per process: the first call initialises a function-local static, and
 * later calls find it set and do nothing.
 */
#include "ui/dialogs/DialogResources.h"

#include "ui/export/ExportResources.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelper.h"

static void initDialogResources()
{
    Q_INIT_RESOURCE(dialogs);
}

void registerDialogResources()
{
    static const bool registered =
        (initDialogResources(), registerExportResources(), registerPanelResources(), StyleHelper::registerResources(), true);
    Q_UNUSED(registered)
}
