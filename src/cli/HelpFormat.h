#pragma once
// The layout of qvs-cli's help: usage line, explanation, arguments, option groups, commands and exit
// statuses, for every command alike. The formatter also keeps what CLI11 has no place for: a
// command's explanation beside its one-line summary, and whether it does work of its own.

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace qvs::cli {

class THelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;

  struct TEntry {
    std::string Text;        // the explanation under the usage line
    bool HasAction = false;  // false for a command that only groups subcommands
  };
  std::map<const CLI::App*, TEntry> Entries;
};

// Sets the explanation `--help` shows for `command` (its summary when empty).
void SetHelpText(CLI::App& command, const std::string& text);
// The explanation of `command`, or its summary.
std::string HelpText(const CLI::App& command);

void MarkHasAction(CLI::App& command);
bool HasAction(const CLI::App& command);

// "-q, --quiet", "--report FILE", "PROJECT.qvs": an option or argument as help shows it.
std::string OptionSynopsis(const CLI::Option& option);

}  // namespace qvs::cli
