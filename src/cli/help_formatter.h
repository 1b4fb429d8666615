// The layout of our programs' --help (korvane-vad and korvane-vad-sim): an option's value is
// shown by the name it was given (FILE, N, SECONDS, DEVICE), never with the parser's own words
// (TEXT, REQUIRED, "Excludes: ...", "UINT:INT in [1 - 16]"); a command's help lists the
// global options it accepts too, and the exit statuses stay in the main help alone.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace korvane::cli {

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    // A positional shows its own name; a flag takes no value.
    if (option->get_positional() || option->get_type_size() == 0) return {};
    std::string text = " " + option->get_type_name();
    if (option->get_expected_max() > 1) text += " ...";
    return text;
  }

  std::string make_footer(const CLI::App* app) const override {
    if (app->get_parent() == nullptr) return CLI::Formatter::make_footer(app);
    const CLI::App* root = app->get_parent();  // the program's own options, however deep the command
    while (root->get_parent() != nullptr) root = root->get_parent();
    const auto globals = root->get_options([](const CLI::Option* option) {
      return !option->get_group().empty() && option->get_name() != "--help" && option->get_name() != "--version";
    });
    std::string text = globals.empty() ? std::string() : make_group("Global options", false, globals);
    text.erase(0, text.find_first_not_of('\n'));  // one blank line before it, as before the others
    return text + CLI::Formatter::make_footer(app);
  }
};

}  // namespace korvane::cli
