#include "cli/CliAccess.h"

#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <set>

#include "core/ProgramSettings.h"
#include "core/TextForms.h"

namespace qvs::cli {
namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Whether a user exists in either access file (without creating any file).
bool AccessFilesExist(const TAccessFilePaths& p) {
  return (!Trim(p.Master).empty() && AccessFileExists(p.Master)) || (!Trim(p.Local).empty() && AccessFileExists(p.Local));
}

}  // namespace

TAccessFilePaths CliAccessFilePaths(const TEnvironmentLookup& env) {
  auto get = [&](const std::string& name) -> std::optional<std::string> {
    auto v = env ? env(name) : std::nullopt;
    if (v && v->empty()) return std::nullopt;
    return v;
  };
  TAccessFilePaths p;
  if (auto m = get("QVS_ACCESS_MASTER"))
    p.Master = *m;
  else
    p.Master = WithSlash(get("QVS_COMMON_DATA_DIR").value_or("/var/lib")) + "Kestova/Master.acf";
  if (auto l = get("QVS_ACCESS_LOCAL")) {
    p.Local = *l;
  } else {
    std::string data;
    if (auto x = get("XDG_DATA_HOME"); x && x->front() == '/')
      data = *x;
    else if (auto h = get("HOME"))
      data = WithSlash(*h) + ".local/share";
    p.Local = data.empty() ? "" : WithSlash(data) + "Kestova/Local.acf";
  }
  return p;
}

TCliAccess::TCliAccess(std::istream& in, TEnvironmentLookup env) : In(in), Environment(std::move(env)) {
  if (!Environment)
    Environment = [](const std::string& name) -> std::optional<std::string> {
      const char* v = std::getenv(name.c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
  Control.SetNotify([this](const TAccessNotification& n) {
    if (n.Kind == TAccessNotifyKind::Debug) DebugLines.push_back(n.Text);
  });
}

std::optional<std::string> TCliAccess::Env(const std::string& name) const { return Environment(name); }

bool TCliAccess::InputIsTerminal() const { return &In == &std::cin && ::isatty(STDIN_FILENO); }

std::optional<std::string> TCliAccess::ReadAnswer(TCommandIO& io, const std::string& prompt) {
  if (InputIsTerminal()) io.Err << prompt << std::flush;
  std::string line;
  if (!std::getline(In, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TCliAccess::ReadSecret(TCommandIO& io, const std::string& prompt) {
  if (!InputIsTerminal()) return ReadAnswer(io, prompt);
  termios old{};
  const bool echoOff = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (echoOff) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  io.Err << prompt << std::flush;
  std::string line;
  const bool got = static_cast<bool>(std::getline(In, line));
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  io.Err << "\n";
  if (!got) return std::nullopt;
  return line;
}

int TCliAccess::Prepare(TCommandIO& io, const std::string& commandPath, bool createFiles) {
  if (Prepared) return kExitOK;
  Prepared = true;
  Paths = CliAccessFilePaths(Environment);
  Control.SetMasterFile(Paths.Master);
  Control.SetLocalFile(Paths.Local);
  // The workstation's password rules (the settings' defaults until the settings file is read here).
  const TProgramSettings defaults;
  Control.SetPasswordRules(defaults.AccessPasswordAlpha, defaults.AccessPasswordNumber, defaults.AccessPasswordSpecial,
                           defaults.AccessPasswordLength);
  Control.SetCreateMissingFiles(createFiles);
  if (createFiles || AccessFilesExist(Paths)) Control.ReadUsers();
  if (UserName.empty()) return kExitOK;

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
  if (!parent->get_parent() && name == "run") return kLevelOperator;
  // Under "project" and "settings" every command changes something except the ones that only look.
  static const std::set<std::string> kLooking = {"show", "get", "keys", "list", "path"};
  const std::string group = parent->get_name();
  if (parent->get_parent() && !parent->get_parent()->get_parent() && (group == "project" || group == "settings") &&
      !kLooking.count(name))
    return kLevelSupervisor;
  return kLevelLowest;
}

int CheckCommandAccess(const CLI::App& command, TCommandIO& io) {
  if (!io.Access) return kExitOK;
  TCliAccess& access = *io.Access;
  const TAccessLevel needed = RequiredAccessLevel(command);
  if (needed == kLevelLowest && access.UserName.empty()) return kExitOK;
  const std::string path = CommandPath(command);
  if (const int status = access.Prepare(io, path, false); status != kExitOK) return status;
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
