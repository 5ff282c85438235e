#include "ui/export/ExportResources.h"

#include "ui/panels/PanelResources.h"
#include "ui/widgets/WidgetResources.h"

#include <QtGlobal>

// The add buttons and the checkerboard tile are shared with the panels, the batch hint's add-export icon and
// the zoom icon with the main window, the close icon with the widget library's dialogs; each image has one owner.
static void initExportResources()
{
    Q_INIT_RESOURCE(export);
    Q_INIT_RESOURCE(mainwindow);
    registerPanelResources();
    registerWidgetResources();
}

void registerExportResources()
{
    static const bool registered = (initExportResources(), true);
    Q_UNUSED(registered)
}
