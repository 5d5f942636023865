/*
 * Starts the application object before one qvs-cli command and stops it afterwards.
 * AddWorkstationOptions binds --save-debug to a TWorkstationOptions owned by the command, so
 * parsing must finish before the constructor reads it. The constructor turns those options, the
 * arguments and the format settings into TApplicationOptions, then builds and starts the
 * TApplication; the destructor stops it.
 */
#include "cli/Workstation.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/Commands.h"

namespace qvs::cli {

const char* const kWorkstationHelp =
    "The workstation is the user's: settings \"QVS.CFG\", startup logs, the event log and the reference\n"
    "sample log live in $XDG_DATA_HOME/Kestova/QVS (normally ~/.local/share/Kestova/QVS), projects and\n"
    "reports in the documents folder's Kestova/QVS. An installation for all users with shared settings\n"
    "(InstallType=AllUsersShared in /etc/qvs/install.ini) keeps the settings in /var/lib/Kestova/QVS.";

void AddWorkstationOptions(CLI::App& command, TWorkstationOptions& options) {
  command.add_flag("--save-debug", options.SaveDebug,
                   "keep the command's output lines in a new debug log of the workstation");
}

TWorkstation::TWorkstation(TOperatorConsole& console, const TCommandIO& io, const TWorkstationOptions& options,
                           bool debug, TFormatSettings formatSettings) {
  TApplicationOptions o;
  o.Arguments = io.Arguments;
  o.ParseArguments = false;
  o.CommandLine.Debug = debug;
  o.CommandLine.SaveDebug = options.SaveDebug;
  // The startup log shows the command line as typed (a password given on it is not written).
  for (std::size_t i = 0; i < io.Arguments.size(); ++i) {
    const std::string& a = io.Arguments[i];
    if (!o.CommandLine.Text.empty()) o.CommandLine.Text += ' ';
    // Example: `run --password secret x.qvs` is logged as `run --password ***** x.qvs`, and
    // `--password=secret` as `--password=*****`. Only the argument after the option is masked, so
    // the first argument is never hidden.
    const bool hidden = i > 0 && (io.Arguments[i - 1] == "--password" || io.Arguments[i - 1] == "/PASSWORD");
    o.CommandLine.Text += hidden ? std::string("*****") : a.starts_with("--password=") ? "--password=*****" : a;
  }
  o.OpenProject = false;
  o.InvokedFrom = "Command line";
  o.FormatSettings = std::move(formatSettings);
  // What the logs lose is said on standard error, also when a command is quiet.
  std::ostream& err = io.Err;
  // The callback keeps a reference to io.Err, so that stream must outlive the application.
  // Flushing makes each problem appear at once.
  o.OnLogProblem = [&err](const std::string& text) { err << "qvs-cli: " << text << "\n" << std::flush; };
  Application = std::make_unique<TApplication>(console, std::move(o));
  Application->Start();
}

// Runs on unwinding too, so an action that throws still stops the application it started.
TWorkstation::~TWorkstation() { Application->Stop(); }

}  // namespace qvs::cli
