#pragma once

#include "automation/QtJson.h"

#include <QMap>
#include <QString>

#include <functional>

// A function the program offers to automation clients under a name: it receives the whole
// command and returns the reply. Custom functions run on the GUI thread.
typedef std::function<QtJson::JsonObject(const QtJson::JsonObject &)> CustomFunction;
typedef QMap<QString, CustomFunction> CustomFunctionTable;
