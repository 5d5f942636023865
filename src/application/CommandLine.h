#pragma once
// The program's command line: "/" options and a project file. On Linux the usual "--" spellings
// are accepted as well ("--debug", "--username=NAME", "-h"), and a word that starts with "/" is an
// option only when it is "/" and an option word alone, so absolute paths stay project files.

#include <string>
#include <vector>

namespace qvs {

struct TCommandLine {
  bool Help = false;       // "/?", "/H", "/HELP", "--help", "-h", "-?"
  bool Debug = false;      // "/DEBUG": debug lines in the output pane
  bool SaveDebug = false;  // "/SAVEDEBUG": save the output pane to a debug log at shutdown
  bool NoWizard = false;   // "/NOWIZARD"
  bool HasUserName = false, HasPassword = false;
  std::string UserName, Password;
  std::string ProjectFile;  // the last word that is not an option; "" when none
  // Options the program does not know, as written ("/FOO"), and options that lack their value.
  std::vector<std::string> UnknownOptions;
  std::vector<std::string> MissingValues;
  // The arguments joined by blanks, for the startup log; a password is shown as "*****".
  std::string Text;
};

// Parses the arguments after the program's own name. `isFile` tells whether a word names an
// existing file (a "/word" that is not a known option but a file is the project file).
TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool (*isFile)(const std::string&) = nullptr);

}  // namespace qvs
