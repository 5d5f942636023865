#pragma once
// The operating-system facilities the start-up names, on Linux: the installation type, the special
// folders (XDG), the user, computer and workgroup names, the time since boot, the executable and the
// system's description.
//
// Everything is read through one TPlatform object, whose environment lookup can be replaced, so a
// test can put every folder of a workstation under a temporary folder without touching the real
// home. The environment variables it reads:
//   HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR, TMPDIR  (the usual ones)
//   QVS_INSTALL_FILE          the installation file instead of /etc/qvs/install.ini
//   QVS_COMMON_DATA_DIR       the common application data folder instead of /var/lib
//   QVS_COMMON_DOCUMENTS_DIR  the common documents folder instead of /srv

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qvs {

// Where the installer records the installation type: an INI-style file with the section "[QVS]" and
// the key "InstallType" ("JustMe", "AllUsers" or "AllUsersShared", letter case ignored).
inline constexpr std::string_view kInstallFilePath = "/etc/qvs/install.ini";

// The installation file as the start-up reads it.
struct TInstallTypeReading {
  enum TOutcome {
    KeyMissing,        // no installation file (or no "[QVS]" section in it)
    ValueMissing,      // the section without an "InstallType" key
    Found,             // a value; Type is 1, 2 or 3, or 0 when the value is not recognised
    ReadFailed,        // the file exists but could not be read (Error says why)
  };
  TOutcome Outcome = KeyMissing;
  int Type = 0;
  std::string Value;  // the value as written
  std::string Error;
  std::string Path;   // the file that was read
};

// The special folders; each is an absolute path with a trailing "/", or "/" when it cannot be
// determined.
struct TSpecialFolders {
  std::string Documents;        // the user's documents folder
  std::string CommonDocuments;  // documents shared by all users
  std::string LocalAppData;     // the user's local application data folder
  std::string CommonAppData;    // application data shared by all users
  std::string Temp;             // the temporary folder
  std::string Desktop;          // the user's desktop folder
};

class TPlatform {
 public:
  using TEnvironment = std::function<std::optional<std::string>(std::string_view)>;

  // The process environment unless another lookup is given.
  explicit TPlatform(TEnvironment environment = {});
  virtual ~TPlatform() = default;

  std::optional<std::string> Env(std::string_view name) const;

  TInstallTypeReading ReadInstallType() const;
  TSpecialFolders SpecialFolders() const;

  virtual std::string UserName() const;       // the login name, or "Unknown"
  virtual std::string ComputerName() const;   // the host name, or "Unknown"
  virtual std::string Workgroup() const;      // the NIS domain or the host's DNS domain, or "Unknown"
  virtual double SecondsSinceBoot() const;    // from /proc/uptime; 0 when unknown
  virtual std::string ExecutablePath() const;  // the running program's full path ("" when unknown)
  virtual std::string PlatformDescription() const;  // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64"
  virtual bool UnderDebugger() const;         // a tracer is attached

 private:
  TEnvironment Environment;
  std::string HomeFolder() const;
  std::string UserDir(std::string_view xdgName, std::string_view fallback) const;
};

// The installation type a value names: "JustMe" 1, "AllUsers" 2, "AllUsersShared" 3 (letter case
// ignored), 0 for anything else.
int InstallTypeOfValue(std::string_view value);

}  // namespace qvs
