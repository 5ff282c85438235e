#pragma once

// Registers the icons of the layer panels once; every panel calls it before it loads an icon.
void registerPanelResources();
