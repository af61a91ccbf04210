// The uninstaller as a program: services, language packs, the engine and its dialog.
#pragma once

#include <functional>

class TXUninstallEngine;

// Runs the uninstaller inside the running QApplication with the command line `argv` until
// its run ends; 0 when the run went through, 1 when it ended early (no log, cancelled open
// dialog, unreadable log). `beforeRun`, when given, sees the engine before its run starts.
int RunUnwinder(int argc, const char* const* argv, const std::function<void(TXUninstallEngine&)>& beforeRun = {});
