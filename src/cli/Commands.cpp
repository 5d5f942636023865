// The command line of qvs-cli: the list of commands, the help layout and the handling of errors.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <ostream>

#include "cli/CliAccess.h"
#include "cli/HelpFormat.h"
#include "core/Version.h"

namespace qvs::cli {
namespace {

using TAddCommand = void (*)(CLI::App& cli, TCommandIO& io);

// Every command of qvs-cli, in alphabetical order (the order of `qvs-cli --help`).
const TAddCommand kCommands[] = {
    AddDocsCommands,
    AddGraphTestCommand,
    AddInspectCommand,
    AddLogCommand,
    AddProjectCommand,
    AddReferenceCommand,
    AddRunCommand,
    AddSettingsCommand,
    AddSimulateCommand,
    AddUsersCommand,
};

// Builds the qvs-cli command tree from kCommands with the global --user option, the help and
// version flags and the help layout, and turns an argument list into an exit status. Each command
// with an action is wired through SetAction, whose callback runs CheckCommandAccess first and
// stores either its refusal or the action's status in TCommandIO::ExitStatus, which RunCommandLine
// returns after parsing. Parse errors, EUsage and other exceptions are reported with the selected
// command's path and a help hint, and arguments the parser did not take are named one by one
// before any other error.
const char* const kProgramText =
    "QVS validates temperature and humidity data loggers: it reads the data files of many loggers\n"
    "listed in a project beside a reference, computes per-logger and cross-logger statistics and the\n"
    "loggers' error against the reference, and reports the results.";

const char* const kProgramFooter =
    "The commands run, log and settings start and stop the workstation as the desktop program does\n"
    "(settings, startup log, event log; see 'qvs-cli settings --help' for where they live).\n"
    "Run 'qvs-cli <command> --help' for the options of a command.\n"
    "Where a workstation has users, 'run' needs Operator access and the commands that change a project\n"
    "or the settings need Supervisor access (the access settings, Access*, Administrator access): give\n"
    "--user NAME before the command, with the password in QVS_PASSWORD or on standard input. The access files are QVS_ACCESS_MASTER and QVS_ACCESS_LOCAL\n"
    "(see 'qvs-cli users --help').\n"
    "Exit status: 0 success; 1 bad options or arguments; 77 the user may not run the command (or the\n"
    "login failed); others as each command's help lists them.";

// The deepest command the command line selected ("project set" in `qvs-cli project set ...`).
const CLI::App& SelectedCommand(const CLI::App& cli) {
  // At each level the first selected subcommand is followed until a level has none.
  const CLI::App* app = &cli;
  for (;;) {
    const auto selected = app->get_subcommands();
    if (selected.empty()) return *app;
    app = selected.front();
  }
}

std::string HelpHint(const CLI::App& command) {
  return "Run '" + CommandPath(command) + " --help' for " + (command.get_parent() ? "its options" : "the commands") +
         ".\n";
}

bool HasLeftOvers(const CLI::App& cli) {
  // Checks each level of the selected chain for arguments the parser left over.
  for (const CLI::App* app = &cli; app; app = app->get_subcommands().empty() ? nullptr : app->get_subcommands().front())
    if (app->remaining_size() > 0) return true;
  return false;
}

// Names each argument the parser did not take: "unknown option '--foo'", "unknown command 'x'".
void PrintLeftOvers(const CLI::App& cli, std::ostream& err) {
  const CLI::App* app = &cli;
  while (app->remaining_size() == 0 && !app->get_subcommands().empty()) app = app->get_subcommands().front();
  const std::string prefix = CommandPath(*app) + ": ";
  // A word where a group of commands expects one of its commands names an unknown command.
  const bool expectsCommand = !app->get_subcommands({}).empty() && app->get_subcommands().empty();
  for (const std::string& arg : app->remaining()) {
    // A dash followed by a digit or a dot, as in -5 or -.5, is reported as an argument; otherwise
    // the text up to '=' is named, so --flie=x gives '--flie'.
    if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.')
      err << prefix << "unknown option '" << arg.substr(0, arg.find('=')) << "'\n";
    else
      err << prefix << (expectsCommand ? "unknown command '" : "unexpected argument '") << arg << "'\n";
  }
  err << HelpHint(*app);
}

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary, const std::string& text,
                     const std::string& exitStatus) {
  CLI::App* command = parent.add_subcommand(name, summary);
  // The exit-status text becomes the footer, shown after the command's options in its help.
  command->footer(exitStatus);
  SetHelpText(*command, text);
  return command;
}

void SetAction(CLI::App& command, TCommandIO& io, std::function<int()> action) {
  // Lets RunCommandLine tell a runnable command from one that only groups others.
  MarkHasAction(command);
  // The App outlives the parse, so capturing it by reference is valid for the callback; the access
  // check runs first and a refusal skips the action.
  command.callback([&io, &command, action = std::move(action)] {
    const int access = CheckCommandAccess(command, io);
    io.ExitStatus = access != kExitOK ? access : action();
  });
}

std::string CommandPath(const CLI::App& command) {
  std::string path = command.get_name();
  // Joins the names from the root down, e.g. "qvs-cli users edit".
  for (const CLI::App* p = command.get_parent(); p; p = p->get_parent()) path = p->get_name() + " " + path;
  return path;
}

void AddAllCommands(CLI::App& cli, TCommandIO& io) {
  cli.name("qvs-cli");
  cli.description("validate temperature and humidity data loggers from the command line");
  cli.formatter(std::make_shared<THelpFormatter>());
  SetHelpText(cli, kProgramText);
  cli.footer(kProgramFooter);
  cli.set_help_flag("-h,--help", "show this help and exit");
  cli.set_version_flag("-V,--version", std::string("qvs-cli ") + QVSVersion(), "print the version and exit");
  cli.add_option_function<std::string>(
         "--user",
         [&io](const std::string& name) {
           // Only records the name; the login itself happens later, in the command's access check
           // or action.
           if (io.Access) io.Access->UserName = name;
         },
         "log in as this user before the command (the password from QVS_PASSWORD or standard input)")
      ->type_name("NAME");
  for (const TAddCommand add : kCommands) add(cli, io);
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return RunCommandLine(arguments, std::cin, out, err);
}

int RunCommandLine(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err) {
  TCliAccess access(in);
  TCommandIO io{out, err};
  io.Access = &access;
  io.Arguments = arguments;
  CLI::App cli;
  AddAllCommands(cli, io);

  std::vector<std::string> args = arguments;
  // `qvs-cli help [COMMAND...]` is `qvs-cli [COMMAND...] --help`.
  if (!args.empty() && args.front() == "help") {
    args.erase(args.begin());
    args.push_back("--help");
  }
  // No arguments at all prints the full help on standard error with the usage status.
  if (args.empty()) {
    err << cli.help();
    return kExitUsage;
  }
  // CLI11's parse of a vector takes the arguments last first, hence the reversed copy.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // Callbacks, and so the actions, run inside parse, which is why EUsage and other exceptions
    // from an action arrive at these handlers.
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return kExitOK;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return kExitOK;
  } catch (const CLI::ParseError& e) {
    // An unknown option explains the other errors it causes ("FILE is required" after "--flie x").
    if (HasLeftOvers(cli)) {
      PrintLeftOvers(cli, err);
      return kExitUsage;
    }
    const CLI::App& command = SelectedCommand(cli);
    err << CommandPath(command) << ": " << e.what() << "\n" << HelpHint(command);
    return kExitUsage;
  } catch (const EUsage& e) {
    const CLI::App& command = SelectedCommand(cli);
    err << CommandPath(command) << ": " << e.what() << "\n" << HelpHint(command);
    return kExitUsage;
  } catch (const std::exception& e) {
    err << CommandPath(SelectedCommand(cli)) << ": " << e.what() << "\n";
    return kExitFailed;
  }
  const CLI::App& command = SelectedCommand(cli);
  // A group command selected last never ran an action, so ExitStatus would not be meaningful.
  if (!HasAction(command)) {
    // A command that only groups others ("qvs-cli", "qvs-cli project") was given no subcommand.
    err << CommandPath(command) << ": which command? " << HelpHint(command) << "\n" << command.help();
    return kExitUsage;
  }
  // The status the callback stored, from the access check or from the action.
  return io.ExitStatus;
}

}  // namespace qvs::cli
