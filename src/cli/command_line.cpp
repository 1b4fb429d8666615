#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <exception>
#include <functional>

#include "cli/commands.h"
#include "log/console.h"

namespace korvane::cli {
namespace {

constexpr const char* kDescription =
    "Updates the VAD firmware of Korvane docks (the dock's USB-PD controller, USB 0451:ACE1).\n"
    "Without a command, lists the attached controllers.";

struct Parsed {
  GlobalOptions global;
  VersionOptions version;
  UpdateOptions update;
  InspectOptions inspect;
  std::function<ExitCode(Output&)> command;
};

void addGlobalOptions(CLI::App& app, Parsed& p) {
  app.add_flag("--json", p.global.json,
               "Print one JSON document on standard output and nothing else there "
               "(console lines go to standard error)");
  app.add_option("--device", p.global.devices,
                 "The controller to use when several are attached: its location (as 'list' shows it, "
                 "e.g. 1-2.3) or its ID. update takes it several times to update those docks at once")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void addCommands(CLI::App& app, Parsed& p) {
  auto* list = app.add_subcommand("list", "List the attached controllers with their versions, and whether the "
                                          "dock is in the hardware report");
  list->callback([&p] { p.command = [&p](Output& out) { return listCommand(p.global, out); }; });

  auto* version = app.add_subcommand("version", "Read and print the controller's version");
  version->add_option("--wait", p.version.waitSeconds, "Wait up to SECONDS for a controller to appear first")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  version->callback([&p] { p.command = [&p](Output& out) { return versionCommand(p.global, p.version, out); }; });

  auto* update = app.add_subcommand("update", "Update the controller's firmware with a signed BIN file");
  update->add_option("FILE", p.update.file, "The BIN file")->required();
  update->add_flag("-y,--yes", p.update.yes, "Do not ask for confirmation (required without a terminal)");
  update->add_flag("--no-wait", p.update.noWait, "Do not wait for the controller to come back after its reboot");
  update->add_flag("--all", p.update.all, "Update every attached controller at once");
  update->callback([&p] {
    p.command = [&p](Output& out) {
      if (p.update.all || p.global.devices.size() > 1) return updateSeveralCommand(p.global, p.update, out);
      return updateCommand(p.global, p.update, out);
    };
  });

  auto* inspect = app.add_subcommand("inspect", "Show what is in a BIN file and what an update with it takes");
  inspect->add_option("FILE", p.inspect.file, "The BIN file")->required();
  inspect->callback([&p] { p.command = [&p](Output& out) { return inspectCommand(p.inspect, out); }; });
}

bool jsonAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

// CLI11's own message goes to standard error; every parse error is exit status 2.
int parseFailure(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const int status = app.exit(error);
  if (status == 0) return 0;  // --help
  if (jsonAsked(argc, argv)) {
    Output out(true);
    out.fail(ExitCode::Usage, error.what());
    return out.finish(ExitCode::Usage);
  }
  return toInt(ExitCode::Usage);
}

int runParsed(Parsed& p) {
  if (!p.global.devices.empty()) p.global.device = p.global.devices.front();
  if (p.global.json) setConsoleStream(stderr);
  Output out(p.global.json);
  if (!p.command) p.command = [&p](Output& o) { return listCommand(p.global, o); };
  try {
    return out.finish(p.command(out));
  } catch (const std::exception& error) {
    return out.finish(out.fail(ExitCode::Failed, std::string("Unexpected error: ") + error.what()));
  }
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  CLI::App app(kDescription, "korvane-vad");
  Parsed parsed;
  app.fallthrough();
  app.require_subcommand(0, 1);
  app.footer(kExitStatusHelp);
  addGlobalOptions(app, parsed);
  addCommands(app, parsed);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return parseFailure(app, error, argc, argv);
  }
  return runParsed(parsed);
}

}  // namespace korvane::cli
