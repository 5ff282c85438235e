#include "ui/widgets/WidgetResources.h"

#include <QtGlobal>

// The carets and the dial are the theme's images as well, owned by the shell's resources.
static void initWidgetResources()
{
    Q_INIT_RESOURCE(widgets);
    Q_INIT_RESOURCE(shell);
    Q_INIT_RESOURCE(mainwindow);
}

void registerWidgetResources()
{
    static const bool registered = (initWidgetResources(), true);
    Q_UNUSED(registered)
}
