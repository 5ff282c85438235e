#pragma once

#include <QPixmap>

// The logo of the home screen and the about dialog: the user's "home/logo" image when that file
// exists and loads, else the built-in ":/logo.png"; in both cases the best high-resolution variant
// ("name@2x.png" beside "name.png") for the display scale, drawn at the plain image's logical size.
// With no scale given, the application's device pixel ratio is used.
QPixmap applicationLogo(double scale = 0.0);
