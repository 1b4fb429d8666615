/*
 * Builds the CLI11 parser: global options on the main app, and one subcommand per command whose
 * callback records in a Parsed struct the command's name and a function that runs it.
 * runCommandLine parses; on success runParsed sets up the status line, console routing and Output,
 * checks the trace file and calls the recorded function, turning any std::exception into a
 * failure. A parse error goes through parseFailure instead, which with --json or --json-lines also
 * emits a JSON failure with exit status 2. The callbacks capture Parsed by reference, so it has to
 * live until the command returns; it sits on runCommandLine's stack.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstring>
#include <exception>
#include <functional>

#include "cli/commands.h"
#include "cli/help_formatter.h"
#include "log/exclusive_file.h"
#include "log/plain_text.h"
#include "log/program_version.h"
#include "usb/transfer_trace.h"

namespace korvane::cli {
namespace {

constexpr const char* kDescription =
    "Updates the VAD firmware of Korvane docks (the dock's USB-PD controller, USB 0451:ACE1).\n"
    "Without a command, lists the attached controllers. Results go to standard output;\n"
    "progress, notes and errors to standard error.";

// Used only by commandOf to name the command of a command line that failed to parse; it holds the
// same six names as the subcommands added below.
constexpr std::array<const char*, 6> kCommandNames{"list", "version", "update", "inspect", "catalog", "doctor"};

// Options bind straight into these fields. name and command are filled by the chosen subcommand's
// callback; with no subcommand, name stays "list" and command stays empty, which runParsed treats
// as list.
struct Parsed {
  GlobalOptions global;
  VersionOptions version;
  UpdateOptions update;
  InspectOptions inspect;
  CatalogAddOptions catalogAdd;
  const char* name = "list";
  std::function<ExitCode(const CommandContext&)> command;
};

void addGlobalOptions(CLI::App& app, Parsed& p) {
  app.set_version_flag("-V,--version", programVersionText(kProgramName),
                       "Print the program, its version and build, and exit");
  // excludes makes CLI11 reject --json and --json-lines given together as a parse error, so at
  // most one output mode is ever set.
  auto* json =
      app.add_flag("--json", p.global.json, "Print one JSON document on standard output and nothing else there");
  app.add_flag("--json-lines", p.global.jsonLines,
               "Print one JSON event per line on standard output as the command goes (start, steps, "
               "each whole percent, the result); not with --json")
      ->excludes(json);
  auto* verbose = app.add_flag("-v,--verbose", p.global.verbose,
                               "Also show every protocol step on standard error (the protocol log always has them)");
  app.add_flag("-q,--quiet", p.global.quiet,
               "Print nothing on standard error but errors (no progress, no notes); not with -v")
      ->excludes(verbose);
  // allow_extra_args(false) takes exactly one value per --device, so a following word such as the
  // update FILE is not swallowed; TakeAll keeps every occurrence in order, and runParsed uses the
  // first as the single device.
  app.add_option("--device", p.global.devices,
                 "The controller to use when several are attached: its location (as 'list' shows it, "
                 "e.g. 1-2.3), its serial number or its ID. update takes it several times to update those "
                 "docks at once")
      ->type_name("DEVICE")
      ->check([](const std::string& value) {
        // A CLI11 validator passes by returning empty text; any other text is the error message.
        return value.empty() ? std::string("--device needs a location, serial number or ID, not empty text")
                             : std::string();
      })
      ->allow_extra_args(false)  // one value per --device; a later FILE stays the command's
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trace", p.global.trace,
                 "Write every control transfer, and each dock's arrival and removal, to FILE as JSON lines "
                 "(serial numbers masked), for a bug report; the virtual dock can replay it")
      ->type_name("FILE");
  app.add_flag("--trace-serial", p.global.traceSerial, "Keep the docks' serial numbers in the --trace file");
  app.add_option("--catalog", p.global.catalog,
                 "The firmware catalog to use (https://, or file://); else the 'catalog' setting of "
                 "korvane-vad.conf")
      ->type_name("URL");
}

void addListAndVersion(CLI::App& app, Parsed& p) {
  auto* list = app.add_subcommand("list",
                                  "List the attached controllers with their serial numbers and versions, "
                                  "and whether the dock is in the hardware report");
  // A subcommand's callback runs only when that subcommand was given, so only one of these
  // assignments takes effect per run.
  list->callback([&p] {
    p.name = "list";
    p.command = [&p](const CommandContext& c) { return listCommand(p.global, c.out); };
  });
  auto* version = app.add_subcommand("version", "Read and print the controller's version");
  // NonNegativeNumber rejects a negative wait; its description is blanked so the help shows only
  // the option's own text.
  version->add_option("--wait", p.version.waitSeconds, "Wait up to SECONDS for a controller to appear first")
      ->type_name("SECONDS")
      ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
  version->callback([&p] {
    p.name = "version";
    p.command = [&p](const CommandContext& c) { return versionCommand(p.global, p.version, c.out); };
  });
}

void addUpdateAndInspect(CLI::App& app, Parsed& p) {
  auto* update = app.add_subcommand("update", "Update the controller's firmware with a signed BIN file");
  // FILE is optional at parse time because --latest can stand in for it; the callback enforces
  // that one of the two is given.
  auto* file = update->add_option("FILE", p.update.file, "The BIN file (not with --latest)");
  update->add_flag("-y,--yes", p.update.yes, "Do not ask for confirmation (required without a terminal)");
  update->add_flag("--no-wait", p.update.noWait, "Do not wait for the controller to come back after its reboot");
  update->add_flag("--dry-run", p.update.dryRun,
                   "Check the file, find the controller, read its version and show what an update would send; "
                   "send nothing else");
  update->add_flag("--all", p.update.all, "Update every attached controller at once");
  auto* latest = update->add_flag("--latest", p.update.latest,
                                  "Update to the newest firmware in the catalog that is newer than the dock's "
                                  "(downloaded, checked and cached first); a dock already up to date is a success");
  latest->excludes(file);
  update->add_flag("--allow-older", p.update.allowOlder, "With --latest: also go back to an older firmware")
      ->needs(latest);
  update->add_flag("--reinstall", p.update.reinstall, "With --latest: also install the version the dock runs")
      ->needs(latest);
  update->callback([&p] {
    // Throwing a CLI11 RequiredError here makes this an ordinary parse error, caught in
    // runCommandLine and reported with exit status 2.
    if (!p.update.latest && p.update.file.empty()) throw CLI::RequiredError("FILE (or --latest)");
    p.name = "update";
    // --latest is tested first, so it wins over --all and several --device; otherwise more than
    // one device, or --all, picks the parallel update.
    p.command = [&p](const CommandContext& c) {
      if (p.update.latest) return updateLatestCommand(c, p.update);
      if (p.update.all || p.global.devices.size() > 1) return updateSeveralCommand(c, p.update);
      return updateCommand(c, p.update);
    };
  });
  auto* inspect = app.add_subcommand("inspect", "Show what is in a BIN file and what an update with it takes");
  inspect->add_option("FILE", p.inspect.file, "The BIN file")->required();
  inspect->callback([&p] {
    p.name = "inspect";
    p.command = [&p](const CommandContext& c) { return inspectCommand(p.inspect, c.out); };
  });
}

void addCatalog(CLI::App& app, Parsed& p) {
  auto* catalog = app.add_subcommand(
      "catalog", "List the firmware catalog's entries and, for each attached dock, whether a newer firmware exists");
  // With "catalog add" the subcommand list is not empty and this callback leaves the command to
  // add's callback; only bare "catalog" lists the catalog.
  catalog->callback([&p, catalog] {
    if (catalog->get_subcommands().empty()) {
      p.name = "catalog";
      p.command = [&p](const CommandContext& c) { return catalogCommand(p.global, c.out); };
    }
  });
  auto* add = catalog->add_subcommand(
      "add",
      "Add or replace the entry for FILE in the catalog file CATALOG (created if missing), with its size "
      "and both SHA-256 digests computed");
  add->add_option("CATALOG", p.catalogAdd.catalogFile, "The catalog file to write")->required()->type_name("CATALOG");
  add->add_option("FILE", p.catalogAdd.file, "The BIN file")->required()->type_name("FILE");
  add->add_option("--firmware-version", p.catalogAdd.version, "The firmware's version, as the version read gives it")
      ->required()
      ->type_name("VERSION");
  add->add_option("--url", p.catalogAdd.url, "Where the file is published (absolute, or relative to the catalog)")
      ->required()
      ->type_name("URL");
  add->add_option("--notes", p.catalogAdd.notes, "Release notes")->type_name("NOTES");
  add->add_option("--release-date", p.catalogAdd.releaseDate, "YYYY-MM-DD (default: today)")->type_name("DATE");
  // With no --usb-id the entry is written without usb_ids and the catalog parser's default
  // applies.
  add->add_option("--usb-id", p.catalogAdd.usbIds,
                  "VID:PID the firmware is for (default: 0451:ace1); give it once per ID")
      ->type_name("VID:PID")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  add->callback([&p] {
    // The add command reports itself under the name "catalog", so its JSON carries that command
    // name.
    p.name = "catalog";
    p.command = [&p](const CommandContext& c) { return catalogAddCommand(p.catalogAdd, c.out); };
  });
}

void addDoctor(CLI::App& app, Parsed& p) {
  auto* doctor = app.add_subcommand("doctor",
                                    "Show what an update would meet on this machine: versions, each controller and "
                                    "whether it may be opened, autosuspend, logind, the log folders; changes nothing");
  doctor->callback([&p] {
    p.name = "doctor";
    p.command = [&p](const CommandContext& c) { return doctorCommand(p.global, c.out); };
  });
}

// Looks at the raw arguments by exact match, since after a parse failure the parsed option values
// cannot be relied on.
bool argumentGiven(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

// The command a wrong command line was meant for: the first command word in it, the default
// command when there is no word at all, and none when a word is no command.
nlohmann::json commandOf(int argc, char** argv) {
  // For example "--json update" gives "update" and "--json" alone gives "list"; "--json foo" gives
  // null, because foo is neither an option nor a command.
  for (int i = 1; i < argc; ++i) {
    for (const char* name : kCommandNames) {
      if (std::strcmp(argv[i], name) == 0) return name;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return nullptr;
  }
  return "list";
}

// CLI11's own message goes to standard error; every parse error is exit status 2.
int parseFailure(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  // app.exit prints the help, the version or the failure_message text, and returns 0 for help and
  // version.
  const int status = app.exit(error);
  if (status == 0) return 0;  // --help, --version
  const bool lines = argumentGiven(argc, argv, "--json-lines");
  // Without either JSON flag, CLI11's text on standard error is all the output there is.
  if (!lines && !argumentGiven(argc, argv, "--json")) return toInt(ExitCode::Usage);
  StatusLine err(stderr, TerminalKind{});
  // Built with quiet set, so standard error carries only the failure while the JSON document or
  // event goes to standard output.
  Output out(lines ? OutputMode::JsonLines : OutputMode::Json, true, err);
  if (const auto command = commandOf(argc, argv); command.is_string()) out.setCommand(command.get<std::string>());
  out.fail(failureAt(FailureCode::usage, steps::kArguments, error.what()));
  return out.finish(ExitCode::Usage);
}

OutputMode modeOf(const GlobalOptions& global) {
  // --json-lines is tested first; the parser already rejects it together with --json.
  if (global.jsonLines) return OutputMode::JsonLines;
  return global.json ? OutputMode::Json : OutputMode::Text;
}

// The trace goes where the system driver looks for it; a file that cannot take it is a usage
// error before anything is sent.
std::optional<std::string> traceProblem(const GlobalOptions& global) {
  // Besides checking the file, this sets environment variables as a side effect; it runs before
  // the command so that every transfer the command makes is traced.
  if (global.trace.empty()) return std::nullopt;
  if (!writableRegularFile(global.trace))
    return "cannot write the trace " + oneLineText(global.trace) + " (not a regular file we may write)";
  setEnvironment(kTraceVariable, global.trace);
  if (global.traceSerial) setEnvironment(kTraceSerialVariable, "1");
  return std::nullopt;
}

int runParsed(Parsed& p) {
  // Commands that use one controller read device; only update looks at the whole list.
  if (!p.global.devices.empty()) p.global.device = p.global.devices.front();
  StatusLine err(stderr, detectTerminal(stderr));
  ConsoleRouting console(err, p.global.verbose);
  Output out(modeOf(p.global), p.global.quiet, err);
  if (!p.command) p.command = [&p](const CommandContext& c) { return listCommand(p.global, c.out); };
  out.setCommand(p.name);
  // Checked after setCommand, so a trace failure in JSON still names its command.
  if (const auto problem = traceProblem(p.global)) {
    return out.finish(out.fail(failureAt(FailureCode::usage, steps::kArguments, *problem)));
  }
  try {
    return out.finish(p.command(CommandContext{p.global, out, console}));
  } catch (const std::exception& error) {
    // Any std::exception from a command ends as a failed result with an empty step instead of
    // ending the process; other exception types are not caught here.
    return out.finish(out.fail(failureAt(FailureCode::failed, "", std::string("Unexpected error: ") + error.what())));
  }
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  CLI::App app(kDescription, kProgramName);
  Parsed parsed;
  // With fallthrough, an option a subcommand does not know is passed to the main app, so global
  // options may come after the command word.
  app.fallthrough();
  // Zero or one top-level command: none falls back to list, and a second is a parse error.
  app.require_subcommand(0, 1);
  app.formatter(std::make_shared<HelpFormatter>());
  // Every CLI11 error message gets the program name in front and a pointer to --help after it.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string(kProgramName) + ": " + error.what() + "\nTry '" + kProgramName +
           " --help' for more information.\n";
  });
  addGlobalOptions(app, parsed);
  addListAndVersion(app, parsed);
  addUpdateAndInspect(app, parsed);
  addCatalog(app, parsed);
  addDoctor(app, parsed);
  // After the commands, which would copy it: the exit statuses are in the main help alone.
  app.footer(kExitStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return parseFailure(app, error, argc, argv);
  }
  return runParsed(parsed);
}

}  // namespace korvane::cli
