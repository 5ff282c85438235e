#pragma once

// Registers what the dialogs show from the user-interface library's resources: the licence text
// and the icons they share with the export dialogs and the panels. A static library's resources
// load only when asked for.
void registerDialogResources();
