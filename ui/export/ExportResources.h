#pragma once

// Registers the export and print icons compiled into the user-interface library; the panels and
// dialogs that show them call it, since a static library's resources load only when asked for.
void registerExportResources();
