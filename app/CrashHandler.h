#pragma once

#include <map>
#include <string>

namespace App {

// Crash reporting: a report file in the crash folder's "reports" sub-folder for every crash,
// holding the annotations below, the signal and a backtrace. Nothing is uploaded. Called once on
// the GUI thread after the application object exists; if anything fails the program runs on
// without crash reporting.
void startCrashHandler();

// The program and machine facts every report carries, by key.
std::map<std::string, std::string> crashAnnotations();

} // namespace App
