#pragma once

#include "app/LoggerThread.h"

#include <QDebug>

// Category logging. The message is built only when logging is on and the category passes the filter:
//   LOG_WARNING("settings") << QString("Requested a non-existent setting, %1.").arg(key);
// writes  [ settings ] "Requested a non-existent setting, cache/dir."
#define BRELVO_LOG_AT(level, category)                                                               \
    for (bool brelvoLogOnce = App::shouldLog(category); brelvoLogOnce; brelvoLogOnce = false)        \
    QMessageLogger(nullptr, 0, nullptr).level() << "[" << category << "]"

#define LOG_DEBUG(category) BRELVO_LOG_AT(debug, category)
#define LOG_INFO(category) BRELVO_LOG_AT(info, category)
#define LOG_WARNING(category) BRELVO_LOG_AT(warning, category)
#define LOG_CRITICAL(category) BRELVO_LOG_AT(critical, category)

// For the few messages that are written whatever the switch says.
#define LOG_CRITICAL_ALWAYS(category) QMessageLogger(nullptr, 0, nullptr).critical() << "[" << category << "]"
