// korvane-vad-sim: virtual Korvane docks for work without hardware.
//   korvane-vad-sim run [dock options] -- COMMAND [ARGS...]
//   korvane-vad-sim make-image OUT [--size N] [--pattern P] [--version V] [--key K | --new-key K]
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/help_formatter.h"
#include "log/program_version.h"
#include "sim/fault_spec.h"
#include "sim/launcher/make_image_command.h"
#include "sim/launcher/preload.h"
#include "sim/launcher/run_command.h"

namespace {

using korvane::sim::MakeImageSettings;
using korvane::sim::RunSettings;

// Holds the values and flags that addRun binds for each dock option, keyed by the option's
// spelling, so they can be passed on to the run command as plain words.
struct DockArguments {
  std::map<std::string, std::vector<std::string>> values;
  std::map<std::string, bool> flags;

  // Each value is preceded by its own option, so a repeated option comes out as "--fail A --fail
  // B". All values come before the set flags, and options follow the map's sorted order, not the
  // order they were typed.
  std::vector<std::string> asList() const {
    std::vector<std::string> list;
    for (const auto& [option, given] : values) {
      for (const auto& value : given) {
        list.push_back(option);
        list.push_back(value);
      }
    }
    // An unset flag adds nothing; its entry exists anyway because addRun binds dock.flags[option].
    for (const auto& [option, set] : flags) {
      if (set) list.push_back(option);
    }
    return list;
  }
};

struct OptionHelp {
  const char* value;
  const char* text;
};

// What each dock option takes and does, for --help (docs/virtual-dock.md has the details).
OptionHelp dockOptionHelp(const std::string& option) {
  static const std::map<std::string, OptionHelp> help{
      {"--fail",
       {"TASK:CODE[@CALL]", "Answer TASK (sfwi, sfwd, sfws, dsrt) with result CODE, or only on its CALLth call"}},
      {"--busy", {"TASK:POLLS|TASK:MSms", "Keep TASK running for POLLS completion polls or MS milliseconds"}},
      {"--stall-at", {"N", "Stall the Nth transfer"}},
      {"--short-at", {"N", "Answer the Nth transfer short (a read: its leading byte only)"}},
      {"--unplug-after", {"N", "Leave the bus for good after the Nth transfer"}},
      {"--silent-from", {"N", "Stay attached but answer nothing from the Nth transfer on"}},
      {"--latency-us", {"US", "Add US microseconds to every transfer"}},
      {"--version", {"V", "Firmware version the docks run at start (default 0x0100)"}},
      {"--reboot-delay-ms", {"MS", "Time a dock stays off the bus when it reboots"}},
      {"--key-flags", {"F", "Key flags the dock reports (SFWi/SFWs reply byte 3)"}},
  };
  const auto found = help.find(option);
  // An option with no entry here gets generic help text instead of failing, so every option from
  // dockValueOptions still appears in --help.
  return found != help.end() ? found->second : OptionHelp{"VALUE", "Dock option"};
}

CLI::App* addRun(CLI::App& app, RunSettings& settings, DockArguments& dock) {
  auto* run = app.add_subcommand("run", "Run a command against virtual docks on an emulated USB bus");
  run->add_option("--docks", settings.docks, "Number of virtual docks, 1 to 16 (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 16).description(""));
  run->add_option("--dump-flash", settings.dumpFlash, "Write each dock's final flash image to FILE (FILE.2, ...)")
      ->type_name("FILE");
  run->add_option("--transfer-log", settings.transferLog, "Write every transfer the docks saw to FILE")
      ->type_name("FILE");
  // The option is kept in a variable so that --replay-timing can declare needs(replay); CLI11 then
  // refuses --replay-timing when --replay is not given.
  auto* replay =
      run->add_option("--replay", settings.replay,
                      "Be the docks of a trace (korvane-vad --trace): answer each transfer with the recorded one; the "
                      "first difference ends the run with a report and exit status 3")
          ->type_name("TRACE");
  run->add_flag("--replay-timing", settings.replayTiming,
                "With --replay: answer each transfer after its recorded duration, and replay the docks' removals "
                "and arrivals at their recorded times")
      ->needs(replay);
  for (const auto& option : korvane::sim::dockValueOptions()) {
    const auto help = dockOptionHelp(option);
    // Indexing dock.values creates the vector CLI11 fills. Each occurrence takes exactly one
    // value, and take_all keeps the values of every repetition instead of only the last.
    run->add_option(option, dock.values[option], help.text)->type_name(help.value)->allow_extra_args(false)->take_all();
  }
  for (const auto& option : korvane::sim::dockFlagOptions())
    run->add_flag(option, dock.flags[option], "Trust another key: every signature check fails");
  run->footer("After the options: -- COMMAND [ARGS...], the program to run against the docks.");
  return run;
}

CLI::App* addMakeImage(CLI::App& app, MakeImageSettings& settings) {
  auto* make = app.add_subcommand("make-image", "Make a signed BIN test image");
  make->add_option("OUT", settings.output, "The BIN file to write")->required();
  make->add_option("--size", settings.size, "Firmware image bytes (default 4096)")->type_name("N");
  make->add_option("--pattern", settings.pattern, "random, zeros, ff or mixed (default mixed)")->type_name("P");
  make->add_option("--version", settings.version, "Version marker for the image, e.g. 0x1234")->type_name("V");
  make->add_option("--seed", settings.seed, "Seed of the random content (default 1)")->type_name("N");
  auto* key = make->add_option("--key", settings.key, "Sign with this PEM private key")
                  ->type_name("FILE")
                  ->check(CLI::Validator(CLI::ExistingFile).description(""));
  make->add_option("--new-key", settings.newKey, "Make a fresh key, sign with it and save it here (not with --key)")
      ->type_name("FILE")
      ->excludes(key);
  return make;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"korvane-vad-sim: virtual Korvane docks for testing without hardware"};
  app.formatter(std::make_shared<korvane::cli::HelpFormatter>());
  // Exactly one subcommand must be given; with none, parse throws and the error path below reports
  // it.
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", korvane::programVersionText("korvane-vad-sim"),
                       "Print the program, its version and build, and exit");
  RunSettings run;
  DockArguments dock;
  MakeImageSettings image;
  auto* runCommand = addRun(app, run, dock);
  auto* makeCommand = addMakeImage(app, image);

