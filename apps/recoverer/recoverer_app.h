// The recovery program: services, language, settings, the engine with its wizard, and the
// main loop until the main window closes.
#pragma once

#include <functional>

class TUniQ;

// Runs the recovery program inside the running QApplication; `started`, when given, sees
// the data module once the main window shows. 0 when the program ran, and also when
// another copy is running already (this one then ends without a window).
int RunRecoverer(int argc, const char* const* argv, const std::function<void(TUniQ&)>& started = {});
