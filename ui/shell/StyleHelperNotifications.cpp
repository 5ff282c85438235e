#include "ui/shell/StyleHelperNotifications.h"

StyleHelperNotifications *StyleHelperNotifications::instance()
{
    // Lives for the whole process: widgets may disconnect from it during static destruction.
    static StyleHelperNotifications *notifications = new StyleHelperNotifications;
    return notifications;
}
