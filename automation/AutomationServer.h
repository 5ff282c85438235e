#pragma once

#include "automation/CustomFunction.h"

#include <QHostAddress>
#include <QString>

// Starts the UI automation server of the process: it listens on "TLTEST_HOST" (default the IPv4
// loopback address) and "TLTEST_PORT" (default 9999) once the event loop runs. In pick mode it
// does not listen but logs the objects the user presses with Shift and Control held.
// The program calls this only when the user activated automation.
void startAutomationServer(bool pickMode);

// Offers a function to clients under the name, replacing one of that name. Call it after
// startAutomationServer and before clients connect: a connection copies the table when accepted.
void registerCustomFunction(const QString &name, CustomFunction function);

// The address and port the server listens on, from "TLTEST_HOST" and "TLTEST_PORT". The host is
// null when "TLTEST_HOST" is no address; the port is 9999 unless "TLTEST_PORT" reads (as the C
// function atoi does) as a positive number, which may lie above 65535 and is then refused.
QHostAddress automationHostFromEnvironment();
qint64 automationPortFromEnvironment();

// Where screenshots and the pick log are written: "TLTEST_OUTPUT_DIR", else a folder in the
// system's temporary folder, so that no user file is ever overwritten.
QString automationOutputFolder();