  // Everything after "--" is the command to run; CLI11 sees only what comes before.
  const auto separator = std::find_if(argv, argv + argc, [](const char* word) { return std::string(word) == "--"; });
  // Counts argv[0] plus the words before "--"; with no "--" this equals argc, and every word is
  // parsed.
  const auto optionCount = static_cast<int>(separator - argv);
  try {
    app.parse(optionCount, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 returns 0 from exit for --help and --version. Any real parse error is mapped to status
    // 2, the same status as the launcher's other usage errors.
    const int status = app.exit(error);  // prints help, or the problem and a hint
    return status == 0 ? 0 : 2;
  }

  if (makeCommand->parsed()) return korvane::sim::makeImage(image);
  if (runCommand->parsed()) {
    // The first test means no "--" was given; the second means "--" was the last word, with no
    // command after it.
    if (separator == argv + argc || separator + 1 == argv + argc) {
      std::cerr << "korvane-vad-sim run: give the command to run after --, for example:\n"
                   "  korvane-vad-sim run --version 0x1234 -- korvane-vad version\n";
      return 2;
    }
    // The command's own words go straight through and never reach CLI11, so the program's options
    // cannot clash with the launcher's.
    run.command.assign(separator + 1, argv + argc);
    run.dockArguments = dock.asList();
    // Called only after parsing has succeeded, so usage errors are reported before any
    // re-execution. A re-executed process gets the same argv and parses it again.
    if (auto problem = korvane::sim::ensureUmockdevPreload(argv)) {
      std::cerr << "korvane-vad-sim: " << *problem << "\n";
      return 1;
    }
    return korvane::sim::runVirtualDocks(run);
  }
  return 0;
}
