#include "ui/panels/PanelResources.h"

#include <QtGlobal>

static void initPanelResources()
{
    Q_INIT_RESOURCE(panels);
}

void registerPanelResources()
{
    static const bool registered = (initPanelResources(), true);
    Q_UNUSED(registered)
}
