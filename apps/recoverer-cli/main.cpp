// recoverer-cli: the recovery engine from a terminal.
#include <CLI/CLI.hpp>

#include "apps/recoverer-cli/drives_command.h"
#include "apps/recoverer-cli/info_command.h"

int main(int argc, char** argv) {
  CLI::App app{"Recovers photos and videos from memory cards and card images."};
  app.require_subcommand(1);

  bool json = false;
  CLI::App* drives = app.add_subcommand("drives", "List the drives that can be scanned");
  drives->add_flag("--json", json, "Print the list as JSON");

  std::string source;
  CLI::App* info = app.add_subcommand("info", "Show what a card or card image holds");
  info->add_option("SOURCE", source, "A block device or a card image file")->required();

  CLI11_PARSE(app, argc, argv);
  if (*drives) return RunDrives(json);
  if (*info) return RunInfo(source);
  return 1;
}
