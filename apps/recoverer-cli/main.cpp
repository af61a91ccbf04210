// recoverer-cli: the recovery engine from a terminal.
#include <CLI/CLI.hpp>

#include "apps/recoverer-cli/drives_command.h"
#include "apps/recoverer-cli/info_command.h"
#include "apps/recoverer-cli/scan_command.h"
#include "apps/recoverer-cli/settings_command.h"

int main(int argc, char** argv) {
  CLI::App app{"Recovers photos and videos from memory cards and card images, reading only."};
  app.require_subcommand(1);

  bool json = false;
  CLI::App* drives = app.add_subcommand("drives", "List the drives that can be scanned");
  drives->add_flag("--json", json, "Print the list as JSON");

  std::string source;
  CLI::App* info = app.add_subcommand("info", "Show what a card or card image holds");
  info->add_option("SOURCE", source, "A block device or a card image file")->required();

  TXScanOptions scan;
  CLI::App* scanApp = app.add_subcommand("scan", "Find photos and videos on a card or card image");
  scanApp->add_option("SOURCE", scan.Source, "A block device or a card image file")->required();
  scanApp->add_option("--types", scan.Types, "common, all, or extensions such as jpg,cr2,mov");
  scanApp->add_option("--restore", scan.RestoreDir, "Restore every found file into this folder");
  scanApp->add_option("--json", scan.JsonPath, "Write the found files as JSON to FILE or -");
  scanApp->add_flag("--quiet", scan.Quiet, "No progress line");

  TXSettingsOptions settings;
  CLI::App* settingsApp = AddSettingsCommand(app, settings);

  CLI11_PARSE(app, argc, argv);
  if (*drives) return RunDrives(json);
  if (*info) return RunInfo(source);
  if (*scanApp) return RunScan(scan);
  if (*settingsApp) return RunSettings(settings);
  return 1;
}
