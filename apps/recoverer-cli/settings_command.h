// recoverer-cli settings: the stored recovery settings as indented object XML.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "core/object/object.h"
#include "recovery/engine/lyx_ini.h"

struct TXSettingsOptions {
  CLI::App* Dump = nullptr;
  CLI::App* Load = nullptr;
  CLI::App* Reset = nullptr;
  std::string File;  // for load: a file, or "-" for standard input
};

// Adds "settings dump", "settings load FILE|-" and "settings reset" to `app`.
CLI::App* AddSettingsCommand(CLI::App& app, TXSettingsOptions& options);
// Runs the chosen settings command; the exit status.
int RunSettings(const TXSettingsOptions& options);

// The settings stored for the current user; the defaults when none are stored, and a
// warning on standard error when the store cannot be read.
TXOwned<TXLyxIni> LoadStoredSettings();
