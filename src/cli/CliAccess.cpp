/*
 * Carries access control for one qvs-cli invocation. CliAccessSetup finds the access files and
 * password rules as the application does, with environment overrides. TCliAccess::Prepare applies
 * them to Control once, reads the users and logs in the --user with a password from QVS_PASSWORD
 * or standard input. RequiredAccessLevel derives a level from a command's place in the CLI11
 * command tree, and CheckCommandAccess compares it with the user's level before the command runs.
 * Prepare runs only when a level is needed or a user was named.
 */
#include "cli/CliAccess.h"

#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <set>

#include "application/Application.h"
#include "core/DateTime.h"
#include "core/ProgramSettings.h"
#include "core/TextForms.h"
#include "platform/Platform.h"
#include "project/Settings.h"

namespace qvs::cli {
namespace {

// The settings only an Administrator may change: those of access control itself (the master file
// and the history of its box, the idle time-out, hidden user names, the password rules), so that a
// Supervisor cannot weaken the rules that bind the users it manages; the company details reports
// carry; and the reference instrument's parameters (its correction, identification and port),
// which every reference reading depends on.
bool IsAdministratorSetting(const std::string& name) {
  static const std::set<std::string> kAdministratorSettings = {
      "AccessMasterPasswordFile", "AccessPasswordFileHistory", "AccessTimeout", "AccessHideUsernames",
      "AccessPasswordLength", "AccessPasswordAlpha", "AccessPasswordNumber", "AccessPasswordSpecial",
      "Company",
      "TRef_A", "TRef_B", "TRef_C", "TRef_D", "TRefProbeID", "TRefUnitID", "TRefDescription",
      "HRef_A", "HRef_B", "HRef_C", "HRef_D", "HRefProbeID", "HRefUnitID", "HRefDescription",
      "ReferenceCOMPort", "ApplyTCorrectionWhenLogging", "SimulateReference", "SimulatedReferenceTemperature"};
  const TSettingKey* key = FindSettingKey(name);
  // The given name goes through FindSettingKey, and the set is checked against the key's own Name.
  // An unknown name gives false.
  return key && kAdministratorSettings.count(key->Name) != 0;
}

// The KEY of "settings set", also in its KEY=VALUE form ("" when none was given).
std::string SettingsSetKey(const CLI::App& command) {
  // "Company=X" gives "Company"; without "=" the whole word is returned.
  const CLI::Option* option = command.get_option_no_throw("KEY");
  if (!option || option->results().empty()) return "";
  const std::string& key = option->results().front();
  return key.substr(0, key.find('='));
}

// Whether a user exists in either access file (without creating any file).
bool AccessFilesExist(const TAccessFilePaths& p) {
  // Blank or whitespace-only paths count as absent and are never checked on disk.
  return (!Trim(p.Master).empty() && AccessFileExists(p.Master)) || (!Trim(p.Local).empty() && AccessFileExists(p.Local));
}

}  // namespace

TCliAccessSetup CliAccessSetup(const TEnvironmentLookup& env) {
  // An empty variable counts as unset, so "QVS_ACCESS_MASTER=" falls back to the setting.
  auto get = [&](const std::string& name) -> std::optional<std::string> {
    auto v = env ? env(name) : std::nullopt;
    if (v && v->empty()) return std::nullopt;
    return v;
  };
  // The workstation's folders and settings as the application finds them (nothing is created).
  const TPlatform platform([&](std::string_view name) { return env ? env(std::string(name)) : std::nullopt; });
  const TInstallTypeReading install = platform.ReadInstallType();
  const TApplicationFolders folders = ApplicationFolders(
      platform.SpecialFolders(), install.Outcome == TInstallTypeReading::Found ? install.Type : 0, "");
  const TProgramSettings defaults =
      DefaultProgramSettings({folders.DocumentsFolder, folders.MakerCommonFolder}, DateOf(NowLocal()));
  TCliAccessSetup setup;
  setup.Settings = defaults;
  // The settings file is loaded only when it exists; otherwise the defaults stand.
  if (AccessFileExists(folders.SettingsFile())) TSettingsFile(folders.SettingsFile()).Load(setup.Settings, defaults);
  setup.Paths.Master = get("QVS_ACCESS_MASTER").value_or(setup.Settings.AccessMasterPasswordFile);
  setup.Paths.Local = get("QVS_ACCESS_LOCAL").value_or(folders.LocalAccessFile());
  return setup;
}

TCliAccess::TCliAccess(std::istream& in, TEnvironmentLookup env) : In(in), Environment(std::move(env)) {
  if (!Environment)
    Environment = [](const std::string& name) -> std::optional<std::string> {
      const char* v = std::getenv(name.c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
  // Only Debug notifications are kept; the rest are dropped.
  Control.SetNotify([this](const TAccessNotification& n) {
    if (n.Kind == TAccessNotifyKind::Debug) DebugLines.push_back(n.Text);
  });
}

std::optional<std::string> TCliAccess::Env(const std::string& name) const { return Environment(name); }

// Only std::cin on a tty counts, so any other stream never prompts.
bool TCliAccess::InputIsTerminal() const { return &In == &std::cin && ::isatty(STDIN_FILENO); }

std::optional<std::string> TCliAccess::ReadAnswer(TCommandIO& io, const std::string& prompt) {
  if (InputIsTerminal()) io.Err << prompt << std::flush;
  std::string line;
  if (!std::getline(In, line)) return std::nullopt;
  // Strips a trailing CR, so CRLF input yields the same answer.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TCliAccess::ReadSecret(TCommandIO& io, const std::string& prompt) {
  if (!InputIsTerminal()) return ReadAnswer(io, prompt);
  termios old{};
  // If the terminal state cannot be read, the secret is read with echo on.
  const bool echoOff = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (echoOff) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  io.Err << prompt << std::flush;
  std::string line;
  const bool got = static_cast<bool>(std::getline(In, line));
  // Echo is restored before the result is checked, so end of input does not leave the terminal
  // silent.
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // The user's Enter was not echoed, so the line is ended here.
  io.Err << "\n";
  if (!got) return std::nullopt;
  return line;
}

int TCliAccess::Prepare(TCommandIO& io, const std::string& commandPath, bool createFiles) {
  if (Prepared) return kExitOK;
  // Set before any step, so later calls return kExitOK at once whatever the first returned.
  Prepared = true;
  const TCliAccessSetup setup = CliAccessSetup(Environment);
  Paths = setup.Paths;
  Control.SetMasterFile(Paths.Master);
  Control.SetLocalFile(Paths.Local);
  const TProgramSettings& s = setup.Settings;
  Control.SetPasswordRules(s.AccessPasswordAlpha, s.AccessPasswordNumber, s.AccessPasswordSpecial,
                           s.AccessPasswordLength);
  Control.SetHideUserNames(s.AccessHideUsernames);
  Control.SetCreateMissingFiles(createFiles);
  // Files are read only when they may be created or one already exists.
  if (createFiles || AccessFilesExist(Paths)) Control.ReadUsers();
  if (UserName.empty()) return kExitOK;

  // QVS_PASSWORD takes precedence; standard input is read only without it.
  std::optional<std::string> password = Env("QVS_PASSWORD");
  if (!password) password = ReadSecret(io, "Password for " + UserName + ": ");
  if (!password) {
    io.Err << commandPath << ": no password for " << UserName
           << " (set QVS_PASSWORD or give it on standard input)\n";
    return kExitNotPermitted;
  }
  if (!Control.Authenticate(UserName, *password)) {
    io.Err << commandPath << ": Unknown username or password\n";
    return kExitNotPermitted;
  }
  LoginPassword = *password;
  return kExitOK;
}

TAccessLevel RequiredAccessLevel(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  if (!parent) return kLevelLowest;
  const std::string name = command.get_name();
  // Only "run" directly under the root needs Operator. The group test below applies to commands
  // whose parent sits directly under the root. For example, "settings set Company=X" needs
  // Administrator, "settings set Foo=1" needs Supervisor, and "project show" needs nothing.
  if (!parent->get_parent() && name == "run") return kLevelOperator;
  // Under "project" and "settings" every command changes something except the ones that only look.
  static const std::set<std::string> kLooking = {"show", "get", "keys", "list", "path"};
  const std::string group = parent->get_name();
  if (parent->get_parent() && !parent->get_parent()->get_parent() && (group == "project" || group == "settings") &&
      !kLooking.count(name)) {
    if (group == "settings" && name == "set" && IsAdministratorSetting(SettingsSetKey(command))) return kLevelAdministrator;
    return kLevelSupervisor;
  }
  return kLevelLowest;
}

int CheckCommandAccess(const CLI::App& command, TCommandIO& io) {
  if (!io.Access) return kExitOK;
  TCliAccess& access = *io.Access;
  const TAccessLevel needed = RequiredAccessLevel(command);
  // No level needed and no user named: Prepare is skipped, so no files are read.
  if (needed == kLevelLowest && access.UserName.empty()) return kExitOK;
  const std::string path = CommandPath(command);
  if (const int status = access.Prepare(io, path, false); status != kExitOK) return status;
  // A workstation without users runs every command.
  if (needed == kLevelLowest || !access.Control.HasUsers()) return kExitOK;
  if (!access.Control.LoggedIn()) {
    io.Err << path << ": " << AccessLevelName(needed)
           << " access required: this workstation has users; log in with --user NAME\n";
    return kExitNotPermitted;
  }
  if (access.Control.Level() < needed) {
    io.Err << path << ": " << AccessLevelName(needed) << " access required (" << access.UserName << " is "
           << AccessLevelName(access.Control.Level()) << ")\n";
    return kExitNotPermitted;
  }
  return kExitOK;
}

}  // namespace qvs::cli
