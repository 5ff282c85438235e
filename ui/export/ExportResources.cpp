#include "ui/export/ExportResources.h"

#include "ui/panels/PanelResources.h"

#include <QtGlobal>

// The add buttons and the checkerboard tile are shared with the panels, the batch hint's add-export icon and
// the zoom icon with the main window; each image has one owner.
static void initExportResources()
{
    Q_INIT_RESOURCE(export);
    Q_INIT_RESOURCE(mainwindow);
    registerPanelResources();
}

void registerExportResources()
{
    static const bool registered = (initExportResources(), true);
    Q_UNUSED(registered)
}
