// recoverer-cli: the recovery engine from a terminal.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/recoverer-cli/cli_errors.h"
#include "apps/recoverer-cli/device_access.h"
#include "apps/recoverer-cli/drives_command.h"
#include "apps/recoverer-cli/image_command.h"
#include "apps/recoverer-cli/info_command.h"
#include "apps/recoverer-cli/scan_command.h"
#include "apps/recoverer-cli/settings_command.h"
#include "platform/device_access.h"

namespace {

// Shown after CLI11's help text. The exit statuses it lists are the ones that main and the
// commands return: 2 for a parse error below, and 3 when a scan is cancelled.
constexpr const char* kFooter = R"(Examples:
  recoverer-cli drives
  recoverer-cli info /dev/sdb
  recoverer-cli scan card.img --restore ~/Recovered
  recoverer-cli scan /dev/sdb --partition 1 --types jpg,cr2 --json found.json
  recoverer-cli image /dev/sdb card.bin --map card.map

Exit status:
  0  success
  1  something went wrong inside the program
  2  a usage error, a source or output that cannot be used, a file not restored
  3  cancelled (Ctrl-C)

Type keywords for --types: common, all, or extensions such as jpg,cr2,mov;
'recoverer-cli scan --types list' lists them all.)";

// CLI11's first line, or a plainer one for the usual mistakes.
std::string UsageMessage(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
  // Only the first word that does not start with '-' is checked against the subcommand names, so
  // 'recoverer-cli scna x' gives "unknown command 'scna'" instead of CLI11's longer message. The
  // global flags -v and -V take no value, so skipping dash words cannot skip a command name.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      known = known || sub->get_name() == word;
    if (!known) return "unknown command '" + word + "'";
    // Later words belong to the command and are left to CLI11's own message.
    break;
  }
  std::string text = e.what();
  // Only the first line of CLI11's message is kept, because it goes into the single line printed
  // by PrintError.
  if (const size_t newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
  if (text == "A subcommand is required") return "a command is required (drives, info, scan, image or settings)";
  return text;
}

// Standard output is flushed and closed here so that a full disk or a closed
// pipe fails the command instead of losing the end of the output unnoticed.
int CheckedExit(int status) {
  // fflush pushes out buffered output, ferror catches a printf that failed earlier, and fclose
  // catches the final write. errno can be 0 after a stream error, so EIO stands in. Standard
  // output is closed afterwards, so nothing may print to it once this has run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
    PrintError("write error: %s", std::strerror(errno != 0 ? errno : EIO));
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Recovers photos and videos from memory cards and card images, reading only.", "recoverer-cli"};
  // Exactly one command per run. Giving none produces the message that UsageMessage rewords.
  app.require_subcommand(1);
  app.footer(kFooter);
  app.set_version_flag("-V,--version", std::string("recoverer-cli ") + RECOVERER_CLI_VERSION);
  app.add_flag("-v,--verbose", gVerbose, "Also show the engine's error numbers");
  // Lets -v written after the command, as in 'scan card.img -v', still set gVerbose.
  app.fallthrough();

  bool json = false;
  CLI::App* drives = app.add_subcommand("drives", "List the drives that can be scanned");
  drives->add_flag("--json", json, "Print the list as JSON");

  std::string source;
  CLI::App* info = app.add_subcommand("info", "Show what a card or card image holds, with its partitions");
  info->add_option("SOURCE", source, "A block device or a card image file")->required();

  TXScanOptions scan;
  CLI::App* scanApp = app.add_subcommand("scan", "Find photos and videos on a card or card image");
  scanApp->add_option("SOURCE", scan.Source, "A block device or a card image file");
  CLI::Option* types = scanApp->add_option("--types", scan.Types, "common, all, list, or extensions such as jpg,cr2,mov");
  scanApp->add_option("--partition", scan.Partition, "Scan only partition N of a whole card")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Accepts digits only, fewer than six of them so std::stoi cannot overflow, and above
            // zero. '0', '1x' and '' are rejected and '12' passes. The empty string returned is
            // CLI11's signal that the value passed.
            const bool number = !text.empty() && text.size() < 6 &&
                                text.find_first_not_of("0123456789") == std::string::npos && std::stoi(text) > 0;
            return number ? std::string() : "'" + text + "' is not a partition number such as 1";
          },
          "N"));
  scanApp->add_option("-j,--jobs", scan.Jobs, "Decode thumbnails on N threads (default: one per processor; 1: none beside the scan)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Same rule as --partition, but with at most four digits, so 9999 jobs is the highest
            // value accepted.
            const bool number = !text.empty() && text.size() < 5 &&
                                text.find_first_not_of("0123456789") == std::string::npos && std::stoi(text) > 0;
            return number ? std::string() : "'" + text + "' is not a number of jobs such as 2";
          },
          "N"));
  CLI::Option* restore = scanApp->add_option("--restore", scan.RestoreDir, "Restore every found file into this folder");
  scanApp->add_flag("--flat", scan.Flat, "With --restore: every file into DIR itself, not into the folder it was found in")
      ->needs(restore);
  scanApp->add_option("--json", scan.JsonPath, "Write the report with the found files as JSON to FILE or -");
  scanApp->add_option("--report", scan.ReportPath, "Where --restore writes its report (default DIR/report.json)");
  scanApp->add_flag("--quiet", scan.Quiet, "No progress line");

  TXImageOptions image;
  CLI::App* imageApp = app.add_subcommand("image", "Copy a card into a card image file, once, zeros where it cannot be read");
  imageApp->add_option("DRIVE", image.Drive, "The block device of the card")->required();
  imageApp->add_option("OUTPUT", image.Output, "The image file to create (never an existing one)")->required();
  imageApp->add_option("--on-error", image.OnError, "ask, ignore, skip, skip:N or finish (default ask)");
  imageApp->add_option("--map", image.MapPath, "Keep a map of the copy; the same command continues from it");
  imageApp->add_flag("--quiet", image.Quiet, "No progress line and no log lines");

  TXSettingsOptions settings;
  CLI::App* settingsApp = AddSettingsCommand(app, settings);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // CLI11 throws Success for --help and --version. app.exit prints the text and returns 0, and
    // CheckedExit still makes sure that text was actually written.
    return CheckedExit(app.exit(e));  // --help, --version
  } catch (const CLI::ParseError& e) {
    PrintError("%s; try 'recoverer-cli --help'", UsageMessage(e, app, argc, argv).c_str());
    return 2;
  }
  // A drive this user may not open is asked of the desktop's disk service.
  InstallUDisksDeviceAccess();
  // Stays 1 only if none of the commands below ran.
  int status = 1;
  if (*drives) status = RunDrives(json);
  if (*info) status = RunInfo(source);
  // The option count tells an absent --types from one that was given, so RunScan falls back to the
  // stored selection only when --types is absent. The whole command line goes into the scan's
  // report.
  scan.TypesGiven = types->count() > 0;
  scan.CommandLine.assign(argv, argv + argc);
  if (*scanApp) status = RunScan(scan);
  if (*imageApp) status = RunImage(image);
  if (*settingsApp) status = RunSettings(settings);
  // Every command's status goes through the final stdout check, so a failed write turns success
  // into 2.
  return CheckedExit(status);
}
