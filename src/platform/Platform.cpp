/*
 * Answers platform questions for a Linux host: install type, home and XDG folders, user and host
 * names, uptime, executable path, OS description, and debugger presence. Each lookup tries its
 * sources in a fixed order and falls back to a default instead of failing. Environment variables
 * go through Env, so an injected environment replaces the process environment for every lookup.
 * Folder results always end in a slash.
 */
#include "platform/Platform.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/TextForms.h"
#include "project/IniFile.h"

namespace qvs {
namespace {

std::string WithSlash(std::string path) {
  // An empty path becomes the root rather than the relative "/".
  if (path.empty()) return "/";
  if (path.back() != '/') path += '/';
  return path;
}

// The first line of a file that starts with the key, its value without quotes.
std::optional<std::string> KeyValueLine(const std::string& path, std::string_view key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    // The key must be followed directly by '='. A bare "KEY=" line still matches and yields an
    // empty value, and a missing file yields nullopt because the first getline fails.
    if (trimmed.size() <= key.size() || trimmed.compare(0, key.size(), key) != 0 || trimmed[key.size()] != '=')
      continue;
    std::string value = trimmed.substr(key.size() + 1);
    // Strips only a matching pair of quotes, e.g. "$HOME/Docs" in quotes becomes $HOME/Docs. A
    // lone or mismatched quote stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

}  // namespace

// Trims the text, then compares it with SameText. Any other text, including empty text, maps to 0.
int InstallTypeOfValue(std::string_view value) {
  const std::string v = Trim(value);
  if (SameText(v, "JustMe")) return 1;
  if (SameText(v, "AllUsers")) return 2;
  if (SameText(v, "AllUsersShared")) return 3;
  return 0;
}

TPlatform::TPlatform(TEnvironment environment) : Environment(std::move(environment)) {}

std::optional<std::string> TPlatform::Env(std::string_view name) const {
  // An injected environment is the only source. getenv is not consulted even when the injected
  // function returns nullopt.
  if (Environment) return Environment(name);
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
}

TInstallTypeReading TPlatform::ReadInstallType() const {
  TInstallTypeReading r;
  const auto overridden = Env("QVS_INSTALL_FILE");
  r.Path = overridden && !overridden->empty() ? *overridden : std::string(kInstallFilePath);
  std::error_code ec;
  // A missing file reports the same outcome as a file without a QVS section.
  if (!std::filesystem::exists(r.Path, ec)) {
    r.Outcome = TInstallTypeReading::KeyMissing;
    return r;
  }
  TIniFile ini;
  if (!ini.Load(r.Path, r.Error)) {
    r.Outcome = TInstallTypeReading::ReadFailed;
    return r;
  }
  bool hasSection = false;
  for (const std::string& s : ini.Sections()) hasSection = hasSection || SameText(s, "QVS");
  if (!hasSection) {
    r.Outcome = TInstallTypeReading::KeyMissing;
    return r;
  }
  // A key that is absent and a key that is empty both read as "", and neither names a type.
  const std::string sentinel = "\x01";
  r.Value = ini.ReadString("QVS", "InstallType", sentinel);
  // Only the default itself counts as missing. Any other text is Found, even when
  // InstallTypeOfValue maps it to 0.
  if (r.Value == sentinel) {
    r.Value.clear();
    r.Outcome = TInstallTypeReading::ValueMissing;
    return r;
  }
  r.Outcome = TInstallTypeReading::Found;
  r.Type = InstallTypeOfValue(r.Value);
  return r;
}

std::string TPlatform::HomeFolder() const {
  if (auto home = Env("HOME"); home && !home->empty()) return *home;
  // HOME wins over the password database here, while UserName checks the database first.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// An XDG user folder: the environment, then the user-dirs file, then the fallback under home.
std::string TPlatform::UserDir(std::string_view xdgName, std::string_view fallback) const {
  // The environment value is taken without an absolute-path check, unlike XDG_DATA_HOME below.
  if (auto v = Env(xdgName); v && !v->empty()) return WithSlash(*v);
  const std::string home = HomeFolder();
  std::string config;
  if (auto c = Env("XDG_CONFIG_HOME"); c && !c->empty())
    config = *c;
  else if (!home.empty())
    config = home + "/.config";
  if (!config.empty()) {
    if (auto v = KeyValueLine(config + "/user-dirs.dirs", xdgName); v && !v->empty()) {
      std::string path = *v;
      // With home /home/a, $HOME/Docs becomes /home/a/Docs/. Relative entries fail the '/' test
      // and fall through to the fallback.
      if (path.starts_with("$HOME")) path = home + path.substr(5);
      if (!path.empty() && path.front() == '/') return WithSlash(path);
    }
  }
  if (home.empty()) return "/";
  return WithSlash(home + "/" + std::string(fallback));
}

TSpecialFolders TPlatform::SpecialFolders() const {
  TSpecialFolders f;
  f.Documents = UserDir("XDG_DOCUMENTS_DIR", "Documents");
  f.Desktop = UserDir("XDG_DESKTOP_DIR", "Desktop");
  if (auto v = Env("XDG_DATA_HOME"); v && !v->empty() && v->front() == '/')
    f.LocalAppData = WithSlash(*v);
  else if (const std::string home = HomeFolder(); !home.empty())
    f.LocalAppData = WithSlash(home + "/.local/share");
  else
    f.LocalAppData = "/";
  const auto common = Env("QVS_COMMON_DATA_DIR");
  // The defaults /var/lib, /srv and /tmp apply when the variable is unset or empty.
  f.CommonAppData = WithSlash(common && !common->empty() ? *common : "/var/lib");
  const auto commonDocs = Env("QVS_COMMON_DOCUMENTS_DIR");
  f.CommonDocuments = WithSlash(commonDocs && !commonDocs->empty() ? *commonDocs : "/srv");
  const auto tmp = Env("TMPDIR");
  f.Temp = WithSlash(tmp && !tmp->empty() ? *tmp : "/tmp");
  return f;
}

std::string TPlatform::UserName() const {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (auto v = Env("USER"); v && !v->empty()) return *v;
  return "Unknown";
}

std::string TPlatform::ComputerName() const {
  char name[256] = {};
  // Passing one byte less than the buffer keeps the zeroed last byte as a terminator. Only the
  // part before the first dot is kept, e.g. host.lab.local gives host.
  if (gethostname(name, sizeof name - 1) == 0 && name[0]) {
    std::string host = name;
    return host.substr(0, host.find('.'));
  }
  return "Unknown";
}

std::string TPlatform::Workgroup() const {
  char name[256] = {};
  // "(none)" is what Linux reports when no domain is set. The code then falls back to the host
  // name after its first dot, e.g. host.lab.local gives lab.local, and a trailing dot alone is
  // rejected.
  if (getdomainname(name, sizeof name - 1) == 0 && name[0] && std::string_view(name) != "(none)") return name;
  if (gethostname(name, sizeof name - 1) == 0) {
    const std::string host = name;
    if (const auto dot = host.find('.'); dot != std::string::npos && dot + 1 < host.size()) return host.substr(dot + 1);
  }
  return "Unknown";
}

double TPlatform::SecondsSinceBoot() const {
  std::ifstream in("/proc/uptime");
  double seconds = 0;
  // /proc/uptime starts with seconds since boot. An unreadable file gives 0.
  if (in >> seconds) return seconds;
  return 0;
}

std::string TPlatform::ExecutablePath() const {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string TPlatform::PlatformDescription() const {
  std::string text = KeyValueLine("/etc/os-release", "PRETTY_NAME").value_or("");
  utsname u{};
  if (uname(&u) == 0) {
    if (!text.empty()) text += ", ";
    // The result reads like "PRETTY_NAME, Linux release machine", and "Unknown" is returned only
    // when both sources fail.
    text += std::string(u.sysname) + " " + u.release + " " + u.machine;
  }
  return text.empty() ? "Unknown" : text;
}

bool TPlatform::UnderDebugger() const {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("TracerPid:")) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

}  // namespace qvs
