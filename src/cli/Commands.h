#pragma once
// The commands of qvs-cli, all on one argument parser (CLI11), so that help, errors, `--version` and
// value checking behave the same for every command.
//
// How a command is added (one source file per command, so commands are added without touching each
// other):
//   1. Write src/cli/Cmd<Name>.cpp defining `void Add<Name>Command(CLI::App& cli, TCommandIO& io)`.
//      It calls AddCommand (name, one-line summary, help text, exit statuses), declares its options
//      and positional arguments on the CLI::App that AddCommand returns, and gives the work to do
//      with SetAction. A command with subcommands of its own ("reference record", "project new")
//      calls AddCommand again on the CLI::App of its parent command.
//   2. Declare the function below and list it in kCommands in Commands.cpp (both kept in
//      alphabetical order), and add the source file to src/cli/CMakeLists.txt.
// Option values live in a struct that the action captures (std::make_shared), never in globals.
// Exit statuses: use the shared ones below where they fit; a command's own statuses start at 3, and
// every status a command can return is listed in its exit-status text (shown by `--help` and in the
// man page). A value that turns out to be wrong only after parsing is refused by throwing EUsage
// (exit status 1, with a pointer to the help); any other exception escaping an action is printed as
// "qvs-cli <command>: <what>" with exit status 2.

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qvs::cli {

class TCliAccess;

// Exit statuses shared by the commands.
inline constexpr int kExitOK = 0;
inline constexpr int kExitUsage = 1;   // bad options or arguments
inline constexpr int kExitFailed = 2;  // the command could not do its work (a file rejected, not written)

// Where a command writes, and the exit status its action returned.
struct TCommandIO {
  std::ostream& Out;
  std::ostream& Err;
  int ExitStatus = kExitOK;
  // The workstation's users and the --user logged in; checked before every action (CliAccess.h).
  TCliAccess* Access = nullptr;
  // The arguments after the program's name, as given (for the startup log).
  std::vector<std::string> Arguments;
};

// A usage error found by an action after parsing (a bad combination of values, a value out of range).
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds the subcommand `name` to `parent`. `summary` is its line in the parent's command list; `text`
// explains it in its own help (may be empty); `exitStatus` lists its exit statuses ("" for a command
// that only groups subcommands).
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary, const std::string& text,
                     const std::string& exitStatus);

// Gives a command its work: `action` runs once the whole command line was parsed and checked, and
// returns the exit status.
void SetAction(CLI::App& command, TCommandIO& io, std::function<int()> action);

// "qvs-cli run", "qvs-cli project set": the command's full name, the prefix of its messages.
std::string CommandPath(const CLI::App& command);

// Runs qvs-cli with the arguments after the program name; returns the exit status. Passwords are
// read from `in` (standard input when not given).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// Builds the whole command tree on `cli` (the help and man page generators walk it).
void AddAllCommands(CLI::App& cli, TCommandIO& io);

// The registration functions of the commands, in alphabetical order.
// help-man and help-completion: hidden; the build writes the manual page and completion with them.
void AddDocsCommands(CLI::App& cli, TCommandIO& io);
void AddGraphTestCommand(CLI::App& cli, TCommandIO& io);
void AddInspectCommand(CLI::App& cli, TCommandIO& io);
void AddLogCommand(CLI::App& cli, TCommandIO& io);
void AddProjectCommand(CLI::App& cli, TCommandIO& io);
void AddReferenceCommand(CLI::App& cli, TCommandIO& io);
void AddRunCommand(CLI::App& cli, TCommandIO& io);
void AddSettingsCommand(CLI::App& cli, TCommandIO& io);
void AddSimulateCommand(CLI::App& cli, TCommandIO& io);
void AddUsersCommand(CLI::App& cli, TCommandIO& io);

}  // namespace qvs::cli
