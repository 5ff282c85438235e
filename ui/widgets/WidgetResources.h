#pragma once

// Registers the icons and images of the widget library once; every widget that loads one calls it first.
// Resources compiled into a static library are only linked when something refers to them.
void registerWidgetResources();
