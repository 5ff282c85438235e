#include "ui/panels/PanelResources.h"

#include "ui/widgets/WidgetResources.h"

#include <QtGlobal>

// The transform panel's origin button shows the origin picker's images, which the widget library owns.
static void initPanelResources()
{
    Q_INIT_RESOURCE(panels);
    registerWidgetResources();
}

void registerPanelResources()
{
    static const bool registered = (initPanelResources(), true);
    Q_UNUSED(registered)
}
