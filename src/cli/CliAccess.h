#pragma once
// Access control on the command line: the workstation's access files, the user logged in with
// --user, and the access level each command needs.
//
// Where the access files are: as the application finds them, the master file the workstation's
// settings name ("AccessMasterPasswordFile", by default /var/lib/Kestova/Master.acf) and the local
// file in the user's local data folder (~/.local/share/Kestova/Local.acf); QVS_ACCESS_MASTER and
// QVS_ACCESS_LOCAL name other files.
// The password of --user comes from QVS_PASSWORD, or else from standard input (asked for without
// echo on a terminal, otherwise its first line), never from an argument that other users could see.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "access/AccessControl.h"
#include "core/ProgramSettings.h"
#include "cli/Commands.h"

namespace CLI {
class App;
}

namespace qvs::cli {

// Exit status of a command that the user logged in may not run (or a login that failed).
inline constexpr int kExitNotPermitted = 77;

struct TAccessFilePaths {
  std::string Master, Local;
};
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
// The access files and the workstation's settings (password rules, hidden user names).
struct TCliAccessSetup {
  TAccessFilePaths Paths;
  TProgramSettings Settings;
};
TCliAccessSetup CliAccessSetup(const TEnvironmentLookup& env);

// The state of access control for one qvs-cli invocation.
class TCliAccess {
 public:
  TCliAccess(std::istream& in, TEnvironmentLookup env = {});

  // The --user option's value (empty: none given).
  std::string UserName;

  // Reads the access files and logs in the --user (once). Files are created when `createFiles`
  // (user management), otherwise a workstation without access files is left as it is. Returns
  // kExitOK, or prints why not to io.Err and returns the exit status.
  int Prepare(TCommandIO& io, const std::string& commandPath, bool createFiles);

  // A line of input, or a password (without echo on a terminal; the prompt goes to standard error).
  std::optional<std::string> ReadSecret(TCommandIO& io, const std::string& prompt);
  std::optional<std::string> ReadAnswer(TCommandIO& io, const std::string& prompt);
  bool InputIsTerminal() const;
  std::optional<std::string> Env(const std::string& name) const;

  TAccessControl Control;
  TAccessFilePaths Paths;
  bool Prepared = false;
  // The password the --user logged in with (a password change asks for it as the current one).
  std::string LoginPassword;
  // The debug texts of access control, for --debug of the commands that offer it.
  std::vector<std::string> DebugLines;

 private:
  std::istream& In;
  TEnvironmentLookup Environment;
};

// The level a command needs before it runs: Operator for "run", Supervisor for the commands that
// change a project or the settings, Administrator for changing a setting of access control (the
// master file, the time-out, hidden user names, the password rules); 0 for the others. (The
// "users" commands check their own.)
TAccessLevel RequiredAccessLevel(const CLI::App& command);

// Checks the level a command needs against the user logged in. A workstation without users runs
// every command as it is. kExitOK, or the message printed and kExitNotPermitted (or kExitFailed).
int CheckCommandAccess(const CLI::App& command, TCommandIO& io);

}  // namespace qvs::cli
